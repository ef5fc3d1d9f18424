// vikoran-bild gif as a user meets it: the animation decoded by giflib and
// played frame by frame onto a canvas, the LEDs it shows compared with the
// band running through the window.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/bild/bildRun.h"

namespace {

// TEXT1 lit up to 0x85 (BLOCK1B's first columns); the second half dark.
std::string testImage() {
    // Everything else stays zero, so from address 0 the last lit column is 0x85, which makes 0x86
    // = 134 columns; from 0x80 the same byte is the sixth. The lit values in the cases below rest
    // on these bytes.
    std::string image(8192, '\0');
    const unsigned char text[] = {0x01, 0x03, 0xff, 0x80, 0, 0, 0, 0x18, 0, 0x81};
    std::memcpy(&image[0], text, sizeof text);
    image[0x80] = '\x3c';
    image[0x85] = '\x42';
    return image;
}

// Filled by decodeMovie. The three vectors run in step, one entry a frame, and ok stays false
// unless the file opens, decodes and has a global colour map and at least one frame.
struct Movie {
    bool ok = false;
    std::string signature;
    int width = 0, height = 0, colours = 0;
    bool loopsForEver = false;
    // In hundredths of a second, the unit GIF stores.
    std::vector<int> frameTimes;
    std::vector<int> frameAreas;                     // pixels each frame paints, clear ones included
    std::vector<std::vector<std::uint8_t>> windows;  // the LEDs seen with each frame, a byte a column
};

// Looks at neighbouring pairs of blocks, the name and the data right behind it, which is why the
// loop stops one short of the end. The first NETSCAPE2.0 name decides the answer. The data must be
// 1, 0, 0: the sub-block's id and a 16-bit repeat count of zero, which stands for endless
// repetition.
bool loopExtension(const SavedImage &first) {
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock &name = first.ExtensionBlocks[i], &data = first.ExtensionBlocks[i + 1];
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0)
            return data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount == 3 && data.Bytes[0] == 1 &&
                   data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
    return false;
}

using Canvas = std::vector<GifColorType>;

constexpr int pitch = 5;  // picture pixels per LED, as in the png picture

// The LEDs of a canvas with a margin all round the window: an LED is lit
// where the middle of its place is bright red.
std::vector<std::uint8_t> ledsOf(const Canvas &canvas, int width, int height, int window) {
    // Taken from the height alone and used in both directions, so columns are read at the right
    // place only if the side margins are equal to it; the test compares the two.
    const int margin = (height - 8 * pitch) / 2;
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(window));
    for (int c = 0; c < window; ++c)
        for (int row = 0; row < 8; ++row) {
            const GifColorType &p =
                canvas[static_cast<std::size_t>(margin + row * pitch + 1) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(margin + c * pitch + 1)];
            // The top row is bit 0, as in the image bytes. A column of 0x3c therefore shows as
            // rows 2 to 5 lit.
            if (p.Red > 200 && p.Green < 100) columns[static_cast<std::size_t>(c)] |= static_cast<std::uint8_t>(1u << row);
        }
    return columns;
}

// Paints frame i onto the canvas as a browser does, then disposes of it;
// gives what was seen in between.
Canvas playFrame(const GifFileType *gif, int i, const GraphicsControlBlock &control, Canvas &canvas) {
    const SavedImage &frame = gif->SavedImages[i];
    const GifImageDesc &d = frame.ImageDesc;
    // A frame's own colour map goes before the global one.
    const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // Kept for DISPOSE_PREVIOUS, which needs the canvas as it was before this frame painted on it.
    const Canvas before = canvas;
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) {
            // The raster is packed by the frame's width, not the screen's; only the canvas index
            // below uses SWidth.
            const int index = frame.RasterBits[y * d.Width + x];
            const int cx = d.Left + x, cy = d.Top + y;
            // A transparent pixel leaves what earlier frames painted, so a small frame can change
            // part of the band and keep the rest.
            if (index == control.TransparentColor || cx >= gif->SWidth || cy >= gif->SHeight) continue;
            canvas[static_cast<std::size_t>(cy * gif->SWidth + cx)] = map->Colors[index];
        }
    // Copied before the disposal, which already prepares the canvas for the next frame and may
    // wipe what the viewer has just seen.
    const Canvas shown = canvas;
    if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
    // Clears the frame's whole rectangle, including places where its pixels were transparent,
    // clipped to the screen.
    if (control.DisposalMode == DISPOSE_BACKGROUND)
        for (int y = d.Top; y < d.Top + d.Height && y < gif->SHeight; ++y)
            for (int x = d.Left; x < d.Left + d.Width && x < gif->SWidth; ++x)
                canvas[static_cast<std::size_t>(y * gif->SWidth + x)] = gif->SColorMap->Colors[gif->SBackGroundColor];
    return shown;
}

// giflib reads the file by path, while bytes serves only for the signature, so both must come from
// the same file.
Movie decodeMovie(const std::string &path, const std::string &bytes, int window) {
    Movie movie;
    movie.signature = bytes.substr(0, 6);
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return movie;
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap && gif->ImageCount > 0) {
        movie.ok = true;
        movie.width = gif->SWidth;
        movie.height = gif->SHeight;
        movie.colours = gif->SColorMap->ColorCount;
        movie.loopsForEver = loopExtension(gif->SavedImages[0]);
        // Made once, ahead of the loop: each frame builds on what the one before left, so the
        // frames must be played in order from 0.
        Canvas canvas(static_cast<std::size_t>(gif->SWidth * gif->SHeight), gif->SColorMap->Colors[gif->SBackGroundColor]);
        for (int i = 0; i < gif->ImageCount; ++i) {
            GraphicsControlBlock control{};
            // A frame without a graphics control block makes the movie not ok, and so its time is
            // never taken for a real one.
            movie.ok = movie.ok && DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK;
            movie.frameTimes.push_back(control.DelayTime);
            movie.frameAreas.push_back(gif->SavedImages[i].ImageDesc.Width * gif->SavedImages[i].ImageDesc.Height);
            movie.windows.push_back(ledsOf(playFrame(gif, i, control, canvas), gif->SWidth, gif->SHeight, window));
        }
    }
    // Frees the saved images and colour maps; what the movie keeps has been copied out by now.
    DGifCloseFile(gif, &error);
    return movie;
}

// What the window shows in frame k: the section's lit columns, entering at
// the right one column a frame.
std::vector<std::uint8_t> expectedWindow(const std::string &image, int address, int lit, int window, int k) {
    std::vector<std::uint8_t> columns(static_cast<std::size_t>(window));
    for (int c = 0; c < window; ++c) {
        // p is the section's column at window column c. With a window of 3, frame 0 gives p = -3
        // to -1, all dark; frame 1 brings column 0 in at c = 2. A lit of 0 leaves the window dark
        // for any k.
        const int p = k + c - window;
        if (p >= 0 && p < lit) columns[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(image[static_cast<std::size_t>(address + p)]);
    }
    return columns;
}

TEST(BildGif, RunsTheSectionThroughTheWindowFromDarkToDarkForEver) {
    ScratchDir dir;
    const std::string image = testImage();
    dir.write("test.rom", image);
    const std::string rom = dir.file("test.rom"), gif = dir.file("band.gif");
    // The frame time is 100 divided by the columns a second: 25 gives 4, 1 gives 100, and the
    // default of 30 gives 3.33, rounded to 3.
    struct Case {
        std::vector<std::string> args;
        int address, lit, window, frameTime;
    } cases[] = {
        {{"gif", rom, gif}, 0x0000, 0x86, 80, 3},                                        // TEXT1, 30 columns a second
        {{"gif", "--window", "20", "--speed", "25", rom, gif}, 0x0000, 0x86, 20, 4},
        {{"--window=3", "gif", rom, gif, "TEXT1", "--speed", "40"}, 0x0000, 0x86, 3, 3},  // 2.5 hundredths, rounded up
        {{"gif", rom, gif, "block1b", "--speed=1", "--window", "12"}, 0x0080, 6, 12, 100},
        {{"gif", "--speed", "1000", rom, gif, "BLOCK2A"}, 0x1000, 0, 80, 2},            // nothing lit: one dark frame, the shortest time
    };
    for (const Case &c : cases) {
        std::string name;
        for (const std::string &arg : c.args) {
            name += ' ';
            // Drops the scratch folder and its slash from file arguments, so that failure messages
            // stay readable.
            name += arg.substr(arg.find(dir.path) == 0 ? dir.path.size() + 1 : 0);
        }
        const ProcessResult run = runBild(c.args);
        // Stops here on failure, as band.gif could still hold the animation of the case before.
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(run.out, "") << name;
        const Movie movie = decodeMovie(gif, dir.read("band.gif"), c.window);
        ASSERT_TRUE(movie.ok) << name;
        EXPECT_EQ(movie.signature, "GIF89a") << name;
        EXPECT_TRUE(movie.loopsForEver) << name;
        EXPECT_LE(movie.colours, 4) << name;
        EXPECT_EQ(movie.width - c.window * pitch, movie.height - 8 * pitch) << name << ": a margin all round";
        // The band needs lit + window steps to pass, plus the dark frame at the start. For 6 lit
        // columns and a window of 12 that is 19 frames; in the last, k = 18 and p starts at 6,
        // just past the band.
        const int frames = c.lit > 0 ? c.lit + c.window + 1 : 1;
        // Must hold before front(), back() and the indexing by k below.
        ASSERT_EQ(static_cast<int>(movie.windows.size()), frames) << name;
        EXPECT_EQ(movie.frameTimes, std::vector<int>(static_cast<std::size_t>(frames), c.frameTime)) << name;
        const std::vector<std::uint8_t> dark(static_cast<std::size_t>(c.window));
        EXPECT_EQ(movie.windows.front(), dark) << name;
        EXPECT_EQ(movie.windows.back(), dark) << name;
        for (int k = 0; k < frames; ++k)
            EXPECT_EQ(movie.windows[static_cast<std::size_t>(k)], expectedWindow(image, c.address, c.lit, c.window, k))
                << name << ", frame " << k;
        // Later frames paint only where the band changed.
        if (c.lit > 0 && c.lit + 1 < c.window) {
            // Moving 6 lit columns by one changes at most 7 of the window's 12. Frame 0 is left
            // out, having no frame before it to differ from.
            for (int k = 1; k < frames; ++k)
                EXPECT_LT(movie.frameAreas[static_cast<std::size_t>(k)], movie.width * movie.height / 2) << name << ", frame " << k;
        }
    }
}

TEST(BildGif, HelpListsTheCommand) {
    const ProcessResult help = runBild({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("\n  gif BILD DATEI.gif [ABSCHNITT]  "), std::string::npos) << help.out;
}

// Status 1 goes with a wrong command line, 2 with files that cannot be read or written. Each case
// must also leave new.gif uncreated, and the files already there are compared once all cases have
// run.
TEST(BildGif, BadInputGetsItsStatusAndNoFile) {
    ScratchDir dir;
    const std::string image = testImage();
    dir.write("ok.rom", image);
    dir.write("short.rom", std::string(100, '\0'));
    // An existing target, which has to keep its content when reading the picture fails.
    dir.write("old.gif", "old");
    const std::string ok = dir.file("ok.rom"), target = dir.file("new.gif");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *message;
    } cases[] = {
        {{"gif", ok}, 1, "gif braucht ein Bild und den Namen der GIF-Datei"},
        {{"gif", ok, target, "TEXT1", "TEXT2"}, 1, "gif zeigt einen Abschnitt"},
        {{"gif", ok, target, "TEXT3"}, 1, "unbekannter Abschnitt \"TEXT3\""},
        {{"gif", "--window", "1025", ok, target}, 1, "--window ist für gif höchstens 1024 Spalten breit"},
        {{"gif", "--speed", "0", ok, target}, 1, "--speed braucht 1 bis 10000"},
        {{"gif", dir.file("nicht.rom"), target}, 2, "nicht.rom: Datei nicht gefunden"},
        {{"gif", dir.file("short.rom"), target}, 2, "short.rom: ist nur 100 Bytes lang"},
        {{"gif", dir.file("nicht.rom"), dir.file("old.gif")}, 2, "nicht.rom: Datei nicht gefunden"},
        {{"gif", ok, dir.file("ok.rom/new.gif")}, 2, "kann nicht geschrieben werden"},
        {{"gif", ok, ok}, 2, "ist das gelesene Bild selbst"},
    };
    for (const Case &c : cases) {
        const ProcessResult run = runBild(c.args);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << " in: " << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_FALSE(dir.exists("new.gif")) << c.message;
    }
    EXPECT_EQ(dir.read("old.gif"), "old");
    EXPECT_EQ(dir.read("ok.rom"), image);
    // The -A lists hidden files too, so a temporary file left behind by any of the cases would
    // show up here.
    const ProcessResult list = runProcess("/bin/ls", {"ls", "-A", dir.path}, {});
    EXPECT_EQ(list.out, "ok.rom\nold.gif\nshort.rom\n");
}

}  // namespace
