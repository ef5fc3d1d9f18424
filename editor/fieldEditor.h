// The one-line text field of the file name prompts.
#pragma once

#include <cstdint>
#include <string>

void editField(void (*before)(), std::string &text, std::uint8_t width, void (*after)());
