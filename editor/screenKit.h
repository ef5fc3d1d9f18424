// Small screen and sound operations shared by every screen of the editor.
#pragma once

#include <string>
#include <string_view>

namespace vikoran::editor {

void normalColours();
void highlightColours();
void menuItem(std::string_view text);
void warningBeep();
void banner(std::string_view text);
std::string hex2(unsigned value);
std::string hex4(unsigned value);
void sweep();
bool confirm(std::string_view question);

}  // namespace vikoran::editor
