// Writing a file so that it never destroys anything. A plain file of the
// writer's own, alone under its name in a folder the writer may change, is
// replaced in one step by a complete new file beside it (rename), which
// takes over its owner, group, mode, access lists, extended attributes and
// file flags first; any other file (hard links, another owner, a folder
// that takes no new name or lets none go, attributes or flags that cannot
// be copied, a file known only as an open file) is rewritten in place once
// the new contents are ready, never showing more than the old or the new
// contents, so that its links, owner, group and mode stay. A link is
// followed, and a missing target is created. A device, a FIFO, a socket or
// a terminal is written as it stands, and only once the contents are
// complete. A failure leaves the old file as it was and no new file behind;
// the signals that end a program wait while the old file changes, and a
// limit on the size of files is a failure like a full disk.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vikoran {

struct WriteTarget {
    std::string path;  // the file itself, links followed; it need not exist
    bool throughProc;  // known only as an open file through a /proc link (a pipe, a deleted file): no place in a folder
    bool exists;
    struct stat old;   // what the file is, when it exists
};

// Follows the links of name to the file itself; a /proc link whose text
// names no file of its own (a pipe, a socket, a deleted file) stays the
// open file it leads to. False with errno when the way cannot be followed
// or the file cannot be looked at.
bool findTarget(const std::string &name, WriteTarget &target);

enum class WriteWay {
    direct,    // a device, a FIFO, a socket or a terminal: written as it is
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
// Opens name as it stands (a device, a FIFO, a socket or a terminal),
// neither creating nor emptying anything; a name that turns out to be a
// regular file is written by the ordinary rules of beginWrite.
bool beginDirectWrite(FileWrite &file, const std::string &name);
// For a target that findTarget filled in: the way is chosen and the file
// that takes the new contents opened. A folder is refused (EISDIR), and so
// is a target the writer may not write; nothing exists then that did not before.
// A file rewritten in place is locked until the write ends, and one that
// another run rewrites is waited for a few seconds (then EWOULDBLOCK).
bool beginWrite(FileWrite &file);
// Takes the whole contents in one call. In place, room for them is proved
// before the first byte of the old file changes where the file system
// grants room ahead; elsewhere a full disk found on the way puts the old
// bytes and length back. A limit on the size of files refuses the write
// before anything changes. From then on the signals that end a program
// wait until finishWrite or abandonWrite.
bool writeContents(FileWrite &file, const std::uint8_t *bytes, std::size_t size);
// Puts the written contents on the disk and in place, and closes the file;
// after a failure the old file is as it was and the new one gone. Signals
// wait while it runs, so that none leaves the named new file behind.
bool finishWrite(FileWrite &file);
// Gives up a write begun: the old file stays as it was (in place, only
// until writeContents has put the new contents in).
void abandonWrite(FileWrite &file);

// Removes the named new file of the write under way, if there is one; safe
// in a signal handler.
void removePendingTemporary();

}  // namespace vikoran
