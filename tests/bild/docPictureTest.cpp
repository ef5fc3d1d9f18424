// The README's picture of the bundled font is the font as it is drawn now:
// examples/codepage.zed compiled and drawn again gives the same pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/bild/bildRun.h"

namespace {

// Compiles the example, draws its ROM at width 256 and compares the pixels with the committed
// picture. Both PNG files pass through pngPixels, where libpng converts them to RGB, so another
// compression or colour type of the same picture makes no difference. A failed read gives an empty
// vector, so the new picture must not be empty before the two are compared.
std::vector<unsigned char> pngPixels(const std::string &bytes, unsigned &width) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned char> pixels;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return pixels;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    width = image.width;
    return pixels;
}

TEST(DocPicture, TheReadmeShowsTheBundledFontAsDrawn) {
    ScratchDir dir;
    ASSERT_EQ(runZedrapin("examples/codepage.zed", dir.file("codepage.rom")).status, 0);
    const ProcessResult drawn =
        runBild({"png", dir.file("codepage.rom"), dir.file("codepage.png"), "--width", "256"});
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    std::ifstream in(projectRoot + "/docs/codepage.png", std::ios::binary);
    std::ostringstream committed;
    committed << in.rdbuf();
    unsigned widthNow = 0, widthCommitted = 0;
    const std::vector<unsigned char> now = pngPixels(dir.read("codepage.png"), widthNow);
    ASSERT_FALSE(now.empty());
    EXPECT_TRUE(pngPixels(committed.str(), widthCommitted) == now)
        << "docs/codepage.png is out of date: vikoran-bild png CODEPAGE.ROM docs/codepage.png --width 256";
    // The pixel vectors carry no shape: 256x8 and 128x16 pixels both take 6144 bytes, so the
    // widths are compared too.
    EXPECT_EQ(widthCommitted, widthNow);
}

}  // namespace
