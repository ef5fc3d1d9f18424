// Writing a file so that it is replaced only when its new contents are
// complete: they go into a file of their own beside it, which then takes
// its place in one step. A link is followed; the old file's permissions and
// owner are kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with a German message in problem; the old file is then untouched
// and nothing is left behind. A file with the given device and inode (the
// image that was read) is never written over.
bool replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::uint64_t keepDevice,
                 std::uint64_t keepInode, std::string &problem);
