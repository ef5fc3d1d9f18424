// Reading and writing an image file (and any other file a program reads
// whole: a font, a source). Only a regular file is read, and looking at
// one never makes a program wait or disturbs what it is: a folder, a FIFO
// or a device is refused without being opened. A file is written in one
// call through fileReplace.h, so that it is replaced only when the new
// contents are complete, and a signal that ends the program meanwhile
// leaves no new file behind. Each program words the reasons itself.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vikoran {

// A file opened for reading, or why it was not.
struct InputFile {
    int fd = -1;              // -1: not open
    int error = 0;            // errno of the failed look, open or read; 0: none
    mode_t mode = 0;          // what the file is, as far as it was looked at; 0: not known
    std::uint64_t device = 0, inode = 0, size = 0;  // of the opened file
};

// Opens path for reading when it is a regular file. False with file.error
// set when it cannot be looked at or opened (EACCES also for a folder, a
// FIFO or a device that may not be read), or with error 0 and file.mode
// telling what it is when it is no regular file.
bool openInputFile(const std::string &path, InputFile &file);

// Reads from the start until capacity bytes are in or the file ends;
// count is the number read. False with errno (and file.error) when a read
// fails, count then the bytes read before.
bool readInputStart(InputFile &file, std::uint8_t *bytes, std::size_t capacity, std::size_t &count);

// Reads the whole file, or stops once more than limit bytes are in (the
// caller tells such a file by its length). False with errno (and
// file.error) when a read fails.
bool readInputWhole(InputFile &file, std::size_t limit, std::string &bytes);

// False with errno when the close reports an error.
bool closeInputFile(InputFile &file);

// What a write may put its contents in besides a file not there yet.
enum class WriteOver {
    anything,     // a regular file, or a device, FIFO, socket or terminal written directly
    regularFile,  // a regular file; anything else is refused (EISDIR, EINVAL)
    nothing,      // no existing file (EEXIST)
};

struct OutputRules {
    WriteOver over = WriteOver::anything;
    bool keepsInput = false;  // the file of inputDevice and inputInode is never written over
    std::uint64_t inputDevice = 0, inputInode = 0;
    void (*ready)() = nullptr;  // called once the file is ready to take the contents
};

// How a write ended; after any but written the old file is as it was, and
// errno tells why.
enum class OutputEnd {
    written,
    notBegun,     // the file could not be looked at, was refused or could not be made ready
    isInput,      // the file is the one read (keepsInput)
    notWritten,   // the contents could not be written
    notFinished,  // the contents could not be put on the disk and in place
};

// Writes size bytes to path by the rules. While it runs, a signal that
// would end the program with its default action removes the new file
// under way first.
OutputEnd writeOutputFile(const std::string &path, const std::uint8_t *bytes, std::size_t size,
                          const OutputRules &rules);

}  // namespace vikoran
