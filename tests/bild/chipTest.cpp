// To the chip and back, as a technician works: the programmer's file
// formats written and read (srecord's srec_cat as the independent reader
// and writer), zedrapin --format, the sums of info, and verify on dumps
// with the faults of real chips.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>

#include "tests/bild/bildRun.h"

namespace {

// OracleIsInstalled fails with an install hint when this path is empty.
const std::string srecCat = SREC_CAT;

// The seed is fixed and the output of mt19937 is laid down by the standard, so two calls with the
// same arguments give the same bytes. The last test relies on that when it compares a file with a
// second call. Random content also keeps shifted, swapped or folded copies of the image distinct
// from the image itself.
std::string randomImage(std::size_t size = 8192, unsigned seed = 17) {
    std::mt19937 random(seed);
    std::string image(size, '\0');
    for (char &c : image) c = static_cast<char>(random() & 255);
    return image;
}

// Runs inside the scratch directory, so its arguments can be bare file names. runBild works from
// the project root and needs dir.file for the same files.
ProcessResult runSrecCat(const ScratchDir &dir, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {srecCat};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.workDir = dir.path;
    return runProcess(srecCat, argv, options);
}

// Unlike runZedrapin, which starts in the project root, this resolves bare names in the scratch
// directory, and it takes options in any position.
ProcessResult runZedrapinWith(const ScratchDir &dir, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {ZEDRAPIN};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.workDir = dir.path;
    return runProcess(ZEDRAPIN, argv, options);
}

// srec_cat's reading of a text file as binary, from address 0.
std::string srecCatBinary(const ScratchDir &dir, const std::string &name, const char *format) {
    // Each call writes oracle.bin anew, so the caller gets the bytes as a string before the next
    // conversion replaces them.
    const ProcessResult run = runSrecCat(dir, {name, format, "-o", "oracle.bin", "-binary"});
    EXPECT_EQ(run.status, 0) << run.err;
    return dir.read("oracle.bin");
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(ChipFormats, OracleIsInstalled) {
    ASSERT_FALSE(srecCat.empty()) << "srec_cat (Debian package srecord) is needed: tools/install-deps installs it";
}

// Our files read by srec_cat, srec_cat's files in every record variant read
// by us: always the same 8192 bytes.
TEST(ChipFormats, ConvertRoundTripsWithSrecCat) {
    ScratchDir dir;
    const std::string image = randomImage();
    dir.write("image.rom", image);
    // A null formatOption leaves the choice to the file name: .hex and .ihx must give Intel HEX,
    // .srec and .S19 Motorola records, .copy plain binary. The rows with an option use names that
    // would not lead there by themselves; out.hex with bin has to come out binary although the
    // same name gave Intel HEX in the first row.
    struct Written {
        const char *name, *formatOption, *srecFormat;
    } written[] = {
        {"out.hex", nullptr, "-intel"},      {"out.ihx", nullptr, "-intel"}, {"out.srec", nullptr, "-motorola"},
        {"out.S19", nullptr, "-motorola"},   {"out.bin", "ihex", "-intel"},   {"out.txt", "srec", "-motorola"},
        {"out.copy", nullptr, "-binary"},    {"out.hex", "bin", "-binary"},
    };
    for (const Written &w : written) {
        std::vector<std::string> args = {"convert", dir.file("image.rom"), dir.file(w.name)};
        if (w.formatOption) args.insert(args.end(), {"--format", w.formatOption});
        const ProcessResult run = runBild(args);
        ASSERT_EQ(run.status, 0) << w.name << ": " << run.err;
        // The image is complete, so there is no gap to name and the error stream has to stay
        // empty.
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(srecCatBinary(dir, w.name, w.srecFormat), image) << w.name;
    }
    // The variants stretch the record layout. With 7 bytes a record, 8192 does not divide evenly
    // and the last record holds 2 (1170 * 7 = 8190). 255 is the most an Intel HEX length byte can
    // count. A Motorola count also covers address and checksum, so 250 data bytes with a 3-byte
    // address make 254. Address lengths of 2, 3 and 4 bytes give S1, S2 and S3 records.
    struct Variant {
        const char *name;
        std::vector<std::string> output;
    } variants[] = {
        {"intel.hex", {"-intel"}},
        {"intel7crlf.hex", {"-intel", "-output_block_size=7", "-line-termination=crlf"}},
        {"intel255.hex", {"-intel", "-output_block_size=255"}},
        {"linear.hex", {"-intel", "-address-length=4"}},
        {"s1.srec", {"-motorola"}},
        {"s2.srec", {"-motorola", "-address-length=3", "-output_block_size=250"}},
        {"s3crlf.srec", {"-motorola", "-address-length=4", "-line-termination=crlf"}},
    };
    for (const Variant &v : variants) {
        std::vector<std::string> args = {"image.rom", "-binary", "-o", v.name};
        args.insert(args.end(), v.output.begin(), v.output.end());
        ASSERT_EQ(runSrecCat(dir, args).status, 0) << v.name;
        const ProcessResult run = runBild({"convert", dir.file(v.name), dir.file("back.rom")});
        ASSERT_EQ(run.status, 0) << v.name << ": " << run.err;
        // Reading back must not report gaps either, whatever record size or line ending srec_cat
        // used.
        EXPECT_EQ(run.err, "") << v.name;
        EXPECT_EQ(dir.read("back.rom"), image) << v.name;
    }
}

// A broken file stops every command with its line; nothing is written and
// an old output stays as it was.
TEST(ChipFormats, BrokenFilesEndWithTheirLineAndWriteNothing) {
    ScratchDir dir;
    struct Case {
        const char *name, *text, *message;
    } cases[] = {
        {"sum.hex", ":0100000042BD\n:0100010042BD\n:00000001FF\n", "sum.hex: Zeile 2: falsche Prüfsumme $bd, richtig wäre $bc"},
        {"short.hex", ":0100000042BD\r\n:02000100AA53\r\n", "short.hex: Zeile 2: die Satzlänge $02 passt nicht"},
        {"beyond.hex", ":0100000042BD\n\n:020000040001F9\n:0100000042BD\n", "beyond.hex: Zeile 4: Adresse $10000 liegt hinter dem"},
        {"sum.srec", "S00600004844521B\nS1040000AA50\n", "sum.srec: Zeile 2: falsche Prüfsumme $50, richtig wäre $51"},
        {"junk.srec", "S1040000AA51\nS1040001AAxx\n", "junk.srec: Zeile 2: ein Zeichen, das keine Hexziffer ist"},
        {"beyond.srec", "S1040000AA51\nS20501000042B7\n", "beyond.srec: Zeile 2: Adresse $10000 liegt hinter dem"},
    };
    for (const Case &c : cases) {
        dir.write(c.name, c.text);
        // Written again for each case, so the check after the runs sees whether one of them
        // touched an output that existed before.
        dir.write("old.rom", "old");
        // The four runs cover an existing output, a new output, a command that prints and one that
        // draws. Status 2 and an empty standard output are expected of them all.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{"convert", dir.file(c.name), dir.file("old.rom")},
              {"convert", dir.file(c.name), dir.file("new.rom")},
              {"show", dir.file(c.name)},
              {"png", dir.file(c.name), dir.file("new.png")}}) {
            const ProcessResult run = runBild(args);
            EXPECT_EQ(run.status, 2) << c.name << " " << args[0];
            EXPECT_TRUE(contains(run.err, c.message)) << c.message << " in: " << run.err;
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(dir.read("old.rom"), "old") << c.name;
        EXPECT_FALSE(dir.exists("new.rom")) << c.name;
        EXPECT_FALSE(dir.exists("new.png")) << c.name;
    }
}

// What a file leaves out reads as erased, and the error stream names it.
TEST(ChipFormats, GapsReadAsErasedAndAreNamed) {
    ScratchDir dir;
    const std::string image = randomImage();
    dir.write("image.rom", image);
    // The two -crop ranges have exclusive ends, so $0010 to $0fff and $1800 to $1fef stay in the
    // file and three gaps remain: one at the start, one in the middle and one at the end.
    ASSERT_EQ(runSrecCat(dir, {"image.rom", "-binary", "-crop", "0x10", "0x1000", "0x1800", "0x1ff0", "-o", "part.hex",
                               "-intel"})
                  .status,
              0);
    // A gap is a notice and no error: the status stays 0 although the error stream is not empty.
    const ProcessResult run = runBild({"convert", dir.file("part.hex"), dir.file("back.rom")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "part.hex: nicht in der Datei: $0000-$000f, $1000-$17ff, $1ff0-$1fff; gilt als $ff"))
        << run.err;
    std::string expected = image;
    // These pairs are half-open while the message names the last missing address: 0x0 to 0x10 here
    // is $0000-$000f there.
    for (auto [from, to] : {std::pair{0x0, 0x10}, {0x1000, 0x1800}, {0x1ff0, 0x2000}})
        for (int a = from; a < to; ++a) expected[static_cast<std::size_t>(a)] = '\xff';
    EXPECT_EQ(dir.read("back.rom"), expected);
}

// show and png read a text format as they read the binary image.
TEST(ChipFormats, EveryCommandReadsTheFormats) {
    ScratchDir dir;
    ASSERT_EQ(runZedrapin("examples/demo.zed", dir.file("demo.rom")).status, 0);
    for (const char *name : {"demo.hex", "demo.srec"}) {
        ASSERT_EQ(runBild({"convert", dir.file("demo.rom"), dir.file(name)}).status, 0);
        // The binary image is the reference; the text format has to give the same output for show,
        // png and source.
        const ProcessResult binary = runBild({"show", "--ascii", dir.file("demo.rom")});
        const ProcessResult text = runBild({"show", "--ascii", dir.file(name)});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, binary.out) << name;
        EXPECT_EQ(runBild({"png", dir.file(name), dir.file("text.png")}).status, 0);
        EXPECT_EQ(runBild({"png", dir.file("demo.rom"), dir.file("binary.png")}).status, 0);
        EXPECT_EQ(dir.read("text.png"), dir.read("binary.png")) << name;
        const ProcessResult source = runBild({"source", dir.file(name)});
        EXPECT_EQ(source.status, 0) << source.err;
        const std::string fromBinary = runBild({"source", dir.file("demo.rom")}).out;
        // The comparison starts at the first line break, so the first lines of the two sources may
        // differ.
        EXPECT_EQ(source.out.substr(source.out.find('\n')), fromBinary.substr(fromBinary.find('\n'))) << name;
    }
}

// zedrapin --format writes the same image in the programmer's format, under
// the rules of the binary image.
TEST(ZedrapinFormat, WritesTheImageInEachFormat) {
    ScratchDir dir;
    dir.write("t.zed", "DEFINE 'A'\n###\n# #\n###\n# #\n\n\n\n\n\nTEXT1 \"AA\"\nTEXT2 \"A\"\n");
    ASSERT_EQ(runZedrapinWith(dir, {"t.zed", "plain.rom"}).status, 0);
    const std::string image = dir.read("plain.rom");
    // A hard stop: the image is what the conversions below are compared with, so a wrong size
    // would make them pointless.
    ASSERT_EQ(image.size(), 8192u);
    // A null srecFormat marks the --check run, which reports as usual but must leave no output
    // file. The option is given both as two arguments and joined with an equals sign.
    struct Case {
        std::vector<std::string> options;
        const char *srecFormat;
    } cases[] = {
        {{"--format", "ihex"}, "-intel"},
        {{"--format=srec"}, "-motorola"},
        {{"--utf8", "--format", "srec", "--check"}, nullptr},
        {{"--format", "bin"}, "-binary"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"t.zed", "out.img"});
        const ProcessResult run = runZedrapinWith(dir, args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(contains(run.out, "... Schreibe TEXT1     Max: 4096 Byte")) << run.out;
        if (!c.srecFormat) {
            EXPECT_FALSE(dir.exists("out.img"));
            continue;
        }
        EXPECT_EQ(srecCatBinary(dir, "out.img", c.srecFormat), image) << c.srecFormat;
        // Without this the --check case would find the out.img of the case before it and fail its
        // test that nothing was written.
        std::remove(dir.file("out.img").c_str());
    }
    dir.write("old.hex", "old");
    // The three ways to get the option wrong: an unknown name (hex is none, the format is called
    // ihex), the option as last argument after complete file names, and the option alone.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--format", "hex", "t.zed", "old.hex"},
                                                 {"t.zed", "old.hex", "--format"},
                                                 {"--format"}}) {
        const ProcessResult run = runZedrapinWith(dir, args);
        EXPECT_EQ(run.status, 255);  // an option counts wherever it stands
        EXPECT_TRUE(contains(run.err, "--format braucht bin, ihex oder srec")) << run.err;
        EXPECT_EQ(dir.read("old.hex"), "old");
    }
    dir.write("old.hex", "old");
    // The output is the source itself. The run has to be refused before anything is written, which
    // the later look for TEXT1 in t.zed confirms.
    const ProcessResult self = runZedrapinWith(dir, {"--format", "ihex", "t.zed", "t.zed"});
    EXPECT_EQ(self.status, 255);
    EXPECT_TRUE(contains(self.err, "ist eine Quelldatei dieses Laufs")) << self.err;
    EXPECT_TRUE(contains(dir.read("t.zed"), "TEXT1"));
    // This source defines no glyph for B, so it cannot be compiled, and the output of an earlier
    // run has to survive that.
    dir.write("bad.zed", "TEXT1 \"B\"\n");
    EXPECT_EQ(runZedrapinWith(dir, {"--format", "ihex", "bad.zed", "old.hex"}).status, 255);
    EXPECT_EQ(dir.read("old.hex"), "old");
    EXPECT_TRUE(contains(runZedrapinWith(dir, {"--help"}).out, "--format bin|ihex|srec"));
}

// The sums programmer software shows, of images whose values are known
// from elsewhere (CRC-32 by zlib).
TEST(ChipInfo, SumsOfKnownImages) {
    ScratchDir dir;
    // Two bytes differ from zero, so the sum can be checked by hand: 0x01 + 0x5a = 1 + 90 = 91.
    std::string oneByte(8192, '\0');
    oneByte[0] = '\x01';
    oneByte[0x1234] = '\x5a';
    std::string counting;
    // The bytes 0 to 255 add up to 32640 and occur 32 times: 32640 * 32 = 1044480, which leaves
    // 61440 or $f000 modulo 65536.
    for (int i = 0; i < 8192; ++i) counting += static_cast<char>(i & 255);
    // The sum is cut to 16 bits: 8192 * 255 = 2088960 leaves 57344, and twice as many bytes leave
    // 49152. The blank field holds the value that fills the whole chip, 255 or 0, and is null as
    // soon as bytes differ, as in one.rom.
    struct Case {
        const char *name;
        std::string bytes;
        const char *json, *text;
    } cases[] = {
        {"erased.rom", std::string(8192, '\xff'),
         "{\"size\":8192,\"format\":\"bin\",\"sum16\":57344,\"crc32\":3022599221,\"blank\":255,", "Leer:    ja, alle Bytes $ff"},
        {"dark.rom", std::string(8192, '\0'), "\"sum16\":0,\"crc32\":3639908756,\"blank\":0,", "Summe:   $0000"},
        {"one.rom", oneByte, "\"sum16\":91,\"crc32\":2343765764,\"blank\":null,", "CRC-32:  $8bb30704"},
        {"counting.rom", counting, "\"sum16\":61440,\"crc32\":3060224775,", "Summe:   $f000 (Bytesumme modulo 65536)"},
        {"erased27128.rom", std::string(16384, '\xff'), "{\"size\":16384,\"format\":\"bin\",\"sum16\":49152,",
         "Größe:   16384 Bytes"},
    };
    for (const Case &c : cases) {
        dir.write(c.name, c.bytes);
        const ProcessResult json = runBild({"info", "--json", dir.file(c.name)});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_TRUE(contains(json.out, c.json)) << c.json << " in: " << json.out;
        const ProcessResult text = runBild({"info", dir.file(c.name)});
        EXPECT_TRUE(contains(text.out, c.text)) << c.text << " in: " << text.out;
    }
    ASSERT_EQ(runZedrapin("examples/demo.zed", dir.file("demo.rom")).status, 0);
    ASSERT_EQ(runBild({"convert", dir.file("demo.rom"), dir.file("demo.srec")}).status, 0);
    // The format named is that of the file read, while the section figures come from the decoded
    // image. Their ends are inclusive: TEXT1 spans 4096 bytes, 39 used and 4057 dark, and BLOCK2B
    // spans 4351 - 4224 + 1 = 128 bytes, 4 used and 124 dark.
    const ProcessResult demo = runBild({"info", "--json", dir.file("demo.srec")});
    EXPECT_TRUE(contains(demo.out, "\"format\":\"srec\"")) << demo.out;
    EXPECT_TRUE(contains(demo.out, "{\"name\":\"TEXT1\",\"start\":0,\"end\":4095,\"used\":39,\"dark\":4057}")) << demo.out;
    EXPECT_TRUE(contains(demo.out, "{\"name\":\"BLOCK2B\",\"start\":4224,\"end\":4351,\"used\":4,\"dark\":124}")) << demo.out;
    EXPECT_TRUE(contains(runBild({"info", dir.file("demo.rom")}).out, "BLOCK2A    1000-107f        21     107\n"));
}

namespace {

using Dump = std::string;

// The image read through a chip with that fault.
Dump throughAddressFault(const std::string &image, int line, int value) {
    Dump dump(image.size(), '\0');
    const std::size_t mask = std::size_t{1} << line;
    for (std::size_t i = 0; i < image.size(); ++i) dump[i] = image[value ? i | mask : i & ~mask];
    return dump;
}

// Forces one data bit in every byte and leaves the other seven alone: with bit 3 at 0, 0xff
// becomes 0xf7 while 0xf7 stays as it is.
Dump withBit(const std::string &image, int bit, int value) {
    Dump dump = image;
    for (char &c : dump) c = static_cast<char>(value ? c | (1 << bit) : c & ~(1 << bit));
    return dump;
}

}  // namespace

// Each fault built from a random image is named by its pattern, in the
// report and in the JSON; a larger chip holding the image repeated is equal.
TEST(ChipVerify, RecognisesTheFaultsOfAChip) {
    ScratchDir dir;
    const std::string image = randomImage();
    dir.write("image.rom", image);
    // Filler for the larger chips. Its own seed keeps it from matching the image, so the image can
    // be found in one place only.
    const std::string other = randomImage(8192, 99);
    Dump oneByte = image;
    // Flipping all eight bits makes sure the byte differs, whatever the random image holds there.
    oneByte[0x200] = static_cast<char>(oneByte[0x200] ^ 0xff);
    Dump swapped = image.substr(4096) + image.substr(0, 4096);
    // The larger dumps are built from 8192-byte parts. In other + image the image starts at 8192,
    // so the plain run differs and names that offset, while --offset 0x2000 compares equal. In the
    // moved case 256 filler bytes follow the first part, which puts the image at 8192 + 256 =
    // 8448, or $2100. A positive offset means the image sits higher in the dump than expected, a
    // negative one that its first bytes are missing.
    struct Case {
        std::string name;
        Dump dump;
        // Offsets come in hex, in decimal and joined with an equals sign. A leading zero does not
        // mean octal: 016384 has to be read as 16384.
        std::vector<std::string> options;
        // 0 when the dump holds the image, 1 when it differs. A chip that repeats the image still
        // counts as equal, so a pattern may be reported along with status 0.
        int status;
        // The pattern is looked for in the JSON output, the line in the plain report.
        std::string pattern, line;
    } cases[] = {
        {"equal", image, {}, 0, "\"patterns\":[]", "stimmt mit"},
        {"one byte", oneByte, {}, 1, "\"differences\":1,", "TEXT1 $0200: gelesen"},
        {"erased", Dump(8192, '\xff'), {}, 1, "{\"kind\":\"blank\",\"value\":255}", "Befund: der Chip ist leer (alle Bytes $ff)"},
        {"dark", Dump(8192, '\0'), {}, 1, "{\"kind\":\"blank\",\"value\":0}", "alle Bytes $00"},
        {"D3 low", withBit(image, 3, 0), {}, 1, "{\"kind\":\"stuck-bit\",\"bit\":3,\"value\":0}", "Befund: Datenbit 3 hängt auf 0"},
        {"D7 high", withBit(image, 7, 1), {}, 1, "{\"kind\":\"stuck-bit\",\"bit\":7,\"value\":1}", "Datenbit 7 hängt auf 1"},
        {"halves", swapped, {}, 1, "{\"kind\":\"halves-swapped\"}", "Befund: die Hälften sind vertauscht"},
        {"shifted up", Dump(3, '\xff') + image.substr(0, 8189), {}, 1, "{\"kind\":\"offset\",\"offset\":3}",
         "um 3 Bytes zu höheren Adressen verschoben"},
        {"shifted down", image.substr(256) + Dump(256, '\0'), {}, 1, "{\"kind\":\"offset\",\"offset\":-256}",
         "um 256 Bytes zu niedrigeren Adressen verschoben"},
        {"27128 repeated", image + image, {}, 0, "{\"kind\":\"repeated\",\"count\":2}", "er hält das Bild 2 Mal"},
        {"27512 repeated", image + image + image + image + image + image + image + image, {}, 0,
         "{\"kind\":\"repeated\",\"count\":8}", "stimmt mit"},
        {"27128 upper half", other + image, {}, 1, "{\"kind\":\"offset\",\"offset\":8192}",
         "Befund: größerer Chip (16384 Bytes), das Bild steht ab $2000 (--offset 8192 vergleicht dort)"},
        {"27128 at offset", other + image, {"--offset", "0x2000"}, 0, "\"equal\":true", "verglichen ab $2000"},
        {"27256 at offset", other + other + image + other, {"--offset=16384"}, 0, "\"offset\":16384,", "überein (8192 Bytes)\n"},
        {"27256 at a decimal offset with a leading zero", other + other + image + other, {"--offset", "016384"}, 0,
         "\"offset\":16384,", "stimmt mit"},
        {"27256 at offset, moved", other + Dump(256, '\xff') + image + Dump(8192 * 2 - 256, '\xff'), {"--offset", "0x2000"}, 1,
         "{\"kind\":\"offset\",\"offset\":8448}", "das Bild steht ab $2100 (--offset 8448 vergleicht dort)"},
        {"27128 without its first bytes", image.substr(256) + Dump(8192 + 256, '\xff'), {}, 1,
         "{\"kind\":\"offset\",\"offset\":-256}", "Befund: um 256 Bytes zu niedrigeren Adressen verschoben"},
        {"27128 other at offset", other + image, {"--offset", "0"}, 1, "\"offset\":0,", "weicht von"},
        {"27128 one half differs", image + oneByte, {}, 1, "\"differences\":1,", "TEXT1 $0200 (im Dump $2200)"},
    };
    // Copied into a vector so that the loop can add the address line cases to the table.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // 8192 bytes need 13 address lines, A0 to A12, since 2 to the 13th is 8192. Even lines are
    // stuck at 0 and odd ones at 1, so both values are covered: A0 hangs at 0, A1 at 1.
    for (int line = 0; line < 13; ++line)
        all.push_back({std::string("A") + std::to_string(line), throughAddressFault(image, line, line % 2), {}, 1,
                       std::string("{\"kind\":\"address-line\",\"line\":") + std::to_string(line) + ",\"value\":" + std::to_string(line % 2) + "}",
                       std::string("Befund: Adressleitung A") + std::to_string(line) + " hängt auf " + std::to_string(line % 2)});
    for (const Case &c : all) {
        dir.write("dump.bin", c.dump);
        std::vector<std::string> args = {"verify", dir.file("image.rom"), dir.file("dump.bin")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult text = runBild(args);
        EXPECT_EQ(text.status, c.status) << c.name << ": " << text.err;
        EXPECT_TRUE(contains(text.out, c.line)) << c.name << ": " << c.line << " in:\n" << text.out.substr(0, 600);
        // The second run differs from the first by this option alone, so report and JSON are held
        // to the same status for the same comparison.
        args.push_back("--json");
        const ProcessResult json = runBild(args);
        EXPECT_EQ(json.status, c.status) << c.name;
        EXPECT_TRUE(contains(json.out, c.pattern)) << c.name << ": " << c.pattern << " in: " << json.out.substr(0, 400);
        // The flag has to agree with the exit status, also for the chips that hold the image more
        // than once.
        EXPECT_TRUE(contains(json.out, c.status ? "\"equal\":false" : "\"equal\":true")) << c.name;
    }
    // A 16 KB dump in a text format, as a programmer saves it.
    dir.write("big.bin", other + image);
    // The image is the upper half of this dump, so it compares equal at 8192 and differs without
    // the offset. The text format must not change either result.
    ASSERT_EQ(runSrecCat(dir, {"big.bin", "-binary", "-o", "big.hex", "-intel"}).status, 0);
    EXPECT_EQ(runBild({"verify", "--offset", "8192", dir.file("image.rom"), dir.file("big.hex")}).status, 0);
    EXPECT_EQ(runBild({"verify", dir.file("image.rom"), dir.file("big.hex")}).status, 1);
}

namespace {

// "Hallo" in glyphs of its own, five columns for H, and the second half's
// blocks at spacing 2.
const char hallo[] =
    "DEFINE 'H'\n#####\n#   #\n#   #\n#   #\n#####\n#   #\n#   #\n#   #\n\n"
    "DEFINE 'a'\n###\n\n\n###\n  #\n###\n# #\n###\n\n"
    "DEFINE 'l'\n#\n#\n#\n#\n#\n#\n#\n#\n\n"
    "DEFINE 'o'\n###\n\n\n###\n# #\n# #\n# #\n###\n\n"
    "TEXT1 \"Hallo\"\n"
    "SPACING 2\n"
    "BLOCK2B \"lo\"\n"
    "DEFINE '\"'\n###\n# #\n\n\n\n\n\n\n\n"
    "DEFINE '\\\\'\n##\n#\n #\n\n\n\n\n\n\n"
    "BLOCK2C \"\\\"\\\\\"\n";

}  // namespace

// A changed pixel in a source's text is named by the character, its place
// in the text and the glyph's column.
TEST(ChipVerify, NamesTheCharacterOfAChangedPixel) {
    ScratchDir dir;
    dir.write("hallo.zed", hallo);
    ASSERT_EQ(runZedrapinWith(dir, {"hallo.zed", "hallo.rom"}).status, 0);
    const std::string image = dir.read("hallo.rom");
    // The expected side is the source here and is compiled for the comparison. An unchanged image
    // has to match before single bits are flipped below.
    const ProcessResult same = runBild({"verify", dir.file("hallo.zed"), dir.file("hallo.rom")});
    EXPECT_EQ(same.status, 0) << same.err;
    // The first line of a glyph picture sets its width, and the eight rows after it are bits 0 to
    // 7 from the top. H takes bytes 0 to 4 with a gap at 5, a takes 6 to 8, the two l stand at 10
    // and 12, o starts at 14 (0x0e), and 0x12 is behind the text. In BLOCK2C the quote takes $1100
    // to $1102, spacing 2 takes two bytes, and the backslash starts at $1105.
    struct Case {
        std::uint32_t address;
        // The bit that is flipped. Bit 7 of H's column 5 is its empty bottom row, so 1 is read
        // where 0 is expected.
        int bit;
        const char *line, *json;
    } cases[] = {
        {0x0002, 0, "TEXT1 $0002: 'H' (Zeichen 1 von \"Hallo\"), Spalte 3, Bit 0 gelesen 1, erwartet 0\n",
         "{\"section\":\"TEXT1\",\"start\":2,\"end\":2,\"dumpStart\":2,\"char\":\"H\",\"index\":1,\"column\":3,\"text\":\"Hallo\"}"},
        {0x0004, 7, "TEXT1 $0004: 'H' (Zeichen 1 von \"Hallo\"), Spalte 5, Bit 7 gelesen 1, erwartet 0\n", "\"column\":5,"},
        {0x0006, 4, "TEXT1 $0006: 'a' (Zeichen 2 von \"Hallo\"), Spalte 1, Bit 4 gelesen 0, erwartet 1\n", "\"char\":\"a\",\"index\":2,"},
        {0x0005, 1, "TEXT1 $0005: Abstand hinter 'H' (Zeichen 1 von \"Hallo\"), Bit 1", "\"column\":null"},
        {0x000e, 0, "TEXT1 $000e: 'o' (Zeichen 5 von \"Hallo\"), Spalte 1, Bit 0", "\"index\":5,"},
        {0x0012, 0, "TEXT1 $0012: Auffüllung hinter dem Text, Bit 0", "\"char\":null"},
        {0x1080, 2, "BLOCK2B $1080: 'l' (Zeichen 1 von \"lo\"), Spalte 1, Bit 2 gelesen 0, erwartet 1\n", "\"section\":\"BLOCK2B\""},
        {0x1082, 2, "BLOCK2B $1082: Abstand hinter 'l' (Zeichen 1 von \"lo\")", "\"start\":4226"},
        {0x1001, 0, "BLOCK2A $1001: kein Text, Bit 0", "\"section\":\"BLOCK2A\""},
        {0x1105, 3, "BLOCK2C $1105: '\\' (Zeichen 2 von \"\"\\\"), Spalte 1, Bit 3 gelesen 1",
         "\"char\":\"\\\\\",\"index\":2,\"column\":1,\"text\":\"\\\"\\\\\"}"},
    };
    for (const Case &c : cases) {
        std::string dump = image;
        // Flipping one bit is sure to give a difference, so what is read is the opposite of what
        // is expected without setting either by hand.
        dump[c.address] = static_cast<char>(dump[c.address] ^ (1 << c.bit));
        dir.write("dump.bin", dump);
        const ProcessResult text = runBild({"verify", dir.file("hallo.zed"), dir.file("dump.bin")});
        EXPECT_EQ(text.status, 1) << text.err;
        EXPECT_TRUE(contains(text.out, c.line)) << c.line << " in:\n" << text.out;
        EXPECT_FALSE(contains(text.out, "Befund:")) << "one changed pixel is no fault of the chip:\n" << text.out;
        const ProcessResult json = runBild({"verify", "--json", dir.file("hallo.zed"), dir.file("dump.bin")});
        EXPECT_TRUE(contains(json.out, c.json)) << c.json << " in: " << json.out;
    }
    // Three bytes of one character are one range with the character named.
    std::string dump = image;
    // Columns 2 to 4 of H hold just the crossbar, row 4 or 0x08, so 0xff differs in all three
    // bytes and they form one range. The range is named by its first column, 2.
    for (int a = 1; a <= 3; ++a) dump[static_cast<std::size_t>(a)] = '\xff';
    dir.write("dump.bin", dump);
    const ProcessResult range = runBild({"verify", dir.file("hallo.zed"), dir.file("dump.bin")});
    EXPECT_TRUE(contains(range.out, "ab: 3 Bytes in 1 Bereich\nTEXT1 $0001-$0003 (3 Bytes): 'H' (Zeichen 1 von \"Hallo\"), Spalte 2\n"))
        << range.out;
    // What the report leaves out is counted, one in the singular.
    dump = image;
    // Nine neighbouring bytes make one range, one byte more than the report lists for it.
    for (int a = 0x20; a <= 0x28; ++a) dump[static_cast<std::size_t>(a)] = '\x01';
    // The step of 2 keeps the 64 bytes apart, so they are 64 ranges. With the one above there are
    // 65, and the last is counted instead of shown.
    for (int a = 0x100; a < 0x100 + 2 * 64; a += 2) dump[static_cast<std::size_t>(a)] = '\x01';
    dir.write("dump.bin", dump);
    const ProcessResult many = runBild({"verify", dir.file("hallo.zed"), dir.file("dump.bin")});
    EXPECT_TRUE(contains(many.out, "  ... 1 Byte mehr\n")) << many.out;
    EXPECT_TRUE(contains(many.out, "\n... 1 Bereich mehr (--json nennt alle)\n")) << many.out;
}

// The source is read as zedrapin reads it, --utf8 included, and its errors
// are the compiler's.
TEST(ChipVerify, ReadsTheSourceAsTheCompilerDoes) {
    ScratchDir dir;
    // 0x81 is the code of ü in code page 437. With --utf8 the two bytes of ü become that one code
    // and find the glyph.
    dir.write("gruss.zed", "DEFINE 0x81\n#\n#\n\n\n\n\n\n\n\nTEXT1 \"üü\"\n");
    ASSERT_EQ(runZedrapinWith(dir, {"--utf8", "gruss.zed", "gruss.rom"}).status, 0);
    EXPECT_EQ(runBild({"verify", "--utf8", dir.file("gruss.zed"), dir.file("gruss.rom")}).status, 0);
    // Without --utf8 the source is taken byte by byte. The first byte of ü in UTF-8 is 0xC3 or
    // 195, which is ├ in code page 437 and has no glyph.
    const ProcessResult bytes = runBild({"verify", dir.file("gruss.zed"), dir.file("gruss.rom")});
    EXPECT_EQ(bytes.status, 2);
    EXPECT_TRUE(contains(bytes.err, "Zeichen 195 '├' nicht in Zeichentabelle")) << bytes.err;
    dir.write("bad.zed", "TEXT1 \"a?\"\n");
    const ProcessResult bad = runBild({"verify", dir.file("bad.zed"), dir.file("gruss.rom")});
    // A source that does not compile is a file that cannot be used, not a difference, so the
    // status is 2 and standard output stays empty.
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(contains(bad.err, "bad.zed Ze: 1  Sp: 9 -> String nicht richtig beendet")) << bad.err;
    EXPECT_TRUE(contains(bad.err, "vikoran-bild: " + dir.file("bad.zed") + ": aus der Quelle entsteht kein Bild")) << bad.err;
    EXPECT_EQ(bad.out, "");
    // A source named by a path longer than the compiler keeps finds its
    // INCLUDE beside it all the same.
    const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e') + "/";
    dir.write(deep + "glyph.zed", "DEFINE 0x81\n#\n#\n\n\n\n\n\n\n\n");
    // The escapes name code 0x81 directly, so this needs no --utf8 and still gives the image of
    // gruss.rom. The directory part alone is 122 characters long.
    dir.write(deep + "main.zed", "INCLUDE \"glyph.zed\"\nTEXT1 \"\\x81\\x81\"\n");
    const ProcessResult deepRun = runBild({"verify", dir.file(deep + "main.zed"), dir.file("gruss.rom")});
    EXPECT_EQ(deepRun.status, 0) << deepRun.err;
    // A glyph of its own has its own width: the changed bit is in the second one.
    dir.write("own.zed", "\xEF\xBB\xBF" "DEFINE '\xE2\x82\xAC'\n###\n#\n#\n\n\n\n\n\n\nTEXT1 \"\xE2\x82\xAC\xE2\x82\xAC\"\n");
    // No --utf8 here: the byte order mark at the start of own.zed makes it UTF-8. The euro sign
    // has no code in page 437 and so needs a glyph of its own.
    ASSERT_EQ(runZedrapinWith(dir, {"own.zed", "own.rom"}).status, 0);
    std::string own = dir.read("own.rom");
    // The glyph is three columns wide, so the first takes bytes 0 to 2, byte 3 is the gap, and the
    // second starts at 4. Byte 5 is its column 2, and 0x10 is bit 4, which is dark in the picture.
    own[5] = '\x10';
    dir.write("own.bin", own);
    const ProcessResult ownRun = runBild({"verify", dir.file("own.zed"), dir.file("own.bin")});
    EXPECT_EQ(ownRun.status, 1) << ownRun.err;
    EXPECT_TRUE(contains(ownRun.out, "'\xE2\x82\xAC' (Zeichen 2 von \"\xE2\x82\xAC\xE2\x82\xAC\")")) << ownRun.out;
    EXPECT_TRUE(contains(ownRun.out, "Spalte 2, Bit 4 gelesen 1, erwartet 0")) << ownRun.out;
}

namespace {

// Pixels of the marking colour in a PNG, or -1 when it does not decode.
long markedPixels(const std::string &bytes) {
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return -1;
    // The format has to be chosen before the buffer is sized, because PNG_IMAGE_SIZE works from
    // it. RGB gives three bytes a pixel, which the counting loop steps by.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
    long count = 0;
    // A pixel counts when all three channels match exactly; a blended shade of the marking colour
    // would be missed.
    for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) count += pixels[i] == 255 && pixels[i + 1] == 220 && pixels[i + 2] == 40;
    return count;
}

}  // namespace

// --png draws the dump with the differing columns marked, also in the dark
// end of a section; it never writes over what it compares.
TEST(ChipVerify, PngMarksTheDifferingColumns) {
    ScratchDir dir;
    dir.write("hallo.zed", hallo);
    ASSERT_EQ(runZedrapinWith(dir, {"hallo.zed", "hallo.rom"}).status, 0);
    std::string dump = dir.read("hallo.rom");
    EXPECT_EQ(runBild({"verify", "--png", dir.file("same.png"), dir.file("hallo.zed"), dir.file("hallo.rom")}).status, 0);
    // Exactly 0 and not merely less than one: -1 would mean that the picture did not decode.
    EXPECT_EQ(markedPixels(dir.read("same.png")), 0);
    dump[0x0f00] = '\x01';  // far behind the text
    dir.write("dump.bin", dump);
    EXPECT_EQ(runBild({"verify", "--png", dir.file("one.png"), dir.file("hallo.zed"), dir.file("dump.bin")}).status, 1);
    const long one = markedPixels(dir.read("one.png"));
    EXPECT_GT(one, 0);
    // A larger chip is drawn by its part that differs.
    dir.write("dump16.bin", dir.read("hallo.rom") + dump);
    // The first 8192 bytes equal the image and the second hold the changed byte. The picture has
    // to show the second part and so match one.png byte for byte.
    EXPECT_EQ(runBild({"verify", "--png", dir.file("16.png"), dir.file("hallo.zed"), dir.file("dump16.bin")}).status, 1);
    EXPECT_TRUE(dir.read("16.png") == dir.read("one.png"));
    dump[0x0f01] = '\x01';
    dir.write("dump.bin", dump);
    EXPECT_EQ(runBild({"verify", "--png", dir.file("two.png"), dir.file("hallo.zed"), dir.file("dump.bin")}).status, 1);
    // The second changed byte is the next column, so more pixels must be marked than for one
    // difference.
    EXPECT_GT(markedPixels(dir.read("two.png")), one);
    // The picture is aimed at the source and then at the dump. Both runs have to be refused, with
    // the target's bytes unchanged.
    for (const char *kept : {"hallo.zed", "dump.bin"}) {
        const std::string before = dir.read(kept);
        const ProcessResult run = runBild({"verify", "--png", dir.file(kept), dir.file("hallo.zed"), dir.file("dump.bin")});
        EXPECT_EQ(run.status, 2) << kept;
        EXPECT_TRUE(contains(run.err, "wird nicht überschrieben")) << run.err;
        EXPECT_EQ(dir.read(kept), before);
    }
}

// A file that cannot be read and a wrong command line are status 2 for
// verify, which keeps 1 for "they differ".
TEST(ChipVerify, BadFilesAndCommandLinesAreStatus2) {
    ScratchDir dir;
    dir.write("image.rom", randomImage());
    dir.write("short.rom", std::string(100, '\0'));
    const std::string image = dir.file("image.rom");
    // Some limits are missed by one: 65536 is just past the highest offset, and offset 1 into an
    // 8192-byte dump leaves 8191 bytes where 8192 are needed. An unknown option or a bad offset
    // ahead of the command word still gives status 2, as verify is recognised behind it.
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"verify", image}, "verify braucht das erwartete Bild (oder seine Quelle) und den Dump"},
        {{"verify", image, image, image}, "verify braucht"},
        {{"verify", "--breit", image, image}, "unbekannte Option --breit"},
        {{"--breit", "verify", image, image}, "unbekannte Option --breit"},
        {{"--offset", "zz", "verify", image, image}, "--offset braucht eine Adresse"},
        {{"verify", "--png=", image, image}, "--png braucht einen Namen"},
        {{"verify", image, image, "--offset", "65536"}, "--offset braucht eine Adresse von 0 bis 65535"},
        {{"verify", image, image, "--offset", "1"}, "--offset 1: dahinter stehen keine 8192 Bytes mehr"},
        {{"verify", image, dir.file("fehlt.rom")}, "fehlt.rom: Datei nicht gefunden"},
        {{"verify", dir.file("fehlt.zed"), image}, "fehlt.zed: Datei nicht gefunden"},
        {{"verify", image, dir.file("short.rom")}, "short.rom: ist nur 100 Bytes lang"},
        {{"verify", dir.path + "/", image}, "ist ein Ordner"},
    };
    for (const Case &c : cases) {
        const ProcessResult run = runBild(c.args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_TRUE(contains(run.err, c.message)) << c.message << " in: " << run.err;
        EXPECT_EQ(run.out, "");
    }
    // convert answers a wrong command line with 1, where verify has to use 2; the same holds for
    // the wrong formats below.
    EXPECT_EQ(runBild({"convert", image}).status, 1);
    for (const char *format : {"--format=hex", "--format="}) {
        const ProcessResult wrong = runBild({"convert", image, dir.file("x"), format});
        EXPECT_EQ(wrong.status, 1) << format;
        EXPECT_TRUE(contains(wrong.err, "--format braucht bin, ihex oder srec")) << format << ": " << wrong.err;
    }
    EXPECT_FALSE(dir.exists("x"));
    // The output is the file being read. Another format does not make that acceptable, and the
    // last line checks the file against the same seeded image.
    const ProcessResult self = runBild({"convert", image, image, "--format", "ihex"});
    EXPECT_EQ(self.status, 2);
    EXPECT_TRUE(contains(self.err, "ist das gelesene Bild selbst"));
    EXPECT_EQ(dir.read("image.rom"), randomImage());
}
