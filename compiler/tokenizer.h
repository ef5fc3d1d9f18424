// The tokenizer: cuts the source into words, numbers and character
// constants, strings, comments and the end of the current file. Malformed
// tokens end the run through fatal.
#pragma once

#include <cstdint>

#include "common/sections.h"

namespace vikoran::zedrapin {

enum TokenKind : std::uint16_t {
    TokEnd = 1,
    TokWord = 2,
    TokNumber = 3,
    TokString = 4,
    TokComment = 5,
};

struct Token {
    TokenKind kind;
    std::uint32_t value;  // keyword index, number (a character constant's glyph code), or length of the text
    const char *text;     // in the token buffer, valid until the next token; may be null
};

// A word's value: the index of the section it names, below sectionCount,
// or one of the other statements' keywords, or noKeyword.
constexpr std::uint16_t keywordInclude = sectionCount;
constexpr std::uint16_t keywordDefine = sectionCount + 1;
constexpr std::uint16_t keywordSpacing = sectionCount + 2;
constexpr std::uint16_t noKeyword = sectionCount + 3;  // a word of no statement

Token nextToken();

}  // namespace vikoran::zedrapin
