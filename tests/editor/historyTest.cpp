// Undo and redo, the mouse on the page and the image kept when the run is
// ended from outside, on the test device in a fresh directory per test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "editor/console.h"
#include "editor/editor.h"
#include "editor/editorState.h"
#include "editor/history.h"
#include "editor/imageFile.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

// The tests load, save and keep files under relative names, so each one gets a working directory
// of its own that is left again afterwards.
class Changes : public ::testing::Test {
protected:
    void SetUp() override { enterTempWorkDir(); }
    void TearDown() override { leaveTempWorkDir(); }
};

std::string keys(std::initializer_list<std::string_view> parts) {
    // The parts are string_views, which carry their length, so a key made of several bytes goes in
    // whole even if one of them is zero.
    std::string all;
    for (std::string_view part : parts) all += part;
    return all;
}

std::string nameKeys(const std::string &name) {
    std::string all;
    // Twelve deletes empty the name field, whose default ZEKROxx.ROM has eleven characters; the
    // name is then typed into the empty field.
    for (int i = 0; i < 12; ++i) all += keyDelete;
    return all + name + keyEnter;
}

// An image of zeros except for its first bytes: image({0, 2}) has just bit 1 of byte 1 set, the
// second pixel from the top in the second column of pixels.
std::string image(std::initializer_list<std::uint8_t> first) {
    std::string bytes(imageSize, '\0');
    std::size_t at = 0;
    for (std::uint8_t byte : first) bytes[at++] = static_cast<char>(byte);
    return bytes;
}

std::string imageNow() { return std::string(reinterpret_cast<const char *>(editorState.imageBuffer), imageSize); }

// Where the image differs from `expected` first, -1 when it does not.
int differsAt(const std::string &expected) {
    const std::string now = imageNow();
    for (std::size_t a = 0; a < imageSize; ++a)
        if (now[a] != expected[a]) return static_cast<int>(a);
    return -1;
}

// A byte takes two columns from column 8 on, so byte 3 stands in columns 14 and 15.
std::string hexOnRow9(int byte) { return screenText(8 + 2 * byte, 9, 2); }

// Counts by walking the list, so it shows the steps that can still be undone; steps already taken
// back are not in it.
std::size_t undoSteps() {
    std::size_t count = 0;
    for (const Change *step = editorState.history.undoSteps; step != nullptr; step = step->next) ++count;
    return count;
}

}  // namespace

// Each script runs from the start; the image, the cursor, the page and the
// value on row 9 are as the last key left them.
TEST_F(Changes, UndoAndRedoWalkThePixelEditsAndShowEachOne) {
    // Right moves one byte, two columns on the screen, and down moves one bit, so the second +
    // sets bit 1 of byte 1 to give 2 at column 10, row 11. Undo and redo put the cursor on the
    // pixel they change: after both undos it stands on 8, 10. In the case of the new edit, down
    // and + then set bit 1 of byte 0, and W finds nothing to redo. A minus on a clear pixel makes
    // no step, so the U after it takes back the + before.
    struct Case {
        const char *name;
        std::string keys;
        std::uint8_t byte0, byte1;
        int column, row;
    } cases[] = {
        {"two edits", keys({"+", keyRight, keyDown, "+"}), 1, 2, 10, 11},
        {"last undone", keys({"+", keyRight, keyDown, "+", "U"}), 1, 0, 10, 11},
        {"both undone, cursor on the first", keys({"+", keyRight, keyDown, "+", "uu"}), 0, 0, 8, 10},
        {"more undos than edits", keys({"+", keyRight, keyDown, "+", "UUUU"}), 0, 0, 8, 10},
        {"redone in order", keys({"+", keyRight, keyDown, "+", "UUw"}), 1, 0, 8, 10},
        {"all redone", keys({"+", keyRight, keyDown, "+", "UUWWW"}), 1, 2, 10, 11},
        {"a new edit drops the redo", keys({"+", keyRight, keyDown, "+", "UU", keyDown, "+W"}), 2, 0, 8, 11},
        {"a clear undone", keys({"+-U"}), 1, 0, 8, 10},
        {"a no-op edit is no step", keys({"+", keyRight, "-U"}), 0, 0, 8, 10},
    };
    for (const Case &c : cases) {
        runEditorScript(c.keys);
        EXPECT_EQ(editorState.imageBuffer[0], c.byte0) << c.name;
        EXPECT_EQ(editorState.imageBuffer[1], c.byte1) << c.name;
        EXPECT_EQ(cursorColumn(), c.column) << c.name;
        EXPECT_EQ(cursorRow(), c.row) << c.name;
        // Two digits and the final zero. The value on row 9 is compared as well as the image,
        // since an undo that changed the image without drawing it would otherwise pass.
        char value[3];
        std::snprintf(value, sizeof value, "%02x", c.byte0);
        EXPECT_EQ(hexOnRow9(0), value) << c.name;
        std::snprintf(value, sizeof value, "%02x", c.byte1);
        EXPECT_EQ(hexOnRow9(1), value) << c.name;
    }
}

TEST_F(Changes, UndoShowsThePageThatHoldsTheChange) {
    // A Goto to 45, the pixel of byte 3 there (48), then elsewhere.
    const std::string edit = keys({"G45\r", keyRight, keyRight, keyRight, "+"});
    // Home leaves the page, so the undo has to choose one that holds 48. It takes the page aligned
    // to 32 bytes, 40, not the earlier start 45, and the cursor goes to byte 8 of it, column 24.
    runEditorScript(edit + keys({keyHome, "U"}));
    EXPECT_EQ(editorState.pageStart, 0x40);
    EXPECT_EQ(editorState.imageBuffer[0x48], 0);
    EXPECT_EQ(cursorColumn(), 8 + 2 * 8);
    EXPECT_EQ(screenText(8, 19, 2), "40");
    // On the page shown, the page stays as it is.
    runEditorScript(edit + "UW");
    EXPECT_EQ(editorState.pageStart, 0x45);
    EXPECT_EQ(editorState.imageBuffer[0x48], 1);
    EXPECT_EQ(cursorColumn(), 8 + 2 * 3);
    EXPECT_EQ(hexOnRow9(3), "01");
}

TEST_F(Changes, AFillOfTheWholeImageIsOneSmallStep) {
    const std::string fill = "F0\r1fff\rff\rJ";
    // The + before the Fill makes byte 0 differ from the rest, so undoing the Fill must bring back
    // a 1 there and zeros elsewhere.
    runEditorScript("+" + fill);
    EXPECT_EQ(differsAt(std::string(imageSize, '\xff')), -1);
    ASSERT_EQ(undoSteps(), 2u);
    EXPECT_LT(editorState.history.undoSteps->spanBytes, 16u);  // a run of one value, not 8192 bytes
    // End moves to another page first; the undo has to return to page 0, where the change begins.
    runEditorScript("+" + fill + std::string(keyEnd) + "U");
    EXPECT_EQ(differsAt(image({1})), -1);
    EXPECT_EQ(editorState.pageStart, 0);
    // U takes back the Fill, then the pixel; the first W brings back the pixel and the second,
    // from another page, the Fill. Row 9 must then show ff for all 32 bytes.
    runEditorScript("+" + fill + "UUW" + std::string(keyEnd) + "W");
    EXPECT_EQ(differsAt(std::string(imageSize, '\xff')), -1);
    EXPECT_EQ(screenText(8, 9, 64), std::string(64, 'f'));
    // A Fill that was not confirmed, or changed nothing, is no step.
    runEditorScript("F0\r1fff\rff\rN" "F0\r10\r0\rJ" "U");
    EXPECT_EQ(undoSteps(), 0u);
}

TEST_F(Changes, ALoadUndoneGivesBackTheImageTheNameAndTheirState) {
    writeTestFile("img.rom", image({0x5a, 0xa5}));
    const std::string load = "L" + nameKeys("img.rom") + "J";
    struct Case {
        const char *name;
        std::string keys, later;  // later: after the load, which takes a waiting key as a pause
        std::string image, fileName;
        // The flags compare the image with the file of its name, not just with the history. If
        // a.rom was saved before the load, undoing the load gives an image that matches a.rom, so
        // saved is true. If a.rom was then written again with the loaded image, or img.rom with an
        // edited one, the image that comes back no longer matches its file and counts as modified.
        bool modified, saved;
    } cases[] = {
        {"load over an edit", "+" + load, "", image({0x5a, 0xa5}), "img.rom", false, false},
        {"undone", "+" + load, "U", image({1}), "ZEKROxx.ROM", true, false},
        {"redone", "+" + load, "UW", image({0x5a, 0xa5}), "img.rom", false, false},
        {"the edit under it undone too", "+" + load, "UU", image({}), "ZEKROxx.ROM", true, false},
        {"after a save", "+S" + nameKeys("a.rom") + "J" + load, "U", image({1}), "a.rom", false, true},
        {"redone after a save of an edit", load, "+S\rJUUW", image({0x5a, 0xa5}), "img.rom", true, false},
        {"undone after a save over the name before it", "+S" + nameKeys("a.rom") + "J" + load,
         "S" + nameKeys("a.rom") + "JU", image({1}), "a.rom", true, false},
        {"a load not confirmed is no step", "+L" + nameKeys("img.rom") + "N", "U", image({}), "img.rom", true,
         false},
        {"nor one of a missing file", "+L" + nameKeys("none.rom") + "J", "U", image({}), "none.rom", true, false},
    };
    for (const Case &c : cases) {
        resetTestDevice();
        pushKeys(c.keys);
        // These keys arrive later in the time of the test device, after the load. Waiting during
        // it, the U would pause the load instead of undoing it.
        pushKeysAt(1000000, c.later);
        runEditorOnDevice();
        EXPECT_EQ(differsAt(c.image), -1) << c.name;
        EXPECT_EQ(editorState.fileName, c.fileName) << c.name;
        EXPECT_EQ(editorState.modified, c.modified) << c.name;
        EXPECT_EQ(editorState.saved, c.saved) << c.name;
    }
}

// The differences of many shapes go back and forth exactly.
TEST_F(Changes, EveryShapeOfChangeIsUndoneAndRedoneExactly) {
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // The sparse and the run shapes XOR with 1 to 255, never 0, so each byte they touch really
    // changes. The last two shapes touch the very ends of the image, where a walk over the
    // differences could stop too early or go too far.
    struct Shape {
        const char *name;
        void (*change)(std::uint8_t *image, std::mt19937 &rng);
    } shapes[] = {
        {"all random", [](std::uint8_t *image, std::mt19937 &r) { for (std::size_t a = 0; a < imageSize; ++a) image[a] = static_cast<std::uint8_t>(r()); }},
        {"sparse", [](std::uint8_t *image, std::mt19937 &r) { for (std::size_t a = 0; a < imageSize; a += 1 + r() % 9) image[a] ^= static_cast<std::uint8_t>(1 + r() % 255); }},
        {"runs and gaps", [](std::uint8_t *image, std::mt19937 &r) {
             for (std::size_t a = 0; a < imageSize;) {
                 const std::size_t run = 1 + r() % 20, gap = r() % 6;
                 const auto value = static_cast<std::uint8_t>(1 + r() % 255);
                 // The run is cut at the end of the image. The gap added afterwards may carry a
                 // past the end, which just ends the outer loop.
                 for (std::size_t k = 0; k < run && a < imageSize; ++k, ++a) image[a] ^= value;
                 a += gap;
             }
         }},
        {"last byte only", [](std::uint8_t *image, std::mt19937 &) { image[imageSize - 1] ^= 0x80; }},
        {"first and last", [](std::uint8_t *image, std::mt19937 &) { image[0] ^= 1; image[imageSize - 1] ^= 1; }},
    };
    startEditorPage();
    // states[k] is the image after k changes and states[0] the one before the first, so shapes[k -
    // 1] leads from states[k - 1] to states[k].
    std::vector<std::string> states{imageNow()};
    for (const Shape &shape : shapes) {
        // Has to come before the image is written: changeEnds is given just the kind and an
        // address, so the old bytes must be known from here.
        changeBegins();
        shape.change(editorState.imageBuffer, rng);
        changeEnds(ChangeKind::fill, 0);
        states.push_back(imageNow());
    }
    std::uint16_t address = 0;
    int row = 0;
    // Undo goes from the newest change to the oldest, with the image compared after each step, so
    // an error is reported with the shape that caused it.
    for (std::size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(undoChange(address, row));
        EXPECT_EQ(differsAt(states[k - 1]), -1) << "undo of " << shapes[k - 1].name;
    }
    // With no step left both functions return false, here for undo and below for redo.
    EXPECT_FALSE(undoChange(address, row));
    for (std::size_t k = 1; k < states.size(); ++k) {
        ASSERT_TRUE(redoChange(address, row));
        EXPECT_EQ(differsAt(states[k]), -1) << "redo of " << shapes[k - 1].name;
    }
    EXPECT_FALSE(redoChange(address, row));
}

TEST_F(Changes, TheOldestStepsGoWhenTheHistoryIsFull) {
    startEditorPage();
    std::mt19937 rng(3);
    std::vector<std::string> states{imageNow()};
    // A change of random bytes takes about as much room as the image itself, so historyLimit /
    // imageSize of them come close to the limit and 100 more surely pass it.
    const std::size_t steps = historyLimit / imageSize + 100;
    for (std::size_t k = 0; k < steps; ++k) {
        changeBegins();
        for (std::uint8_t &byte : editorState.imageBuffer) byte = static_cast<std::uint8_t>(rng());
        changeEnds(ChangeKind::fill, 0);
        states.push_back(imageNow());
        ASSERT_LE(editorState.history.bytes, historyLimit);
    }
    const std::size_t kept = undoSteps();
    EXPECT_LT(kept, steps);
    // At least one step has to go, but fewer than 200 may, so the history cannot pass the test by
    // throwing away far more than it needs to.
    EXPECT_GT(kept, steps - 200);
    std::uint16_t address = 0;
    int row = 0;
    while (undoChange(address, row)) {
    }
    // Back as far as the oldest step kept, not further.
    EXPECT_EQ(differsAt(states[steps - kept]), -1);
    clearHistory();
    // All the kept steps have been undone by now and wait for a redo, so bytes reaches 0 only if
    // clearHistory drops those as well.
    EXPECT_EQ(editorState.history.bytes, 0u);
}

// ---- the mouse ---------------------------------------------------------------

TEST_F(Changes, TheMouseEditsThePixelsOfThePage) {
    // Pixels stand in the even columns from 8 to 70 and in rows 10 to 17. The drag case starts by
    // setting a pixel, so it sets the others too: column 9 lies between pixels and changes
    // nothing, column 10 gives bit 0 in row 10 and bit 7 in row 17, together 81, and the rows
    // skipped between stay clear. Column 72 is the first past the page, and a drag without a press
    // before it on a pixel has no effect.
    struct Case {
        const char *name;
        std::vector<MouseEvent> events;
        std::string image;
        int column, row;
    } cases[] = {
        {"a click toggles", {{MouseAction::leftPress, 10, 11}, {MouseAction::leftRelease, 10, 11}}, image({0, 2}), 10, 11},
        {"twice", {{MouseAction::leftPress, 10, 11}, {MouseAction::leftPress, 10, 11}}, image({}), 10, 11},
        {"a drag takes the first value", {{MouseAction::leftPress, 8, 10}, {MouseAction::leftDrag, 9, 10},
          {MouseAction::leftDrag, 10, 10}, {MouseAction::leftDrag, 10, 17}, {MouseAction::leftRelease, 10, 17}},
         image({1, 0x81}), 10, 17},
        {"the right button clears", {{MouseAction::leftPress, 8, 10}, {MouseAction::leftPress, 10, 10},
          {MouseAction::rightPress, 8, 10}, {MouseAction::rightDrag, 10, 10}}, image({}), 10, 10},
        {"off the pixels nothing", {{MouseAction::leftPress, 9, 10}, {MouseAction::leftPress, 72, 10},
          {MouseAction::leftPress, 8, 9}, {MouseAction::leftPress, 8, 18}, {MouseAction::rightPress, 7, 10},
          {MouseAction::leftDrag, 8, 10}}, image({}), 8, 10},
        {"a drag after a release nothing", {{MouseAction::leftPress, 8, 10}, {MouseAction::leftRelease, 8, 10},
          {MouseAction::leftDrag, 10, 10}}, image({1}), 8, 10},
    };
    for (const Case &c : cases) {
        resetTestDevice();
        for (const MouseEvent &event : c.events) pushMouse(event.action, event.column, event.row);
        runEditorOnDevice();
        EXPECT_EQ(differsAt(c.image), -1) << c.name;
        EXPECT_EQ(cursorColumn(), c.column) << c.name;
        EXPECT_EQ(cursorRow(), c.row) << c.name;
        // The first digit of byte 1 as drawn on row 9. The cast is needed because 81 in a signed
        // char is negative and would give an index before the table.
        EXPECT_EQ(hexOnRow9(1)[0], "0123456789abcdef"[static_cast<std::uint8_t>(c.image[1]) >> 4]) << c.name;
    }
}

TEST_F(Changes, AStrokeIsOneStepAndTheWheelPages) {
    // The press and six drags set bytes 0 to 6. The + then meets a pixel that is already set and
    // makes no step, but the drag to column 22 after it must no longer draw.
    const auto stroke = [] {
        resetTestDevice();
        pushMouse(MouseAction::leftPress, 8, 10);
        for (int column = 10; column <= 20; column += 2) pushMouse(MouseAction::leftDrag, column, 10);
        pushKeys("+");  // a key ends the stroke: its release may never come
        pushMouse(MouseAction::leftDrag, 22, 10);
    };
    stroke();
    runEditorOnDevice();
    EXPECT_EQ(differsAt(image({1, 1, 1, 1, 1, 1, 1})), -1);
    stroke();
    // One U takes back all seven pixels, and the cursor returns to column 8, where the stroke
    // began.
    pushKeys("U");
    runEditorOnDevice();
    EXPECT_EQ(differsAt(image({})), -1);
    EXPECT_EQ(cursorColumn(), 8);
    resetTestDevice();
    pushKeys(keys({"+", keyRight, "+"}));
    // Column 40, row 3 lies outside the pixels; the wheel works there too. Two pages down and one
    // up leave the page at 32, hex 20.
    pushMouse(MouseAction::wheelDown, 40, 3);
    pushMouse(MouseAction::wheelDown, 40, 3);
    pushMouse(MouseAction::wheelUp, 40, 3);
    runEditorOnDevice();
    EXPECT_EQ(editorState.pageStart, 32);
    EXPECT_EQ(cursorColumn(), 8);  // the page drawn again, as after PgUp
    EXPECT_EQ(screenText(8, 19, 2), "20");
}

TEST_F(Changes, TheMouseDoesNothingWhileAFieldAQuestionOrThePreviewReadsKeys) {
    resetTestDevice();
    // The mouse events fall, in this order, into the name field of L, its question, the question
    // after Q, the end prompt of Fill and the preview opened by A. The answers between them refuse
    // each command, so a change found at the end can come from the mouse alone.
    pushKeys("L");
    pushMouse(MouseAction::leftPress, 8, 10);
    pushKeys(nameKeys("x"));
    pushMouse(MouseAction::wheelDown, 8, 10);
    pushKeys("N" "Q");
    pushMouse(MouseAction::leftPress, 10, 10);
    pushKeys("N" "F0\r");
    pushMouse(MouseAction::rightPress, 10, 10);
    pushKeys("1\r0\rN" "A");
    pushMouse(MouseAction::leftPress, 12, 10);
    pushKeys(std::string(1, keyEscape) + std::string(keyHome));
    runEditorOnDevice();
    EXPECT_EQ(differsAt(image({})), -1);
    EXPECT_EQ(editorState.pageStart, 0);
    EXPECT_EQ(undoSteps(), 0u);
    EXPECT_FALSE(editorState.modified);
}

// ---- the image kept at the end ---------------------------------------------------

TEST_F(Changes, AnImageNotSavedIsKeptBesideItsFileNeverOverAnother) {
    // present lists the files that are there beforehand and written the one expected afterwards,
    // empty if nothing has to be kept. The name typed for a load counts even if the load was
    // refused, and it is turned into UTF-8 for the disk. An undo does not clear modified, so the
    // image is still kept then.
    struct Case {
        const char *name;
        std::string keys;
        std::vector<std::string> present;
        std::string written;
    } cases[] = {
        {"an edit", "+", {}, "ZEKROxx.ROM.save"},
        {"one there", "+", {"ZEKROxx.ROM.save"}, "ZEKROxx.ROM.save.1"},
        {"two there", "+", {"ZEKROxx.ROM.save", "ZEKROxx.ROM.save.1"}, "ZEKROxx.ROM.save.2"},
        {"the name of the last load", "L" + nameKeys("\x81" "ber.rom") + "N+", {}, "\xc3\xbc" "ber.rom.save"},
        {"a fill", "F0\r1\r7\rJ", {}, "ZEKROxx.ROM.save"},
        {"nothing edited", "", {}, ""},
        {"saved", "+S\rJ", {}, ""},
        {"an edit undone still counts", "+U", {}, "ZEKROxx.ROM.save"},
    };
    for (const Case &c : cases) {
        for (const std::string &name : c.present) writeTestFile(name, "old");
        runEditorScript(c.keys);
        // Set to something so that the cases with nothing to keep show that the name is really
        // emptied; the function returns true for them as well.
        std::string written = "unset";
        ASSERT_TRUE(keepUnsavedImage(written)) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
        if (!c.written.empty()) {
            EXPECT_EQ(readTestFile(c.written), imageNow()) << c.name;
            struct stat info {};
            ASSERT_EQ(stat(c.written.c_str(), &info), 0);
            // umask can be read just by setting it, so the lambda sets 0 and puts the old mask
            // back at once. The kept file should have the mode of an ordinary new file, such as
            // 0644 with a mask of 022.
            EXPECT_EQ(info.st_mode & 07777, 0666 & ~[] { const mode_t m = umask(0); umask(m); return m; }()) << c.name;
        }
        for (const std::string &name : c.present) EXPECT_EQ(readTestFile(name), "old") << c.name;
        // Empties the folder for the next case; a file left here would push its name on to the
        // next number.
        for (const std::string &name : filesInWorkDir()) std::remove(name.c_str());
    }
}

TEST_F(Changes, AnImageThatCannotBeKeptIsSaidSo) {
    const char *home = std::getenv("HOME");
    // Copied, because setenv may make the text that getenv pointed to invalid. The pointer itself
    // then just tells whether HOME was set at all, so that it can be unset again if it was not.
    const std::string oldHome = home ? home : "";
    setenv("HOME", "none", 1);  // no home to fall back on either
    runEditorScript("+");
    editorState.fileName = "none/x.rom";  // a folder that is not there
    std::string written;
    // Cleared so that ENOENT must come from the call. Even when it fails, written names the file
    // that was tried first, the one beside the image.
    errno = 0;
    EXPECT_FALSE(keepUnsavedImage(written));
    EXPECT_EQ(written, "none/x.rom.save");
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(filesInWorkDir().empty());
    // With a home folder, the edits go there rather than being lost.
    ASSERT_EQ(mkdir("home", 0700), 0);
    setenv("HOME", "home", 1);
    EXPECT_TRUE(keepUnsavedImage(written));
    // Only the last part of the name goes into the home folder; the folder none is dropped from
    // it.
    EXPECT_EQ(written, "home/x.rom.save");
    EXPECT_EQ(readTestFile("home/x.rom.save"), imageNow());
    std::remove("home/x.rom.save");
    rmdir("home");
    if (home) setenv("HOME", oldHome.c_str(), 1);
    else unsetenv("HOME");
}
