// The one-line text field of the file name prompts.
#pragma once

#include <cstdint>
#include <string>

namespace vikoran::editor {

// Edits `text` in a field of `width` cells from the cursor. A confirmed
// Ctrl-C abort sets editorState.aborted and returns before anything more is
// drawn (`after` is not called).
void editField(void (*before)(), std::string &text, std::uint8_t width, void (*after)());

}  // namespace vikoran::editor
