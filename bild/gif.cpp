#include "bild/gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <new>

#include "bild/picture.h"
#include "bild/view.h"

namespace vikoran::bild {

namespace {

// Four colours, two bits a pixel; a frame after the first paints only the
// LEDs that changed and leaves the rest of the picture clear.
enum Ink : GifPixelType { inkPanel, inkOff, inkOn, inkClear };
constexpr int inkCount = 4;

// The columns the window passes over: a window of dark ones, the section up
// to its last lit column, and a window of dark ones again.
struct Band {
    const std::uint8_t *columns;
    int lit;
    int window;
};

std::uint8_t bandColumn(const Band &band, int position) {
    const int p = position - band.window;
    return p >= 0 && p < band.lit ? band.columns[p] : 0;
}

struct Rectangle {
    int left, top, width, height;  // picture pixels
};

// The LEDs that differ between two windows: columns first to last, rows in mask.
struct Change {
    int first = -1, last = -1;
    std::uint8_t rows = 0;
};

Change changeBetween(const Band &band, int before, int after) {
    Change change;
    for (int i = 0; i < band.window; ++i) {
        const std::uint8_t differ = bandColumn(band, before + i) ^ bandColumn(band, after + i);
        if (!differ) continue;
        if (change.first < 0) change.first = i;
        change.last = i;
        change.rows |= differ;
    }
    return change;
}

// The first and last row in a mask that is not empty.
int lowestRow(std::uint8_t rows) {
    int row = 0;
    while (!(rows & pixelMask(row))) ++row;
    return row;
}

int highestRow(std::uint8_t rows) {
    int row = pixelRows - 1;
    while (!(rows & pixelMask(row))) --row;
    return row;
}

// The pixels of the LEDs from first to last column and top to bottom row,
// to their right and lower edges (the gap after the last is panel).
Rectangle ledArea(int first, int last, int top, int bottom) {
    return {pictureMargin + first * ledPitch, pictureMargin + top * ledPitch, (last - first) * ledPitch + ledPitch - 1,
            (bottom - top) * ledPitch + ledPitch - 1};
}

// Paints one LED of the window into the pixels of area, which holds it.
void paintLed(std::vector<GifPixelType> &pixels, const Rectangle &area, int column, int row, bool lit) {
    const int left = pictureMargin + column * ledPitch - area.left, top = pictureMargin + row * ledPitch - area.top;
    for (int dy = 0; dy < ledPitch; ++dy)
        for (int dx = 0; dx < ledPitch; ++dx)
            if (ledCovers(dx, dy))
                pixels[static_cast<std::size_t>(top + dy) * static_cast<std::size_t>(area.width) + static_cast<std::size_t>(left + dx)] =
                    lit ? inkOn : inkOff;
}

int appendBytes(GifFileType *gif, const GifByteType *data, int length) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(gif->UserData);
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc &) {
        return 0;  // giflib reports it as a failed write
    }
    return length;
}

bool putLoopForEver(GifFileType *gif) {
    static const GifByteType loop[3] = {1, 0, 0};  // sub-block 1: the count, 0 for ever
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool putFrame(GifFileType *gif, const Rectangle &area, int frameTime, bool clear, std::vector<GifPixelType> &pixels) {
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = frameTime;
    control.TransparentColor = clear ? inkClear : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_OK) return false;
    if (EGifPutImageDesc(gif, area.left, area.top, area.width, area.height, false, nullptr) != GIF_OK) return false;
    for (int y = 0; y < area.height; ++y)
        if (EGifPutLine(gif, &pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(area.width)], area.width) != GIF_OK)
            return false;
    return true;
}

// The frame of the window at offset, after the one at offset - 1: the
// LEDs that changed, or one clear pixel when none did.
bool putChange(GifFileType *gif, const Band &band, int offset, int frameTime, std::vector<GifPixelType> &pixels) {
    const Change change = changeBetween(band, offset - 1, offset);
    if (change.first < 0) {
        pixels.assign(1, inkClear);
        return putFrame(gif, {0, 0, 1, 1}, frameTime, true, pixels);
    }
    const Rectangle area = ledArea(change.first, change.last, lowestRow(change.rows), highestRow(change.rows));
    pixels.assign(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height), inkClear);
    for (int i = change.first; i <= change.last; ++i) {
        const std::uint8_t now = bandColumn(band, offset + i);
        const std::uint8_t changed = bandColumn(band, offset - 1 + i) ^ now;
        for (int row = 0; row < pixelRows; ++row)
            if (changed & pixelMask(row)) paintLed(pixels, area, i, row, now & pixelMask(row));
    }
    return putFrame(gif, area, frameTime, true, pixels);
}

// The first frame is the whole picture: the panel and the window's LEDs.
bool putFrames(GifFileType *gif, const Band &band, int frames, int frameTime, const Rectangle &whole) {
    std::vector<GifPixelType> pixels(static_cast<std::size_t>(whole.width) * static_cast<std::size_t>(whole.height), inkPanel);
    for (int i = 0; i < band.window; ++i)
        for (int row = 0; row < pixelRows; ++row) paintLed(pixels, whole, i, row, bandColumn(band, i) & pixelMask(row));
    if (!putFrame(gif, whole, frameTime, false, pixels)) return false;
    for (int offset = 1; offset < frames; ++offset)
        if (!putChange(gif, band, offset, frameTime, pixels)) return false;
    return true;
}

bool putAnimation(GifFileType *gif, const Band &band, int frames, int frameTime) {
    const Rectangle whole{0, 0, 2 * pictureMargin + band.window * ledPitch, 2 * pictureMargin + pixelRows * ledPitch};
    GifColorType colours[inkCount];
    const Colour looks[inkCount] = {panelColour, ledOffColour, ledOnColour, panelColour};
    for (int i = 0; i < inkCount; ++i) colours[i] = {looks[i].r, looks[i].g, looks[i].b};
    ColorMapObject *palette = GifMakeMapObject(inkCount, colours);
    if (!palette) return false;
    EGifSetGifVersion(gif, true);
    const bool described = EGifPutScreenDesc(gif, whole.width, whole.height, 8, inkPanel, palette) == GIF_OK;
    GifFreeMapObject(palette);  // the screen took a copy
    return described && putLoopForEver(gif) && putFrames(gif, band, frames, frameTime, whole);
}

}  // namespace

int gifFrameTime(int speed) { return std::max(shortestFrameTime, (200 + speed) / (2 * speed)); }

int gifFrameCount(const std::uint8_t *image, int section, int window) {
    const int lit = litLength(image, section);
    return lit > 0 ? lit + window + 1 : 1;
}

bool encodeGif(const std::uint8_t *image, int section, const GifOptions &options, std::vector<std::uint8_t> &out) {
    out.clear();
    const Band band{image + sectionLayout[section].address, litLength(image, section), options.window};
    int error = 0;
    GifFileType *gif = EGifOpen(&out, appendBytes, &error);
    if (!gif) return false;
    const bool written =
        putAnimation(gif, band, gifFrameCount(image, section, options.window), gifFrameTime(options.speed));
    // Closing writes the trailer and frees the encoder, also after a failure.
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    return written && closed;
}

}  // namespace vikoran::bild
