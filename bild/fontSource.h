// Reads a font source with the compiler itself, so that every glyph is
// exactly the one zedrapin would draw.
#pragma once

#include <string>

#include "bild/reading.h"

namespace vikoran::bild {

// Compiles the source and takes the glyph in force for each code. On an
// error in the source, gives false and the compiler's own report (file,
// line, column and message) in problem.
bool readFontSource(const std::string &name, Font &font, std::string &problem);

// As above; also tells whether the file at path (one to be written) is
// among the files the font's source read, itself or by INCLUDE.
bool readFontSource(const std::string &name, Font &font, std::string &problem, const std::string &path,
                    bool &readsPath);

}  // namespace vikoran::bild
