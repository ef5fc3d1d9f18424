/*
 * Loads a sign image or a chip dump from disk into bytes, whether the file is raw binary or a hex
 * text format. Both readers first fetch the content once with its size, device and inode, then let
 * the format choose the path: text goes through the hex parser, binary through a length check. A
 * false return comes with a German message in problem, while a tolerated oddity returns true with
 * a note in warning.
 */
#include "bild/imageInput.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vikoran::bild {

namespace {

std::string openProblem(const std::string &path, int error) {
    if (error == ENOENT) return path + ": Datei nicht gefunden";
    if (error == EACCES) return path + ": kein Leserecht";
    return path + ": kann nicht gelesen werden (" + std::strerror(error) + ")";
}

std::string kindProblem(const std::string &path, mode_t mode) {
    if (S_ISDIR(mode)) return path + ": ist ein Ordner";
    if (S_ISFIFO(mode)) return path + ": ist eine FIFO (benannte Pipe)";
    return path + ": ist keine gewöhnliche Datei";
}

}  // namespace

// An error of 0 after a failed open means that no system call is to blame but the kind of file, so
// the message is then built from the mode.
bool openRegularFile(const std::string &path, InputFile &file, std::string &problem) {
    if (openInputFile(path, file)) return true;
    problem = file.error != 0 ? openProblem(path, file.error) : kindProblem(path, file.mode);
    return false;
}

namespace {

// A text format is at most a few hundred kilobytes; a larger file can only
// be a binary, of which the first bytes count.
constexpr std::size_t textLimit = 4u << 20;

// The file's content, at most textLimit + 1 bytes of it.
struct FileContent {
    // May be shorter than size: a 5 MiB file leaves 4194305 bytes here, while size keeps the full
    // 5242880 for messages.
    std::string bytes;
    std::uint64_t size, device, inode;
};

bool readContent(const std::string &path, FileContent &content, std::string &problem) {
    InputFile file;
    if (!openRegularFile(path, file, problem)) return false;
    // The result is kept until after the close, so that the file is closed on both paths.
    const bool read = readInputWhole(file, textLimit, content.bytes);
    closeInputFile(file);
    if (!read) {
        problem = openProblem(path, file.error);
        return false;
    }
    content.size = file.size;
    content.device = file.device;
    content.inode = file.inode;
    return true;
}

// The one byte read beyond textLimit is what shows here: 4194304 bytes are still examined, 4194305
// count as binary unexamined.
ImageFormat formatOf(const FileContent &content) {
    return content.bytes.size() > textLimit ? ImageFormat::binary : detectFormat(content.bytes);
}

// A text format's bytes, from minSize up to limit; the gaps in a note.
bool readText(const std::string &path, const FileContent &content, ImageFormat format, std::size_t limit,
              std::vector<std::uint8_t> &bytes, std::string &problem, std::string &warning) {
    HexRead read;
    if (!readHexText(content.bytes, format, imageSize, limit, read)) {
        problem = path + ": " + read.problem;
        return false;
    }
    if (!read.gaps.empty())
        warning = path + ": nicht in der Datei: " + rangesText(read.gaps) + "; gilt als $ff (gel\u00f6scht)";
    bytes = std::move(read.bytes);
    return true;
}

// bytes must have room for imageSize bytes. They are filled before the length is judged, so they
// are overwritten even when the result is false. A file of 8000 bytes gives 192 zero bytes at the
// end, and is accepted only with lenient.
bool binaryImage(const std::string &path, const FileContent &content, bool lenient, std::uint8_t *bytes,
                 std::string &problem, std::string &warning) {
    const std::size_t got = content.bytes.size() < imageSize ? content.bytes.size() : imageSize;
    std::memset(bytes, 0, imageSize);
    std::memcpy(bytes, content.bytes.data(), got);
    if (content.bytes.size() == imageSize) return true;
    const bool longer = content.bytes.size() > imageSize;
    const std::string size = longer ? "l\u00e4nger als 8192 Bytes (" + std::to_string(content.size) + ")"
                                    : "nur " + std::to_string(got) + " Bytes lang";
    if (!lenient) {
        problem = path + ": ist " + size + ", ein Bild hat genau 8192 Bytes (--lenient liest es trotzdem)";
        return false;
    }
    warning = path + ": ist " + size + (longer ? "; nur die ersten 8192 Bytes werden gelesen"
                                               : "; der Rest gilt als dunkel");
    return true;
}

// Accepts imageSize and its doublings up to largestChip: 8192, 16384 and so on, but not 12288 or
// 0.
bool chipSize(std::size_t size) {
    for (std::size_t chip = imageSize; chip <= largestChip; chip *= 2)
        if (size == chip) return true;
    return false;
}

}  // namespace

bool readImageFile(const std::string &path, bool lenient, ImageInput &image, std::string &problem,
                   std::string &warning) {
    FileContent content;
    if (!readContent(path, content, problem)) return false;
    image.fileSize = static_cast<std::size_t>(content.size);
    image.device = content.device;
    image.inode = content.inode;
    image.format = formatOf(content);
    if (image.format == ImageFormat::binary) return binaryImage(path, content, lenient, image.bytes, problem, warning);
    std::vector<std::uint8_t> bytes;
    if (!readText(path, content, image.format, imageSize, bytes, problem, warning)) return false;
    // The parser was given imageSize as both minimum and limit, which is what this fixed-length
    // copy relies on.
    std::memcpy(image.bytes, bytes.data(), imageSize);
    return true;
}

bool readDumpFile(const std::string &path, bool lenient, DumpInput &dump, std::string &problem,
                  std::string &warning) {
    FileContent content;
    if (!readContent(path, content, problem)) return false;
    dump.device = content.device;
    dump.inode = content.inode;
    dump.format = formatOf(content);
    if (dump.format != ImageFormat::binary)
        return readText(path, content, dump.format, largestChip, dump.bytes, problem, warning);
    // A binary of a chip's size is kept whole; another length is treated as a single image, cut or
    // padded to imageSize if lenient.
    if (chipSize(content.bytes.size())) {
        dump.bytes.assign(content.bytes.begin(), content.bytes.end());
        return true;
    }
    // The resize has to come first, since binaryImage writes through the bare pointer and cannot
    // grow the vector.
    dump.bytes.resize(imageSize);
    return binaryImage(path, content, lenient, dump.bytes.data(), problem, warning);
}

}  // namespace vikoran::bild
