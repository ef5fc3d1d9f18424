// The Fill and Goto commands and their hexadecimal answers.
#pragma once

#include <cstdint>

namespace vikoran::editor {

void fillCommand();
void gotoCommand();
// Reads one answer line; true and its value when it is a valid hex number.
bool askHex(std::uint32_t &value);

}  // namespace vikoran::editor
