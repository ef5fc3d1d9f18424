// The PNG picture: it decodes, has the size of its layout, and shows a lit
// pixel where it is.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "bild/picture.h"
#include "common/sections.h"

using namespace vikoran;
using namespace vikoran::bild;

namespace {

struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Decodes in libpng's two steps, header first and pixels second. A bad header returns early with
// ok false and a size of 0 by 0; bad pixel data also gives ok false, but with the header's size
// filled in.
Decoded decode(const std::vector<std::uint8_t> &bytes) {
    Decoded out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE depends on the format, so the format has to be set before this.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

int redPixels(const Decoded &d) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < d.rgb.size(); i += 3) count += d.rgb[i] > 200 && d.rgb[i + 1] < 100;
    return count;
}

TEST(Picture, DecodesWithTheSizeOfItsBands) {
    std::uint8_t image[imageSize] = {};
    image[0x0100] = 0x01;  // one pixel in BLOCK1C
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(encodePng(drawPicture(image, {sectionIndex("BLOCK1C")}, 1024), png));
    const Decoded d = decode(png);
    ASSERT_TRUE(d.ok);
    EXPECT_GT(d.width, 0);
    EXPECT_EQ(redPixels(d), 12);  // one round LED
    std::memset(image, 0xFF, imageSize);
    ASSERT_TRUE(encodePng(drawPicture(image, {sectionText1}, 1024), png));
    const Decoded full = decode(png);
    ASSERT_TRUE(full.ok);
    // TEXT1 has 4096 columns, so 1024 to a band makes four full bands, and the picture is as wide
    // as one of them.
    EXPECT_EQ(full.width, 2 * pictureMargin + 1024 * ledPitch);
    // Each column has eight LEDs of 12 red pixels: 4096 * 8 * 12 = 393216.
    EXPECT_EQ(redPixels(full), 4096 * 8 * 12);
    ASSERT_TRUE(encodePng(drawPicture(image, {sectionText1}, 512), png));
    EXPECT_GT(decode(png).height, full.height);  // eight bands in place of four
}

// The top left corner of the lit LEDs' pixels.
std::pair<int, int> litCorner(const Decoded &d) {
    // Starting at the far edges lets the first lit pixel win; with none lit the result is {width,
    // height}, a point outside the picture.
    int minX = d.width, minY = d.height;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // decode passes a row stride of 0, which packs the rows without gaps, so pixel (x, y)
            // starts at byte (y * width + x) * 3.
            const std::uint8_t *p = &d.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width) + static_cast<std::size_t>(x)) * 3];
            if (p[0] > 200 && p[1] < 100) minX = std::min(minX, x), minY = std::min(minY, y);
        }
    return {minX, minY};
}

TEST(Picture, TheLitLedIsWhereItsColumnAndRowAre) {
    std::uint8_t image[imageSize] = {};
    std::vector<std::uint8_t> png;
    image[0x0005] = pixelMask(0);
    ASSERT_TRUE(encodePng(drawPicture(image, {sectionIndex("BLOCK1A")}, 64), png));
    const auto top = litCorner(decode(png));
    EXPECT_EQ(top.first, pictureMargin + 5 * ledPitch);
    image[0x0005] = pixelMask(3);
    ASSERT_TRUE(encodePng(drawPicture(image, {sectionIndex("BLOCK1A")}, 64), png));
    const auto lower = litCorner(decode(png));
    EXPECT_EQ(lower.first, top.first);
    // Only the distance between the two rows is checked, so the test need not know how much space
    // lies above the band.
    EXPECT_EQ(lower.second, top.second + 3 * ledPitch);
}

}  // namespace
