/*
 * Converts an image between raw bytes, Intel HEX and S-record text, tells which of them a content
 * is, and computes its check sums. A read goes line by line: readHexText trims a line and hands it
 * to intelRecord or motorolaRecord, which decode the hex pairs, check length and checksum and pass
 * the data to storeData. They share one Reader, which holds the line number, the bytes and the
 * line that gave each byte; the first failure puts its line and reason into the HexRead and ends
 * the read. Sizing and gaps come last, since records may arrive in any address order. Writing
 * builds each text record through addRecord, so both formats share one checksum path.
 */
#include "common/imageFormats.h"

#include <array>

namespace vikoran {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";
constexpr std::size_t bytesPerRecord = 16;
constexpr char lineEnd[] = "\r\n";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True for an empty text as well, so a lone ":" passes here and is refused by intelRecord's length
// check.
bool allHex(std::string_view text) {
    for (char c : text)
        if (hexValue(c) < 0) return false;
    return true;
}

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the name is folded to lower case, so ending must already be lower case to match.
bool endsWith(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (lowerCase(name[name.size() - ending.size() + i]) != ending[i]) return false;
    return true;
}

// Text of a text format: printable ASCII, tabs, line ends, and the DOS end
// of file mark that old programmer software appends.
bool textByte(unsigned char c) { return (c >= 32 && c < 127) || c == '\t' || c == '\r' || c == '\n' || c == 26; }

// The end of file mark 26 counts as blank, so a last line that holds nothing else is trimmed away
// and skipped.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 26; }

// Uses the low eight bits only, which lets addRecord pass an address unmasked: 0x1234 gives "12"
// from address >> 8 and "34" from address.
void addHexByte(std::string &text, unsigned value) {
    text += hexDigits[(value >> 4) & 15];
    text += hexDigits[value & 15];
}

// Two lower-case digits, as the messages write numbers.
std::string twoDigits(unsigned value) {
    static constexpr char lower[] = "0123456789abcdef";
    return {lower[(value >> 4) & 15], lower[value & 15]};
}

// One record with a 16-bit address: Intel HEX ":LLAAAATT..." or
// S-record "Sn" with its count of the bytes that follow.
void addRecord(std::string &text, ImageFormat format, unsigned type, unsigned address, const std::uint8_t *data,
               std::size_t count) {
    const bool intel = format == ImageFormat::intelHex;
    // An S-record's length also counts its two address bytes and the checksum: 16 data bytes give
    // 0x13 there, but 0x10 in Intel HEX.
    const unsigned length = static_cast<unsigned>(intel ? count : count + 3);
    // The type byte is part of the Intel sum; the S-record's type digit is not summed.
    unsigned sum = length + ((address >> 8) & 255) + (address & 255) + (intel ? type : 0);
    text += intel ? ":" : "S";
    if (!intel) text += static_cast<char>('0' + type);
    addHexByte(text, length);
    addHexByte(text, address >> 8);
    addHexByte(text, address);
    if (intel) addHexByte(text, type);
    for (std::size_t i = 0; i < count; ++i) {
        addHexByte(text, data[i]);
        sum += data[i];
    }
    // Intel HEX takes the two's complement, S-record the one's complement. The end records show
    // both: a sum of 1 gives FF in ":00000001FF", a sum of 3 gives FC in "S9030000FC". The outer
    // mask turns 256 into 0 when the low byte of the sum is zero.
    addHexByte(text, intel ? (256 - (sum & 255)) & 255 : ~sum & 255);
    text += lineEnd;
}

// State of one read: what the records gave so far.
struct Reader {
    HexRead &read;
    std::size_t limit;
    std::vector<std::size_t> givenIn;  // the line that gave each byte, 0 for none
    // Raised before a line is parsed, so lines count from 1 and 0 stays free to mean "not given"
    // in givenIn.
    std::size_t line = 0;
    // The highest address stored so far; -1 while no record has given data, which leaves the image
    // at its smallest size.
    long highest = -1;
};

bool fail(Reader &r, const std::string &why) {
    r.read.errorLine = r.line;
    r.read.problem = "Zeile " + std::to_string(r.line) + ": " + why;
    return false;
}

// The same for a record reader, which gives -1 for a failure.
int failed(Reader &r, const std::string &why) {
    fail(r, why);
    return -1;
}

// A record's bytes, decoded from the hex pairs after its lead characters.
bool decodePairs(Reader &r, std::string_view digits, std::vector<std::uint8_t> &bytes) {
    // Must come before the loop, which uses hexValue without looking for its -1; the even count
    // checked next keeps digits[i + 1] inside the text.
    if (!allHex(digits)) return fail(r, "ein Zeichen, das keine Hexziffer ist");
    if (digits.size() % 2 != 0) return fail(r, "eine ungerade Zahl von Hexziffern");
    bytes.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(hexValue(digits[i]) * 16 + hexValue(digits[i + 1])));
    return true;
}

// Checks the whole run first and stores it afterwards, so a refused run leaves no byte behind. An
// empty run is accepted at any address, and returning early keeps address + count - 1 from
// wrapping at address 0.
bool storeData(Reader &r, std::uint64_t address, const std::uint8_t *data, std::size_t count) {
    if (count == 0) return true;
    if (address + count > r.limit) {
        // Names the first address outside the image, not the start of the record: with a limit of
        // 0x2000, 16 bytes at 0x1ff8 are reported as $2000.
        const std::uint64_t beyond = address >= r.limit ? address : r.limit;
        return fail(r, "Adresse " + hexAddress(static_cast<std::uint32_t>(beyond)) + " liegt hinter dem Bild ($0000-" +
                           hexAddress(static_cast<std::uint32_t>(r.limit - 1)) + ")");
    }
    // A byte given again must say the same: which one would the chip get?
    for (std::size_t i = 0; i < count; ++i) {
        // The line number decides whether a byte was given; its value cannot, because a byte not
        // given and a given 0xff look the same.
        const std::size_t before = r.givenIn[address + i];
        if (before && r.read.bytes[address + i] != data[i])
            return fail(r, "Adresse " + hexAddress(static_cast<std::uint32_t>(address + i)) + " steht schon in Zeile " +
                               std::to_string(before) + " mit $" + twoDigits(r.read.bytes[address + i]) + ", hier $" +
                               twoDigits(data[i]));
    }
    for (std::size_t i = 0; i < count; ++i) {
        r.read.bytes[address + i] = data[i];
        r.givenIn[address + i] = r.line;
    }
    const long last = static_cast<long>(address + count - 1);
    if (last > r.highest) r.highest = last;
    return true;
}

std::uint32_t bigEndian(const std::uint8_t *bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// Intel HEX: ":LLAAAATT", LL data bytes, and a checksum that makes the sum
// of all bytes zero.
struct IntelState {
    std::uint64_t base = 0;
    bool segmented = false;  // type 02: offsets wrap within the 64 KB segment
};

// Gives 1 for a record, 0 for the end record, -1 on a failure.
int intelRecord(Reader &r, std::string_view text, IntelState &state) {
    std::vector<std::uint8_t> b;
    if (text[0] != ':') return failed(r, "kein Intel-HEX-Satz (beginnt nicht mit \":\")");
    if (!decodePairs(r, text.substr(1), b)) return -1;
    // Five bytes are the least a record has: length, two of address, type and checksum. This check
    // comes first because the next one reads b[0].
    if (b.size() < 5) return failed(r, "Satz zu kurz");
    if (b.size() != 5u + b[0])
        return failed(r, "die Satzl\u00e4nge $" + twoDigits(b[0]) + " passt nicht zu den " + std::to_string(b.size() - 5) +
                           " Datenbytes des Satzes");
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < b.size(); ++i) sum += b[i];
    const unsigned wanted = (256 - (sum & 255)) & 255;
    if (b.back() != wanted)
        return failed(r, "falsche Pr\u00fcfsumme $" + twoDigits(b.back()) + ", richtig w\u00e4re $" + twoDigits(wanted));
    const std::uint32_t offset = bigEndian(&b[1], 2);
    const std::uint8_t *data = &b[4];
    const std::size_t count = b[0];
    switch (b[3]) {
    case 0x00:
        // Without a segment the offset is not wrapped, so a record may run on past a 64 KB
        // boundary.
        if (!state.segmented) return storeData(r, state.base + offset, data, count) ? 1 : -1;
        // Stored byte by byte because the run may split: four bytes at offset 0xfffe go to 0xfffe,
        // 0xffff, 0x0000 and 0x0001 of the same segment.
        for (std::size_t i = 0; i < count; ++i)
            if (!storeData(r, state.base + ((offset + i) & 0xffff), data + i, 1)) return -1;
        return 1;
    case 0x01: return 0;
    case 0x02:
    case 0x04:
        if (count != 2) return failed(r, "ein Adresssatz (Typ " + twoDigits(b[3]) + ") braucht 2 Datenbytes");
        state.segmented = b[3] == 0x02;
        // The new base replaces the old one and holds until the next such record. Type 02 counts
        // in 16-byte steps, type 04 in 64 KB steps: 0x1000 in the first and 0x0001 in the second
        // both give 0x10000.
        state.base = state.segmented ? std::uint64_t{bigEndian(data, 2)} << 4 : std::uint64_t{bigEndian(data, 2)} << 16;
        return 1;
    case 0x03:
    case 0x05: return 1;  // a start address, of no meaning for an EPROM
    default: return failed(r, "unbekannter Satztyp " + twoDigits(b[3]));
    }
}

// S-record: "Sn", a count of the bytes that follow, the address, the data
// and a checksum that makes the sum of all bytes 0xff.
struct MotorolaState {
    std::size_t dataRecords = 0;
};

// Gives the same results as intelRecord: 1 to go on, 0 for an end record, -1 on a failure.
int motorolaRecord(Reader &r, std::string_view text, MotorolaState &state) {
    std::vector<std::uint8_t> b;
    if (text.size() < 2 || text[0] != 'S' || text[1] < '0' || text[1] > '9')
        return failed(r, "kein S-Record-Satz (beginnt nicht mit S0 bis S9)");
    const int type = text[1] - '0';
    if (type == 4) return failed(r, "unbekannter Satztyp S4");
    if (!decodePairs(r, text.substr(2), b)) return -1;
    // Address bytes by record type; the 0 belongs to S4, which is refused above.
    static constexpr std::size_t addressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};
    const std::size_t addressLength = addressBytes[type];
    if (b.empty() || b.size() != 1u + b[0])
        return failed(r, "die Satzl\u00e4nge passt nicht zu den Bytes des Satzes");
    // The count must cover the address and the checksum, or the data count below would wrap: an S1
    // record with a count of 2 has three bytes in b, and 3 - 2 - 2 is below zero.
    if (b[0] < addressLength + 1) return failed(r, "Satz zu kurz f\u00fcr seine Adresse");
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < b.size(); ++i) sum += b[i];
    const unsigned wanted = ~sum & 255;
    if (b.back() != wanted)
        return failed(r, "falsche Pr\u00fcfsumme $" + twoDigits(b.back()) + ", richtig w\u00e4re $" + twoDigits(wanted));
    const std::uint32_t address = bigEndian(&b[1], addressLength);
    const std::size_t count = b.size() - 2 - addressLength;
    if (type >= 1 && type <= 3) {
        ++state.dataRecords;
        return storeData(r, address, &b[1 + addressLength], count) ? 1 : -1;
    }
    // The count is masked to the width of the record's field, 16 bits for S5 and 24 for S6, so
    // after 65537 data records an S5 must say 1.
    if ((type == 5 || type == 6) && address != (state.dataRecords & (type == 5 ? 0xffffu : 0xffffffu)))
        return failed(r, "der Z\u00e4hlsatz nennt " + std::to_string(address) + " Datens\u00e4tze, davor stehen " +
                           std::to_string(state.dataRecords));
    // S7 to S9 end the read; S0, whose data is not used, and the count records let it go on.
    return type >= 7 ? 0 : 1;
}

// Grows the last range while the missing addresses follow each other: givenIn of 3, 0, 0, 4, 0
// gives the ranges 1-2 and 4-4.
std::vector<AddressRange> missingRanges(const std::vector<std::size_t> &givenIn) {
    std::vector<AddressRange> gaps;
    for (std::size_t i = 0; i < givenIn.size(); ++i) {
        if (givenIn[i]) continue;
        if (!gaps.empty() && gaps.back().last + 1 == i) gaps.back().last = static_cast<std::uint32_t>(i);
        else gaps.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
    }
    return gaps;
}

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
    return line;
}

// Each entry is the CRC step for one byte value, worked out bit by bit from the lowest bit. For
// 128, seven shifts leave 1 and the eighth gives 0xedb88320.
constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

}  // namespace

const char *formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::intelHex: return "ihex";
    case ImageFormat::sRecord: return "srec";
    case ImageFormat::binary: break;
    }
    return "bin";
}

// Leaves format untouched when the name is unknown.
bool formatByName(std::string_view name, ImageFormat &format) {
    for (ImageFormat known : {ImageFormat::binary, ImageFormat::intelHex, ImageFormat::sRecord})
        if (name == formatName(known)) {
            format = known;
            return true;
        }
    return false;
}

ImageFormat formatByExtension(std::string_view fileName) {
    for (const char *ending : {".hex", ".ihx", ".ihex"})
        if (endsWith(fileName, ending)) return ImageFormat::intelHex;
    for (const char *ending : {".srec", ".s19", ".mot"})
        if (endsWith(fileName, ending)) return ImageFormat::sRecord;
    return ImageFormat::binary;
}

ImageFormat detectFormat(std::string_view content) {
    // A single byte outside the text set, anywhere in the content, settles it as binary.
    for (char c : content)
        if (!textByte(static_cast<unsigned char>(c))) return ImageFormat::binary;
    std::size_t start = 0;
    while (start < content.size() && isBlank(content[start])) ++start;
    // The tests below read two characters. They look no further, so a damaged record is still
    // taken for its format and readHexText can name the bad line.
    if (content.size() - start < 2) return ImageFormat::binary;
    if (content[start] == ':' && hexValue(content[start + 1]) >= 0) return ImageFormat::intelHex;
    if (content[start] == 'S' && content[start + 1] >= '0' && content[start + 1] <= '9') return ImageFormat::sRecord;
    return ImageFormat::binary;
}

bool readHexText(std::string_view content, ImageFormat format, std::size_t minSize, std::size_t limit,
                 HexRead &read) {
    read = HexRead{};
    // Works on the full limit, so that storeData can write at any allowed address; the size is cut
    // at the end.
    read.bytes.assign(limit, 0xff);
    Reader r{read, limit, std::vector<std::size_t>(limit, 0)};
    IntelState intel;
    MotorolaState motorola;
    bool ended = false;
    std::size_t at = 0;
    while (at < content.size() && !ended) {
        std::size_t end = content.find('\n', at);
        if (end == std::string_view::npos) end = content.size();
        const std::string_view line = trimmed(content.substr(at, end - at));
        at = end + 1;
        // Blank lines are counted too, so the number in a message is the line's place in the file.
        ++r.line;
        if (line.empty()) continue;
        // Any format but intelHex goes to the S-record reader; binary is not told apart here.
        const int result = format == ImageFormat::intelHex ? intelRecord(r, line, intel) : motorolaRecord(r, line, motorola);
        if (result < 0) return false;
        ended = result == 0;
    }
    // An end record is not required: srecord's tools write S-records
    // without one, and a file cut short shows as a gap.
    std::size_t size = minSize;
    while (size < limit && static_cast<long>(size) <= r.highest) size *= 2;
    // Doubling can pass the limit: with minSize 4096, limit 10000 and highest address 9000, size
    // goes 4096, 8192, 16384 and is cut to 10000. No given byte is lost, since storeData keeps
    // addresses below the limit.
    if (size > limit) size = limit;
    read.bytes.resize(size);
    // Cut to the same size as the bytes, so the gaps lie within the image returned and not in the
    // space up to limit.
    r.givenIn.resize(size);
    read.gaps = missingRanges(r.givenIn);
    return true;
}

std::string writeImageFormat(const std::uint8_t *bytes, std::size_t size, ImageFormat format) {
    if (format == ImageFormat::binary) return std::string(reinterpret_cast<const char *>(bytes), size);
    const bool intel = format == ImageFormat::intelHex;
    std::string text;
    static constexpr std::uint8_t header[] = {'V', 'I', 'K', 'O', 'R', 'A', 'N'};
    if (!intel) addRecord(text, format, 0, 0, header, sizeof header);
    for (std::size_t at = 0; at < size; at += bytesPerRecord) {
        // The last record is shorter when size is no multiple of 16: 40 bytes give records of 16,
        // 16 and 8.
        const std::size_t count = size - at < bytesPerRecord ? size - at : bytesPerRecord;
        addRecord(text, format, intel ? 0 : 1, static_cast<unsigned>(at), bytes + at, count);
    }
    addRecord(text, format, intel ? 1 : 9, 0, nullptr, 0);
    return text;
}

// Should the 32-bit sum overflow, its low 16 bits stay right, as 65536 divides 2^32. 258 bytes of
// 0xff sum to 65790 and give 254.
std::uint16_t byteSum16(const std::uint8_t *bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) sum += bytes[i];
    return static_cast<std::uint16_t>(sum);
}

// The register starts with all bits set and is inverted at the end, so no bytes at all give 0.
std::uint32_t crc32Of(const std::uint8_t *bytes, std::size_t size) {
    static constexpr std::array<std::uint32_t, 256> table = crcTable();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ bytes[i]) & 255] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

std::string hexNumber(std::uint32_t value) {
    static constexpr char lower[] = "0123456789abcdef";
    std::string digits;
    // Runs at least once, so 0 yields a digit and becomes "0000"; values above 0xffff keep all
    // their digits, as in "12345".
    do {
        digits.insert(digits.begin(), lower[value & 15]);
        value >>= 4;
    } while (value);
    while (digits.size() < 4) digits.insert(digits.begin(), '0');
    return digits;
}

std::string hexAddress(std::uint32_t address) {
    std::string text = "$";
    text += hexNumber(address);
    return text;
}

// A range of one address is written without a dash: 0x10-0x10 and 0x20-0x2f give "$0010,
// $0020-$002f". No ranges give an empty text.
std::string rangesText(const std::vector<AddressRange> &ranges) {
    std::string text;
    for (const AddressRange &range : ranges) {
        if (!text.empty()) text += ", ";
        text += hexAddress(range.first);
        if (range.last != range.first) {
            text += '-';
            text += hexAddress(range.last);
        }
    }
    return text;
}

}  // namespace vikoran
