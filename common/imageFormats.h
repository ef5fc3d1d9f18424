// The file formats of EPROM programmers: raw binary, Intel HEX and
// Motorola S-record. Reading tells the format by the content, checks every
// record and notes the addresses a file leaves out (they read as 0xff, the
// erased state of an EPROM); writing gives the whole image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vikoran {

enum class ImageFormat { binary, intelHex, sRecord };

// "bin", "ihex", "srec": the names of the --format option.
const char *formatName(ImageFormat format);

// The format of a --format value; false for an unknown name.
bool formatByName(std::string_view name, ImageFormat &format);

// The format a file name asks for by its extension (".hex", ".ihx", ".ihex";
// ".srec", ".s19", ".mot"; any other is binary), in any letter case.
ImageFormat formatByExtension(std::string_view fileName);

// Intel HEX or S-record when the file's first line is such a record,
// binary otherwise.
ImageFormat detectFormat(std::string_view content);

// An address range, both ends included.
struct AddressRange {
    std::uint32_t first, last;
};

// What a text format held: the bytes (0xff where the file gave none), the
// ranges it left out, and on failure the line and the reason.
struct HexRead {
    std::vector<std::uint8_t> bytes;
    std::vector<AddressRange> gaps;
    std::size_t errorLine = 0;
    std::string problem;  // German; empty after success
};

// Reads an Intel HEX or S-record text. Addresses must lie below limit; the
// bytes run from 0 to the smallest of minSize, 2 * minSize, ... up to limit
// that holds the highest address given. False with errorLine and problem
// set on a wrong checksum, a malformed record, an address at or beyond
// limit, or a byte that a record gives otherwise than an earlier one.
bool readHexText(std::string_view content, ImageFormat format, std::size_t minSize, std::size_t limit,
                 HexRead &read);

// The bytes as a file of that format: Intel HEX with 16 data bytes a record
// and an end record, S-record with an S0 header, S1 records and S9; lines
// end in CR LF. At most 65536 bytes.
std::string writeImageFormat(const std::uint8_t *bytes, std::size_t size, ImageFormat format);

// The sum of the bytes modulo 65536, as programmer software shows it, and
// the CRC-32 of zip and PNG.
std::uint16_t byteSum16(const std::uint8_t *bytes, std::size_t size);
std::uint32_t crc32Of(const std::uint8_t *bytes, std::size_t size);

// The ranges a read left out as German text: "$1000-$1fff, $1ff0-$1fff".
std::string rangesText(const std::vector<AddressRange> &ranges);

// "0a3f": four lower-case hex digits at least; hexAddress: "$0a3f".
std::string hexNumber(std::uint32_t value);
std::string hexAddress(std::uint32_t address);

}  // namespace vikoran
