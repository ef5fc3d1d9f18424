// Writing a file of the tool (a picture, an animation, a source, an image in
// a programmer's format) so that it never destroys anything (imageIo.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vikoran::bild {

// False with a German message in problem; the old file is then untouched
// and nothing is left behind. A file with the given device and inode (the
// image that was read) is never written over.
bool replaceFile(const std::string &path, const std::vector<std::uint8_t> &bytes, std::uint64_t keepDevice,
                 std::uint64_t keepInode, std::string &problem);

}  // namespace vikoran::bild
