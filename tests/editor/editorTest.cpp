/*
 * Runs the editor with scripted keys on the test device and then checks image bytes, screen,
 * files, tones and clock. runEditorScript goes through the whole start-up, while startEditorPage
 * followed by runCommand enters one loop directly and lets a test prepare editorState in between.
 * A run ends by returning, by running out of keys or at a clock limit, and RunOutcome tells which.
 * State and screen are shared globals that keep their last values for the checks, and screens that
 * have passed by then are looked up in the snapshots. Keys queued with a time arrive when the
 * device's clock reaches it.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/console.h"
#include "editor/editor.h"
#include "editor/editorState.h"
#include "tests/editor/testDevice.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

std::string repeated(char ch, int count) { return std::string(static_cast<std::size_t>(count), ch); }

// Appends by length, so the zero code that opens an extended key is kept. The parts are only
// viewed and have to live until the call returns.
std::string keys(std::initializer_list<std::string_view> parts) {
    std::string all;
    for (std::string_view part : parts) all += part;
    return all;
}

// Every test runs in its own empty directory, so a save never lands in
// the source tree and a test can see which files were written.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override { enterTempWorkDir(); }
    void TearDown() override { leaveTempWorkDir(); }
};

// Builds the 64 hex digits expected on one of the three value rows: row 9 shows the image bytes,
// row 18 the high and row 19 the low half of each address. Address 0x1234 gives 12 on row 18 and
// 34 on row 19. For row 9 the start must leave 32 bytes before the end of the image.
std::string pageValuesRow(std::uint16_t start, int row) {
    std::string text;
    for (int k = 0; k < 32; ++k) {
        unsigned address = start + static_cast<unsigned>(k);
        unsigned value = row == 9 ? editorState.imageBuffer[address] : row == 18 ? address >> 8 : address & 0xFF;
        const char digits[] = "0123456789abcdef";
        text += digits[(value >> 4) & 15];
        text += digits[value & 15];
    }
    return text;
}

// The pixel cells of the edit page as the screen shows them, "#" for the
// upper half block, "." for a clear pixel, " " for the spacer columns.
std::string pixelRowOf(const Screen &shown, int row) {
    std::string text;
    for (int column = 8; column <= 71; ++column) {
        std::uint8_t code = shown.cells[row - 1][column - 1].code;
        // Code 219, the full block of the preview, gets a sign of its own, so a test cannot take
        // it for the half block of the edit page. Other codes pass through unchanged.
        text += code == 223 ? '#' : code == 219 ? '@' : static_cast<char>(code);
    }
    return text;
}

std::string pixelRow(int row) { return pixelRowOf(consoleScreen, row); }

const std::string menuLine = "Quit  Schreiben  Lesen  F\x81llen  Automat  Gehezu      PgUp PgDn Home End";
const std::string legendLine = "Prog  File       File   vonbis           Adress";

}  // namespace

// Start-up.

TEST_F(EditorTest, StartScreenShowsBannerAndPageZero) {
    // With no keys the run ends when the editor first asks for one, so the checks see the page as
    // it stands before the user's first key.
    RunOutcome run = runEditorScript("");
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    std::string title = "VIKORAN-RUFZEICHNER f\x81r 2764 Eproms  ZEKRO 22.01.1993 ";
    // The title and the 11 and 12 blanks around it must make up the 77 columns between the frame's
    // sides; a title of another length would shift the right side.
    ASSERT_EQ(title.size(), 54u);
    EXPECT_EQ(rowText(1), std::string("\xc9") + repeated('\xcd', 77) + "\xbb ");
    EXPECT_EQ(rowText(2), std::string("\xba") + repeated(' ', 11) + title + repeated(' ', 12) + "\xba ");
    EXPECT_EQ(rowText(3), std::string("\xc8") + repeated('\xcd', 77) + "\xbc ");
    for (int row : {4, 5, 6, 7, 8, 20, 23, 24, 25}) EXPECT_EQ(rowText(row), repeated(' ', 80)) << row;
    EXPECT_EQ(screenText(1, 9, 7), "   Hex ");
    EXPECT_EQ(screenText(8, 9, 64), repeated('0', 64));
    for (int row = 10; row <= 17; ++row) {
        std::string dots;
        for (int k = 0; k < 32; ++k) dots += ". ";
        EXPECT_EQ(pixelRow(row), dots) << row;
    }
    EXPECT_EQ(screenText(1, 18, 7), "   Hi  ");
    EXPECT_EQ(screenText(8, 18, 64), repeated('0', 64));
    EXPECT_EQ(screenText(1, 19, 7), "   Lo  ");
    EXPECT_EQ(screenText(8, 19, 64), pageValuesRow(0, 19));
    EXPECT_EQ(screenText(72, 19, 9), repeated(' ', 9));
    EXPECT_EQ(rowText(21), "   " + menuLine + repeated(' ', 80 - 3 - static_cast<int>(menuLine.size())));
    EXPECT_EQ(rowText(22), "   " + legendLine + repeated(' ', 80 - 3 - static_cast<int>(legendLine.size())));
    EXPECT_EQ(cursorColumn(), 8);
    EXPECT_EQ(cursorRow(), 10);
    EXPECT_EQ(editorState.fileName, "ZEKROxx.ROM");
    EXPECT_TRUE(editorState.insertMode);
    EXPECT_FALSE(editorState.modified);
    EXPECT_FALSE(editorState.saved);
}

TEST_F(EditorTest, StartScreenIsInNormalColoursWithMenuLettersEmphasised) {
    runEditorScript("");
    const int emphasised[] = {4, 10, 21, 28, 36, 45, 57, 62, 67, 72};  // Q S L F A G P P H E
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            bool letter = false;
            for (int at : emphasised) letter = letter || (row == 21 && column == at);
            // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 of them.
            ASSERT_EQ(attributeAt(column, row), letter ? 0x0F : 0x4F) << column << "," << row;
        }
    // Reading the letters back checks the column list itself: a wrong column would pick up another
    // character of the menu.
    std::string letters;
    for (int at : emphasised) letters += static_cast<char>(codeAt(at, 21));
    EXPECT_EQ(letters, "QSLFAGPPHE");
}

TEST_F(EditorTest, MonochromeModeUsesBlackOnGrey) {
    resetTestDevice();
    // Set after the reset and before the run, so the start-up already finds this mode when it
    // chooses its colours.
    setTestVideoMode(monochromeTextMode);
    runEditorOnDevice();
    EXPECT_EQ(attributeAt(1, 1), 0x70);
    EXPECT_EQ(attributeAt(8, 10), 0x70);
    EXPECT_EQ(attributeAt(80, 25), 0x70);
    EXPECT_EQ(attributeAt(4, 21), 0x0F);
    EXPECT_EQ(attributeAt(5, 21), 0x70);
}

TEST_F(EditorTest, SweepPlaysBeforeTheScreenIsTouched) {
    runEditorScript("");
    ASSERT_EQ(tonePieces().size(), 3802u);
    // Version 0 at each sound event means that nothing had been written to the screen when it
    // played.
    for (const SoundEvent &event : testDevice.sounds) ASSERT_EQ(event.screenVersion, 0u);
    EXPECT_EQ(testDevice.sounds.back().kind, SoundKind::toneOff);
}

// Pixel edits.

TEST_F(EditorTest, PlusSetsAndMinusClearsThePixelUnderTheCursor) {
    // The cursor starts on byte 0 in the top pixel row, which is bit 0, so the value becomes 1.
    // The hex digits above the pixel must follow the edit.
    runEditorScript("+");
    EXPECT_EQ(editorState.imageBuffer[0], 1);
    EXPECT_EQ(screenText(8, 9, 2), "01");
    EXPECT_EQ(codeAt(8, 10), 223);
    EXPECT_TRUE(editorState.modified);
    EXPECT_EQ(cursorColumn(), 8);
    EXPECT_EQ(cursorRow(), 10);

    // The image is back to zeros after this, but modified stays set: the flag records that an edit
    // took place and does not compare contents.
    runEditorScript("+-");
    EXPECT_EQ(editorState.imageBuffer[0], 0);
    EXPECT_EQ(screenText(8, 9, 2), "00");
    EXPECT_EQ(codeAt(8, 10), '.');
    EXPECT_TRUE(editorState.modified);
}

TEST_F(EditorTest, EditsReachEveryBitAndByteOfThePage) {
    // A byte takes two columns from column 8 on, and bit 0 is on row 10. Byte 5 is therefore in
    // column 8 + 2 * 5 = 18, and its bit 3 on row 10 + 3 = 13 with the value 0x08.
    struct Case {
        const char *name;
        std::string keys;
        std::uint16_t address;
        std::uint8_t value;
        int column, row;
    } cases[] = {
        {"bit 3 of byte 5", keys({keyDown, keyDown, keyDown, keyRight, keyRight, keyRight, keyRight, keyRight, "+"}),
         5, 0x08, 18, 13},
        {"bottom pixel", keys({keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, keyDown, "+"}),
         0, 0x80, 8, 17},
        {"last byte", [] {
             // From column 8, 31 steps of two columns lead to column 70, the last byte of the
             // page.
             std::string all;
             for (int i = 0; i < 31; ++i) all += keyRight;
             return all + "+";
         }(),
         31, 0x01, 70, 10},
        {"two bits", keys({"+", keyDown, "+", keyDown, "-"}), 0, 0x03, 8, 12},
        {"after page up", keys({keyPgUp, keyRight, "+"}), 33, 0x01, 10, 10},
    };
    for (const Case &c : cases) {
        runEditorScript(c.keys);
        EXPECT_EQ(editorState.imageBuffer[c.address], c.value) << c.name;
        // Counting the bytes that are not zero over the whole image catches an edit that also
        // wrote to a wrong address.
        int changed = 0;
        for (std::uint8_t byte : editorState.imageBuffer) changed += byte != 0;
        EXPECT_EQ(changed, 1) << c.name;
        EXPECT_EQ(cursorColumn(), c.column) << c.name;
        EXPECT_EQ(cursorRow(), c.row) << c.name;
        // The high digit stands in the byte's own column and the low digit in the one after it.
        EXPECT_EQ(codeAt(c.column, 9) , "0123456789abcdef"[c.value >> 4]) << c.name;
        EXPECT_EQ(codeAt(c.column + 1, 9), "0123456789abcdef"[c.value & 15]) << c.name;
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(codeAt(c.column, 10 + bit), (c.value >> bit) & 1 ? 223 : '.') << c.name << " bit " << bit;
    }
}

TEST_F(EditorTest, PlusOnASetPixelStillCountsAsAChange) {
    startEditorPage();
    // Stored directly, past the editor, so the modified flag checked below can come only from the
    // plus key.
    editorState.imageBuffer[0] = 1;
    runCommand(editLoop, "+");
    EXPECT_EQ(editorState.imageBuffer[0], 1);
    EXPECT_TRUE(editorState.modified);
}

TEST_F(EditorTest, CursorStopsAtThePageEdges) {
    struct Case {
        const char *name;
        std::string keys;
        int column, row;
    } cases[] = {
        {"up on the top row", std::string(keyUp), 8, 10},
        {"left in column 8", std::string(keyLeft), 8, 10},
        {"down past row 17", [] {
             // Seven steps reach row 17, so the last five of the twelve must have no effect.
             std::string all;
             for (int i = 0; i < 12; ++i) all += keyDown;
             return all;
         }(),
         8, 17},
        {"right past column 70", [] {
             // 31 steps reach column 70. The other nine must neither move the cursor nor turn the
             // page, which the unchanged addresses on row 19 confirm.
             std::string all;
             for (int i = 0; i < 40; ++i) all += keyRight;
             return all;
         }(),
         70, 10},
        {"down and back up", keys({keyDown, keyDown, keyUp}), 8, 11},
    };
    for (const Case &c : cases) {
        runEditorScript(c.keys);
        EXPECT_EQ(cursorColumn(), c.column) << c.name;
        EXPECT_EQ(cursorRow(), c.row) << c.name;
        EXPECT_EQ(editorState.pageStart, 0) << c.name;
        EXPECT_EQ(screenText(8, 19, 4), "0001") << c.name;
    }
}

// Paging.

TEST_F(EditorTest, PagingKeysStepBy32AndStopAtTheEnds) {
    // 255 steps of 32 reach 8160, so 300 presses go well past the last page.
    std::string pageUps;
    for (int i = 0; i < 300; ++i) pageUps += keyPgUp;
    // A page may start at any address, and the steps are cut off at both ends. From 0x10 page down
    // would give -16 and stops at 0; from 0x1fd6, which is 8150, page up would give 8182 and stops
    // at 8160; from 0x105 it gives 0x125, with no rounding to a multiple of 32.
    struct Case {
        const char *name;
        std::string keys;
        std::uint16_t start;
    } cases[] = {
        {"page down at 0", std::string(keyPgDn), 0},
        {"page up", std::string(keyPgUp), 32},
        {"page up twice, down once", keys({keyPgUp, keyPgUp, keyPgDn}), 32},
        {"page up stops at 8160", pageUps, 8160},
        {"end", std::string(keyEnd), 8160},
        {"page up at the end", keys({keyEnd, keyPgUp}), 8160},
        {"page down from the end", keys({keyEnd, keyPgDn}), 8128},
        {"home", keys({keyEnd, keyHome}), 0},
        {"goto 16, page down", keys({"G10\r", keyPgDn}), 0},
        {"goto 1fd6, page up", keys({"G1fd6\r", keyPgUp}), 8160},
        {"goto 105, page up", keys({"G105\r", keyPgUp}), 0x125},
    };
    for (const Case &c : cases) {
        runEditorScript(c.keys);
        EXPECT_EQ(editorState.pageStart, c.start) << c.name;
        EXPECT_EQ(screenText(8, 18, 64), pageValuesRow(c.start, 18)) << c.name;
        EXPECT_EQ(screenText(8, 19, 64), pageValuesRow(c.start, 19)) << c.name;
        EXPECT_EQ(cursorColumn(), 8) << c.name;
        EXPECT_EQ(cursorRow(), 10) << c.name;
    }
}

TEST_F(EditorTest, EndShowsTheLastAddresses) {
    runEditorScript(std::string(keyEnd));
    // The last page starts at 8160 = 0x1fe0, so its first two low bytes are e0 and e1, and column
    // 70 shows the final address 0x1fff.
    EXPECT_EQ(screenText(8, 18, 4), "1f1f");
    EXPECT_EQ(screenText(8, 19, 4), "e0e1");
    EXPECT_EQ(screenText(70, 18, 2), "1f");
    EXPECT_EQ(screenText(70, 19, 2), "ff");
}

TEST_F(EditorTest, PageShowsTheImageBytes) {
    startEditorPage();
    // Neighbouring bytes differ by 7 modulo 256, so a page drawn one byte off would not match.
    for (unsigned a = 0; a < imageSize; ++a) editorState.imageBuffer[a] = static_cast<std::uint8_t>(a * 7);
    // drawPage is called here without the page loop, so the test sets the start and the cursor
    // column itself. The start is not a multiple of 32 on purpose of covering such pages too.
    editorState.pageStart = 0x1234;
    editorState.cursorX = leftColumn;
    drawPage();
    EXPECT_EQ(screenText(8, 9, 64), pageValuesRow(0x1234, 9));
    for (int k = 0; k < 32; ++k)
        for (int bit = 0; bit < 8; ++bit) {
            std::uint8_t value = editorState.imageBuffer[0x1234 + k];
            ASSERT_EQ(codeAt(8 + 2 * k, 10 + bit), (value >> bit) & 1 ? 223 : '.') << k << " " << bit;
            ASSERT_EQ(codeAt(9 + 2 * k, 10 + bit), ' ') << k << " " << bit;
        }
}

// Keys that end the key loop redraw the page with the cursor on its first pixel.

TEST_F(EditorTest, ExitKeysWithoutCommandRedrawAndResetTheCursor) {
    // The cursor is moved off the first pixel beforehand; otherwise a missing reset would go
    // unnoticed.
    const std::string moves = keys({keyDown, keyDown, keyRight});
    struct Case {
        const char *name;
        std::string key;
    } cases[] = {
        {"I", "I"}, {"o", "o"}, {"F7", std::string(keyF7)}, {"Del", std::string(keyDelete)},
        {"scan 70", std::string("\0F", 2)}, {"scan 76", std::string("\0L", 2)},
    };
    for (const Case &c : cases) {
        startEditorPage();
        RunOutcome run = runCommand(pageLoop, moves + c.key);
        EXPECT_EQ(run.end, RunEnd::scriptEnded) << c.name;
        EXPECT_EQ(cursorColumn(), 8) << c.name;
        EXPECT_EQ(cursorRow(), 10) << c.name;
        EXPECT_EQ(editorState.pageStart, 0) << c.name;
        EXPECT_FALSE(editorState.automat) << c.name;
        EXPECT_TRUE(testDevice.sounds.empty()) << c.name;  // no question, no command
        // Rows 5 and 23 are where the quit and save questions appear, so blank rows show that
        // neither is left standing.
        EXPECT_EQ(rowText(5), repeated(' ', 80)) << c.name;
        EXPECT_EQ(rowText(23), repeated(' ', 80)) << c.name;
    }
}

TEST_F(EditorTest, OtherKeysKeepTheLoopAndTheCursor) {
    // H has the code 72, which is also the PC's scan code for cursor up. Without a zero before it,
    // it must count as a plain letter and leave the cursor where it is.
    for (std::string key : {std::string("x"), std::string("H"), std::string("\r"), std::string("\0\x3b", 2),
                            std::string("\0\x52", 2), std::string("\0\x41", 1) + "z"}) {
        startEditorPage();
        runCommand(editLoop, keys({keyDown, keyRight}) + key);
        EXPECT_EQ(cursorColumn(), 10);
        EXPECT_EQ(cursorRow(), 11);
        EXPECT_FALSE(editorState.modified);
    }
}

TEST_F(EditorTest, ExtendedKeysNeverRunLetterCommands) {
    // Scan codes 65, 70, 71, 76, 81 and 83 are the codes of A, F, G, L, Q and S.
    std::string script = keys({std::string("\0A", 2), std::string("\0F", 2), std::string("\0L", 2),
                               std::string("\0Q", 2), std::string("\0S", 2), std::string("\0G", 2)});
    // The script goes through the full editor, so a scan code taken for a letter would show up as
    // a question, a preview or a file.
    RunOutcome run = runEditorScript(script);
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    EXPECT_FALSE(editorState.automat);
    EXPECT_EQ(tonePieces().size(), 3802u);  // the sweep only: no question asked
    EXPECT_EQ(rowText(5), repeated(' ', 80));
    EXPECT_TRUE(filesInWorkDir().empty());
}

// Quitting.

TEST_F(EditorTest, QuitAnsweredNoGoesOnEditing) {
    resetTestDevice();
    // Recording has to be on before the run, because the question is wiped from the screen again
    // before the run ends.
    testDevice.recordSnapshots = true;
    pushKeys("QN+");
    RunOutcome run = runEditorOnDevice();
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    const std::string question = "PROGRAMM BEENDEN ??  Sicher (J/N) ? ";
    bool asked = false;
    for (const Snapshot &shot : testDevice.snapshots)
        asked = asked || rowTextOf(shot.screen, 5) == repeated(' ', 7) + question + repeated(' ', 73 - 36);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(editorState.quitFlag);
    // The plus after the N reached the page, so the editor really took up editing again.
    EXPECT_EQ(editorState.imageBuffer[0], 1);
    EXPECT_EQ(rowText(5), repeated(' ', 80));
}

TEST_F(EditorTest, QuitWithoutChangesEndsAtOnceWithStatus0) {
    // In the third script Esc and x are no valid answers: the question skips them and waits on
    // until the J.
    for (const char *script : {"QJ", "qj", "Q\x1bxJ"}) {
        RunOutcome run = runEditorScript(script);
        EXPECT_EQ(run.end, RunEnd::returned) << script;
        EXPECT_EQ(run.status, 0) << script;
        EXPECT_EQ(keysLeft(), 0u) << script;
        // sweep, the question's beep, sweep: no save question
        EXPECT_EQ(tonePieces().size(), 3802u + 2 + 3802u) << script;
    }
    EXPECT_TRUE(filesInWorkDir().empty());
}

TEST_F(EditorTest, SaveQuestionComesAfterAnEditAndNoEndsWithoutSaving) {
    resetTestDevice();
    testDevice.recordSnapshots = true;
    // The plus makes a change, Q and J confirm quitting, and n declines the save question that
    // follows.
    pushKeys("+QJn");
    RunOutcome run = runEditorOnDevice();
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(filesInWorkDir().empty());
    EXPECT_EQ(editorState.editKey, 'n');  // the answer is kept as read, not upper-cased
    // The screen while the answer was awaited.
    const Screen *asked = nullptr;
    // The last matching snapshot is kept. The pointer leads into the snapshot list and is good
    // only as long as that list does not change.
    for (const Snapshot &shot : testDevice.snapshots)
        if (rowTextOf(shot.screen, 23).substr(7, 20) == "Abspeichern (J/N) ? ") asked = &shot.screen;
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(rowTextOf(*asked, 23), repeated(' ', 7) + "Abspeichern (J/N) ? " + repeated(' ', 53));
    // The question has 20 characters from column 8 on, so the answer is awaited in column 28.
    EXPECT_EQ(asked->cursorColumn, 28);
    EXPECT_EQ(asked->cursorRow, 23);
    EXPECT_EQ(asked->cells[22][7].attribute, 0x4F);
    // sweep, question beep, save question beep, sweep
    EXPECT_EQ(tonePieces().size(), 3802u + 2 + 2 + 3802u);
}

TEST_F(EditorTest, SaveQuestionJSavesAndGoesOnEditing) {
    // After the edit, Q and J confirm quitting and the next J asks for the save. Enter keeps the
    // offered file name and the last J confirms it. The run then ends for want of keys, because
    // saving leads back to the page and not out of the program.
    RunOutcome run = runEditorScript("+QJJ\rJ");
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    EXPECT_FALSE(editorState.quitFlag);
    EXPECT_TRUE(editorState.saved);
    EXPECT_FALSE(editorState.modified);
    std::string file = readTestFile("ZEKROxx.ROM");
    ASSERT_EQ(file.size(), imageSize);
    // The one pixel set before is bit 0 of byte 0, so the file starts with 1 and the rest is
    // zeros.
    EXPECT_EQ(file[0], '\x01');
    EXPECT_EQ(file.substr(1), std::string(imageSize - 1, '\0'));
    EXPECT_EQ(screenText(8, 23, 73), repeated(' ', 73));
    EXPECT_EQ(editorState.pageStart, 0);
    EXPECT_EQ(cursorColumn(), 8);
    EXPECT_EQ(cursorRow(), 10);
}

TEST_F(EditorTest, QuitAfterASaveEndsWithoutTheQuestion) {
    // No answer to a save question is scripted. If one were asked, the keys would run out and the
    // end would be scriptEnded instead of returned.
    RunOutcome run = runEditorScript("+S\rJQJ");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(readTestFile("ZEKROxx.ROM").size(), imageSize);
}

// Changes made after a save are unsaved again: quitting asks once more.
TEST_F(EditorTest, EditsAfterASaveBringTheQuestionBack) {
    // The minus clears the pixel that was just saved, so memory and file differ again and the
    // final n is needed to answer the save question.
    RunOutcome run = runEditorScript("+S\rJ" "-" "QJ" "n");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_FALSE(editorState.saved);
    EXPECT_EQ(readTestFile("ZEKROxx.ROM")[0], '\x01');  // the edit after the save stays unsaved
}

TEST_F(EditorTest, AFillAloneBringsTheQuestion) {
    // Fills from address 0 to address 0 with the value 1, confirmed by J, so one byte changes
    // without any pixel key.
    RunOutcome run = runEditorScript("F0\r0\r1\rJ" "QJ" "n");
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(editorState.imageBuffer[0], 1);
}

TEST_F(EditorTest, QuitRightAfterLoadingDoesNotAsk) {
    writeTestFile("ZEKROxx.ROM", std::string(imageSize, '\x55'));
    resetTestDevice();
    // The plus sets the modified flag first, so the test shows that loading takes back the need to
    // ask.
    pushKeys("+L\rJ");
    pushKeysAt(10 * 1000000, "QJ");  // typed after the load, so they do not pause it
    RunOutcome run = runEditorOnDevice();
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(keysLeft(), 0u);
    EXPECT_EQ(editorState.imageBuffer[0], 0x55);
}

// The Automat preview.

namespace {

// The device's clock counts in microseconds.
constexpr std::uint64_t second = 1000000;

// Each byte holds its page number, so a page shows which one it is.
void fillWithPageNumbers() {
    // The 256 pages of 32 bytes get the numbers 0 to 255, which just fit into a byte.
    for (unsigned a = 0; a < imageSize; ++a) editorState.imageBuffer[a] = static_cast<std::uint8_t>(a / 32);
}

// The preview pages shown, in order: the page start each snapshot shows,
// read from its pixel band (pages 0 to 31 carry their numbers).
std::vector<int> previewPagesShown() {
    std::vector<int> pages;
    for (const Snapshot &shot : testDevice.snapshots) {
        if (shot.screen.cells[8][7].code != ' ') continue;  // edit mode shows values on row 9
        int value = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (shot.screen.cells[9 + bit][7].code == 219) value |= 1 << bit;
        // The first byte of the page is rebuilt from its pixel column, where a full block is a set
        // bit. Blocks on rows 10 and 11 give 1 + 2 = 3, so the page starts at 3 * 32 = 96.
        pages.push_back(value * 32);
    }
    return pages;
}

// Starts the preview with A on an image of page numbers and lets the other keys arrive at the
// given times. The empty script adds no keys, so after the timed ones the run ends by itself once
// the editor is back on the page.
RunOutcome runPreview(std::initializer_list<std::pair<std::uint64_t, std::string_view>> timedKeys) {
    startEditorPage();
    fillWithPageNumbers();
    testDevice.recordSnapshots = true;
    pushKeys("A");
    for (const auto &[time, codes] : timedKeys) pushKeysAt(time, codes);
    return runCommand(pageLoop, "");
}

}  // namespace

TEST_F(EditorTest, AutomatClearsTheRowsAndShowsBlocks) {
    // Esc arrives in the middle of the first page's second, so page 0 is the only one shown.
    runPreview({{500000, "\x1b"}});
    ASSERT_FALSE(testDevice.snapshots.empty());
    const Screen *preview = nullptr;
    // Time 0 alone is not enough, because the edit page is also recorded then, when the A is read.
    // A blank cell in the value row marks the preview.
    for (const Snapshot &shot : testDevice.snapshots)
        if (shot.timeUs == 0 && shot.screen.cells[8][7].code == ' ') preview = &shot.screen;
    ASSERT_NE(preview, nullptr);
    for (int row : {5, 9, 18, 19, 21, 22}) EXPECT_EQ(rowTextOf(*preview, row), repeated(' ', 80)) << row;
    EXPECT_EQ(rowTextOf(*preview, 2).substr(0, 1), "\xba");  // the banner stays
    for (int row = 10; row <= 17; ++row) {
        EXPECT_EQ(pixelRowOf(*preview, row), repeated(' ', 64)) << row;  // page 0 holds zeros
        // Columns 7 and 72 lie just outside the pixel band and must stay blank.
        EXPECT_EQ(preview->cells[row - 1][6].code, ' ');
        EXPECT_EQ(preview->cells[row - 1][71].code, ' ');
    }
}

TEST_F(EditorTest, AutomatShowsEachByteAsTwoColumnsOfFullBlocks) {
    startEditorPage();
    for (int k = 0; k < 32; ++k) editorState.imageBuffer[k] = static_cast<std::uint8_t>(0x81 + k);
    testDevice.recordSnapshots = true;
    pushKeys("A");
    pushKeysAt(500000, "\x1b");
    runCommand(pageLoop, "");
    // Snapshot 0 is the edit page at the moment the A is read, and snapshot 1 is the first preview
    // page. With too few snapshots, at throws instead of reading past the end.
    const Screen &preview = testDevice.snapshots.at(1).screen;
    ASSERT_EQ(testDevice.snapshots.at(1).timeUs, 0u);
    for (int k = 0; k < 32; ++k)
        for (int bit = 0; bit < 8; ++bit) {
            std::uint8_t expected = ((0x81 + k) >> bit) & 1 ? 219 : ' ';
            ASSERT_EQ(preview.cells[9 + bit][7 + 2 * k].code, expected) << k << " " << bit;
            // The second column repeats the pixel, where the edit page would have a blank spacer.
            ASSERT_EQ(preview.cells[9 + bit][8 + 2 * k].code, expected) << k << " " << bit;
        }
}

TEST_F(EditorTest, AutomatShowsOnePageASecondAndEscReturnsToTheNextPage) {
    // Pages come up at 0, 1, 2 and 3 seconds. Esc at 3.5 is acted on when the fourth wait ends, by
    // which time the start has moved on to 4 * 32 = 128.
    RunOutcome run = runPreview({{3500000, "\x1b"}});
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    EXPECT_EQ(previewPagesShown(), (std::vector<int>{0, 32, 64, 96}));
    for (std::size_t i = 0; i < testDevice.waits.size(); ++i) {
        EXPECT_EQ(testDevice.waits[i].lengthUs, second);
        // A wait starts exactly where the one before it ended, so drawing a page adds no time on
        // the device's clock.
        EXPECT_EQ(testDevice.waits[i].startUs, i * second);
    }
    EXPECT_FALSE(editorState.automat);
    EXPECT_EQ(editorState.pageStart, 128);
    EXPECT_EQ(screenText(8, 19, 4), "8081");
    EXPECT_EQ(rowText(21).substr(3, menuLine.size()), menuLine);
    EXPECT_EQ(cursorColumn(), 8);
    EXPECT_EQ(cursorRow(), 10);
}

TEST_F(EditorTest, AutomatCoversOnlyTheFirstKilobyteAndWraps) {
    // Pages 0 to 31 take 32 seconds and cover 32 * 32 = 1024 bytes. Half a second later the first
    // page is on the screen again.
    runPreview({{32 * second + 500000, "\x1b"}});
    std::vector<int> expected;
    for (int page = 0; page < 32; ++page) expected.push_back(page * 32);
    expected.push_back(0);
    EXPECT_EQ(previewPagesShown(), expected);
    EXPECT_EQ(editorState.pageStart, 32);  // the page after the last one shown
}

TEST_F(EditorTest, AutomatBlankRestartsAndOtherKeysAreIgnored) {
    // The x at 1.5 s changes nothing. The blank at 2.5 s falls into the third page and restarts at
    // 0 when its wait ends. Esc at 4.5 s falls into the page at 32, which leaves the start at 64.
    RunOutcome run = runPreview({{1500000, "x"}, {2500000, " "}, {4500000, "\x1b"}});
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    EXPECT_EQ(previewPagesShown(), (std::vector<int>{0, 32, 64, 0, 32}));
    EXPECT_EQ(editorState.pageStart, 64);
}

TEST_F(EditorTest, AutomatKeyTakesEffectOnlyAfterTheWait) {
    RunOutcome run = runPreview({{100000, "\x1b"}});
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    EXPECT_EQ(previewPagesShown(), (std::vector<int>{0}));
    EXPECT_EQ(editorState.pageStart, 32);
    // Esc came after a tenth of a second, but the clock stands at a full second: the wait is not
    // cut short.
    EXPECT_EQ(testDevice.nowUs, second);
}

TEST_F(EditorTest, AutomatTakesAnExtendedKeyInTwoSteps) {
    // 0 is ignored, then 27 as the second code ends the preview.
    RunOutcome run = runPreview({{500000, std::string_view("\0\x1b", 2)}});
    EXPECT_EQ(run.end, RunEnd::scriptEnded);
    EXPECT_EQ(previewPagesShown(), (std::vector<int>{0, 32}));
    EXPECT_EQ(editorState.pageStart, 64);
}

TEST_F(EditorTest, AutomatWithoutKeysRunsUntilTheClockLimit) {
    startEditorPage();
    // No key ends this preview, so without a limit the run would go on forever.
    testDevice.clockLimitUs = 100 * second;
    RunOutcome run = runCommand(pageLoop, "A");
    EXPECT_EQ(run.end, RunEnd::clockLimit);
    EXPECT_TRUE(editorState.automat);
    // 100 seconds are more than three rounds of 32 pages, so the start must have wrapped and not
    // run on.
    EXPECT_LT(editorState.pageStart, 1024);
}

// The farewell.

TEST_F(EditorTest, FarewellFillsTheBottomRowsThenScrollsTwoRows) {
    resetTestDevice();
    testDevice.recordSnapshots = true;
    pushKeysAt(10000000, "QJ");  // after the load, which would take them as a pause
    RunOutcome run = runEditorOnDevice();
    EXPECT_EQ(run.end, RunEnd::returned);
    EXPECT_EQ(run.status, 0);

    ASSERT_FALSE(testDevice.waits.empty());
    const WaitRecord &last = testDevice.waits.back();
    EXPECT_EQ(last.lengthUs, 500000u);
    // The last snapshot belongs to the final wait, as the equal times confirm. It holds the
    // farewell text before the two line ends push it up.
    const Snapshot &before = testDevice.snapshots.back();
    EXPECT_EQ(before.timeUs, last.startUs);
    EXPECT_EQ(rowTextOf(before.screen, 21).substr(0, 16), "  Tschuess .... ");
    for (int row = 22; row <= 24; ++row) {
        std::string line = rowTextOf(before.screen, row);
        EXPECT_EQ(line.substr(0, 2), "  ") << row;
        EXPECT_NE(line[2], ' ') << row;
    }
    EXPECT_EQ(rowTextOf(before.screen, 25), "  Das war's, Freunde..." + repeated(' ', 57));
    EXPECT_EQ(rowTextOf(before.screen, 19).substr(7, 4), "0001");  // the page stays above
    EXPECT_EQ(rowTextOf(before.screen, 20), repeated(' ', 80));

    // Two line ends on the last row: everything moved up by two rows.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(rowText(row), rowTextOf(before.screen, row + 2)) << row;
    EXPECT_EQ(rowText(24), repeated(' ', 80));
    EXPECT_EQ(rowText(25), repeated(' ', 80));
    // The lower edge of the banner frame, on row 3 until now, has become the top row.
    EXPECT_EQ(rowText(1), std::string("\xc8") + repeated('\xcd', 77) + "\xbc ");
    EXPECT_EQ(attributeAt(1, 25), 0x4F);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 25);
}

TEST_F(EditorTest, FarewellSweepsAfterClearingTheMenuRows) {
    resetTestDevice();
    testDevice.recordSnapshots = true;
    pushKeysAt(10000000, "QJ");  // after the load, which would take them as a pause
    runEditorOnDevice();
    // The snapshot taken at the farewell's first sweep step.
    std::vector<TonePiece> pieces = tonePieces();
    ASSERT_EQ(pieces.size(), 3802u + 2 + 3802u);
    // The start-up sweep and the two pieces of the question's beep come first, so piece 3804,
    // counted from 0, is the first of the farewell's sweep.
    std::uint64_t sweepStart = pieces[3804].startUs;
    const Screen *during = nullptr;
    for (const Snapshot &shot : testDevice.snapshots)
        if (shot.timeUs == sweepStart) during = &shot.screen;
    ASSERT_NE(during, nullptr);
    for (int row = 21; row <= 24; ++row) EXPECT_EQ(rowTextOf(*during, row), repeated(' ', 80)) << row;
    EXPECT_EQ(during->cursorColumn, 1);
    EXPECT_EQ(during->cursorRow, 21);
}

// An image named at the start is loaded after the start-up as L, Enter and
// J would load it; a name not yet on disk is only kept for the save.
TEST(EditorStart, ANamedImageIsLoadedAtOnce) {
    // This test has no fixture, so it enters the work directory itself and has to leave it at the
    // end.
    enterTempWorkDir();
    std::string image(imageSize, '\0');
    // The cast keeps the low eight bits, which gives a pattern that shows shifted or missing
    // bytes.
    for (std::size_t a = 0; a < imageSize; ++a) image[a] = static_cast<char>(a * 3);
    writeTestFile("demo.rom", image);
    resetTestDevice();
    testDevice.recordSnapshots = true;
    pushKeysAt(10000000, "QJ");  // after the load, which would take them as a pause
    RunOutcome run{};
    // runEditor is called directly because it takes the file name. The test therefore catches
    // ScriptEnd itself and turns it into the same kind of outcome.
    try {
        run = RunOutcome{RunEnd::returned, runEditor("demo.rom")};
    } catch (const ScriptEnd &) {
        run = RunOutcome{RunEnd::scriptEnded, -1};
    }
    EXPECT_EQ(run.end, RunEnd::returned);
    // The image contains zero bytes, so the string is built with an explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(editorState.imageBuffer), imageSize), image);
    EXPECT_EQ(editorState.fileName, "demo.rom");
    bool reported = false;
    // rfind with position 0 can match only at the start of the row, so what follows the message
    // does not matter.
    for (const Snapshot &shot : testDevice.snapshots)
        if (rowTextOf(shot.screen, 5).rfind("         $1fff Bytes eingelesen...", 0) == 0) reported = true;
    EXPECT_TRUE(reported);

    resetTestDevice();
    // No file exists under the next name, so nothing is loaded that early keys could pause, and
    // they can be queued at once.
    pushKeys("QJ");
    try {
        runEditor("new.rom");
    } catch (const ScriptEnd &) {
    }
    EXPECT_EQ(editorState.fileName, "new.rom");
    EXPECT_EQ(rowText(5).substr(0, 20), std::string(20, ' ')) << "no load reported";
    EXPECT_FALSE(testFileExists("new.rom"));
    leaveTempWorkDir();
}
