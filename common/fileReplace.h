// Writing a file so that it never destroys anything. A plain file of the
// writer's own, alone under its name in a folder the writer may change, is
// replaced in one step by a complete new file beside it (rename), which
// takes over its owner, group and mode first; any other file (hard links,
// another owner, a folder that takes no new name) is rewritten in place
// once the new contents are ready, with room for them claimed first, so
// that its links, owner, group and mode stay. A link is followed, and a
// missing target is created. A failure leaves the old file as it was and
// no new file behind.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct WriteTarget {
    std::string path;  // the file itself, links followed; it need not exist
    bool throughProc;  // the way led through /proc, as /dev/stdout's does: an open file, not a place in a folder
    bool exists;
    struct stat old;   // what the file is, when it exists
};

// Follows the links of name to the file itself. False with errno when the
// way cannot be followed or the file cannot be looked at.
bool findTarget(const std::string &name, WriteTarget &target);

enum class WriteWay {
    direct,    // a device, a FIFO or a /proc name: written as it is
    inPlace,   // the file itself, rewritten
    byRename,  // a new file beside it, renamed over it when complete
};

struct FileWrite {
    WriteTarget target;
    WriteWay way;
    int fd;
    std::string temporary;  // the new file's name beside the target; empty while it has none
};

// The stages of a write; each gives false with errno on failure.
// Opens name as it stands, for what is not a place in a folder.
bool beginDirectWrite(FileWrite &file, const std::string &name);
// For a regular or missing target that findTarget filled in: the way is
// chosen and the file that takes the new contents opened. A target the
// writer may not write is refused; nothing exists then that did not before.
bool beginWrite(FileWrite &file);
bool writeContents(FileWrite &file, const std::uint8_t *bytes, std::size_t size);
// Puts the written contents on the disk and in place, and closes the file;
// after a failure the old file is as it was and the new one gone. Signals
// wait while it runs, so that none leaves the named new file behind.
bool finishWrite(FileWrite &file);
// Gives up a write begun: the old file stays as it was.
void abandonWrite(FileWrite &file);

// Removes the named new file of the write under way, if there is one; safe
// in a signal handler.
void removePendingTemporary();
