// The tokenizer: cuts the source into words, numbers and character
// constants, strings, comments and the end of the current file. Malformed
// tokens end the run through fatal.
#pragma once

#include <cstdint>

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

constexpr int keywordCount = 17;
constexpr std::uint16_t keywordInclude = 14;
constexpr std::uint16_t keywordDefine = 15;
constexpr std::uint16_t keywordSpacing = 16;
constexpr std::uint16_t noKeyword = 17;  // a word that is in no entry of the table

Token nextToken();
std::uint16_t keywordIndex(const char *word);
