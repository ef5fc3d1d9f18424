// The programmer formats in process: the records that tools write in all
// their variants, the faults of a broken file with its line, and the sums.
// srecord's tools check the same code as processes (tests/bild/chipTest.cpp).
#include <gtest/gtest.h>

#include "common/imageFormats.h"

using namespace vikoran;

namespace {

// The format comes from the content, as it would for an unknown file, and then steers the parse.
// The image starts at 8192 bytes and may grow up to limit. With the default both are equal, so a
// byte at $2000 is a fault, while a larger limit lets the image grow. Callers take the outcome
// from the fields of the result.
HexRead readText(const std::string &text, std::size_t limit = 8192) {
    HexRead read;
    const ImageFormat format = detectFormat(text);
    // A text taken for binary fails the calling test but does not stop it, so the checks on the
    // result still run.
    EXPECT_NE(format, ImageFormat::binary) << text;
    readHexText(text, format, 8192, limit, read);
    return read;
}

}  // namespace

// Record lengths, address records, start addresses, S1 to S3 with counts
// and every end record, CR LF, lower case: each puts its bytes in place.
TEST(ImageFormats, ReadsTheRecordVariantsOfProgrammerTools) {
    struct Case {
        const char *name, *text;
        std::uint32_t address;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"ihex, one byte", ":0100100042AD\n:00000001FF\n", 0x10, {0x42}},
        {"ihex, CR LF, lower case, start records", ":0400000500000000f7\r\n:03000000aabbcccc\r\n:0400000300000000f9\r\n:00000001ff\r\n",
         0, {0xaa, 0xbb, 0xcc}},
        {"ihex, linear address 0", ":020000040000FA\n:0210FE000102ED\n:00000001FF\n", 0x10fe, {1, 2}},
        {"ihex, segment 0x100", ":020000020100FB\n:02000000FFEE11\n:00000001FF\n", 0x1000, {0xff, 0xee}},
        {"ihex, no end record", ":0100100042AD\n", 0x10, {0x42}},
        {"ihex, a byte given twice alike", ":0400100001020304E2\n:020012000304E5\n", 0x10, {1, 2, 3, 4}},
        {"srec S1 with header, count and S9", "S00600004844521B\nS1051FFE0102DA\nS5030001FB\nS9030000FC\n", 0x1ffe, {1, 2}},
        {"srec S2 and S8", "S2060000200304D2\nS804000000FB\n", 0x20, {3, 4}},
        {"srec S3 and S7, CR LF", "S307000000400506AD\r\nS70500000000FA\r\n", 0x40, {5, 6}},
        {"srec S6 count", "S2060000200304D2\nS604000001FA\n", 0x20, {3, 4}},
    };
    for (const Case &c : cases) {
        const HexRead read = readText(c.text);
        ASSERT_EQ(read.problem, "") << c.name;
        // The size must hold before the loop below indexes the bytes: the S1 case reaches 0x1fff,
        // the last valid index. A failed ASSERT ends the whole test, so later cases do not run.
        ASSERT_EQ(read.bytes.size(), 8192u) << c.name;
        for (std::size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(read.bytes[c.address + i], c.bytes[i]) << c.name;
        // The remainder keeps the index inside the image when the data ends at its top: 0x1ffe
        // plus 2 bytes gives 0x2000, which wraps to 0, an address that case leaves out too.
        EXPECT_EQ(read.bytes[(c.address + c.bytes.size()) % 8192], 0xff) << c.name << ": a byte not given reads erased";
    }
}

// A fault names its line; lines before it and blank lines count.
TEST(ImageFormats, ABrokenRecordNamesItsLine) {
    struct Case {
        const char *text;
        std::size_t line;
        const char *problem;
    } cases[] = {
        {":0100100042AE\n", 1, "falsche Prüfsumme $ae, richtig wäre $ad"},
        {":0100100042AD\n\n:0200100042AD\n", 3, "Satzlänge $02 passt nicht"},
        {":0100100042AD\n:01001X0042AD\n", 2, "keine Hexziffer"},
        {":0100100042A\n", 1, "ungerade Zahl von Hexziffern"},
        {":00000006FA\n", 1, "unbekannter Satztyp 06"},
        {":0100100042AD\nS1051FFE0102DA\n", 2, "kein Intel-HEX-Satz"},
        {":01200000AA35\n", 1, "Adresse $2000 liegt hinter dem Bild ($0000-$1fff)"},
        {":021FFF000102DD\n", 1, "Adresse $2000 liegt hinter dem Bild"},
        {":020000040001F9\n:0100000042BD\n", 2, "Adresse $10000 liegt hinter dem Bild"},
        {"S1051FFE0102DB\n", 1, "falsche Prüfsumme $db, richtig wäre $da"},
        {"S1051FFE0102\n", 1, "Satzlänge passt nicht"},
        {"S4030000FC\n", 1, "unbekannter Satztyp S4"},
        {"S1051FFE0102DA\nS5030002FA\n", 2, "Zählsatz nennt 2 Datensätze, davor stehen 1"},
        {"S1051FFE0102DA\n:0100100042AD\n", 2, "kein S-Record-Satz"},
        {"S1052000AABB75\n", 1, "Adresse $2000 liegt hinter dem Bild"},
        {":0400100001020304E2\n:02001200030ADF\n", 2, "Adresse $0013 steht schon in Zeile 1 mit $04, hier $0a"},
        {"S1051FFE0102DA\n\nS1041FFF03DA\n", 3, "Adresse $1fff steht schon in Zeile 1 mit $02, hier $03"},
    };
    for (const Case &c : cases) {
        const HexRead read = readText(c.text);
        EXPECT_EQ(read.errorLine, c.line) << c.text;
        // The colon sets the faulty line apart from a line the message merely refers to, as in
        // "steht schon in Zeile 1 mit".
        EXPECT_NE(read.problem.find("Zeile " + std::to_string(c.line) + ": "), std::string::npos) << read.problem;
        EXPECT_NE(read.problem.find(c.problem), std::string::npos) << c.problem << " in: " << read.problem;
    }
}

// What a file leaves out is a list of ranges; a dump beyond the image grows
// to the next chip size within the limit.
TEST(ImageFormats, GapsAndChipSizes) {
    // One byte at $0010 and two at $1ffe leave two gaps. The second record fills $1fff, so no
    // third gap follows it.
    HexRead read = readText(":0100100042AD\n:021FFE000102DE\n:00000001FF\n");
    ASSERT_EQ(read.gaps.size(), 2u);
    EXPECT_EQ(rangesText(read.gaps), "$0000-$000f, $0011-$1ffd");
    // The address record sets base 0, and the byte lands at $2000, one past the 8192 bytes. The
    // larger limit allows the step to 16384.
    read = readText(":020000040000FA\n:0120000042" "9D\n", 65536);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.bytes.size(), 16384u);
    EXPECT_EQ(read.bytes[0x2000], 0x42);
    // Gaps are counted over the grown image, so the last one runs to $3fff.
    EXPECT_EQ(rangesText(read.gaps), "$0000-$1fff, $2001-$3fff");
}

TEST(ImageFormats, ContentDecidesTheFormat) {
    // A colon and one digit at the start are not enough: the zero bytes after them make this
    // binary.
    std::string binary(8192, '\0');
    binary[0] = ':';
    binary[1] = '1';
    EXPECT_EQ(detectFormat(binary), ImageFormat::binary);
    // Blank space and line ends before the first record are skipped.
    EXPECT_EQ(detectFormat("\r\n  :00000001FF\r\n"), ImageFormat::intelHex);
    EXPECT_EQ(detectFormat("S9030000FC"), ImageFormat::sRecord);
    EXPECT_EQ(detectFormat("Sx"), ImageFormat::binary);
    EXPECT_EQ(formatByExtension("a.HEX"), ImageFormat::intelHex);
    EXPECT_EQ(formatByExtension("a.ihx"), ImageFormat::intelHex);
    EXPECT_EQ(formatByExtension("a.s19"), ImageFormat::sRecord);
    EXPECT_EQ(formatByExtension("a.Mot"), ImageFormat::sRecord);
    // Without a dot, "hex" is a name and not an extension.
    EXPECT_EQ(formatByExtension("hex"), ImageFormat::binary);
    EXPECT_EQ(formatByExtension("a.rom"), ImageFormat::binary);
}

// The written forms read back to the same bytes, with the records the
// formats' users expect.
TEST(ImageFormats, WrittenFormsReadBack) {
    std::vector<std::uint8_t> image(8192);
    // Each page of 256 bytes holds every value once, as 7 is odd, and i / 256 shifts each page by
    // one: byte 0 is 0, byte 256 is 1. Data put in the wrong page therefore shows up in the
    // comparison.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    for (ImageFormat format : {ImageFormat::intelHex, ImageFormat::sRecord}) {
        const std::string text = writeImageFormat(image.data(), image.size(), format);
        const HexRead read = readText(text);
        EXPECT_EQ(read.problem, "");
        EXPECT_EQ(read.bytes, image);
        // The pattern contains 0xff as well, so no gaps means that bytes equal to the erased value
        // are written out too.
        EXPECT_TRUE(read.gaps.empty());
    }
    // Sixteen bytes fill one record: length 10, address 0000, type 00. Length and data add up to
    // $358, and the two's complement of $58 is the checksum A8.
    const std::string hex = writeImageFormat(image.data(), 16, ImageFormat::intelHex);
    EXPECT_EQ(hex, ":1000000000070E151C232A31383F464D545B6269A8\r\n:00000001FF\r\n");
    // An S-record length counts address, data and checksum: 2 + 1 + 1 = 04 for the single byte.
    // The checksum is the one's complement, so 04 gives FB.
    const std::string srec = writeImageFormat(image.data(), 1, ImageFormat::sRecord);
    EXPECT_EQ(srec, "S00A000056494B4F52414EDB\r\nS104000000FB\r\nS9030000FC\r\n");
}

// The check value of CRC-32 and the sum of an erased 2764.
TEST(ImageFormats, SumsOfKnownBytes) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32Of(reinterpret_cast<const std::uint8_t *>(check.data()), check.size()), 0xcbf43926u);
    const std::vector<std::uint8_t> erased(8192, 0xff);
    // The sum is kept modulo 65536: 8192 * 255 is 2088960, which leaves 57344, or $e000.
    EXPECT_EQ(byteSum16(erased.data(), erased.size()), 8192 * 255 % 65536);
    EXPECT_EQ(crc32Of(erased.data(), erased.size()), 0xb4293435u);
}
