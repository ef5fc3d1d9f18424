// The image file, written so that it never destroys anything
// (fileReplace.h): a device, a FIFO, a socket or a terminal is written
// directly, a regular file replaced whole or rewritten in place, each only
// once the image is ready. A failure or a signal leaves the old file as it was and no
// temporary file behind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vikoran::zedrapin {

// Makes ready to write the named file; a missing name or a file that cannot
// be written ends the run with the "konnte nicht geöffnet werden" message,
// a file read as a source of this run ends it with a message of its own.
void openOutput(const char *name);

// Writes the whole image and puts it in place; a failure ends the run with
// status 255 after one line on the error stream that names the reason.
void commitOutput(const std::uint8_t *bytes, std::size_t size);

// Drops what openOutput began; the old file stays as it was.
void discardOutput();

// From here on a closed pipe on standard output is an error of the write,
// not the end of the process, and SIGINT, SIGTERM and SIGHUP remove a
// named temporary file before they end it.
void guardOutputAgainstSignals();

}  // namespace vikoran::zedrapin
