// The tokenizer: every token form, escape and number base, and the
// diagnostic with its position for each malformed token.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/sections.h"
#include "compiler/sourceReader.h"
#include "compiler/tokenizer.h"
#include "tests/compiler/memorySources.h"

using namespace vikoran;
using namespace vikoran::zedrapin;

namespace {

// The tokens helper sets up and clears the memory sources again for each source, so the cases of
// one test do not affect each other.
class TokenizerTest : public ::testing::Test {
protected:
    void SetUp() override { useMemorySources(); }
    void TearDown() override { dropMemorySources(); }
};

// Takes a length because token text can contain zeros. The backslash is written as \5c, so an
// escape in the output cannot be mistaken for characters of the token.
std::string visible(const char *text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= ' ' && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\%02x", c);
            out += hex;
        }
    }
    return out;
}

// What the statement loop makes of a word's value: the section it names,
// one of the other statements, or none.
std::string statementOf(std::uint16_t value) {
    // Values below sectionCount are indexes into sectionLayout, so the keyword values have to lie
    // outside that range to be told apart here.
    if (value < sectionCount) return sectionLayout[value].name;
    if (value == keywordInclude) return "include";
    if (value == keywordDefine) return "define";
    if (value == keywordSpacing) return "spacing";
    return "none";
}

std::string describe(const Token &token) {
    switch (token.kind) {
    case TokEnd: return "E";
    case TokWord: return "W" + std::string(token.text) + "=" + statementOf(token.value);
    case TokNumber: return "N" + std::to_string(token.value);
    // For strings and comments value is the length of text, for numbers the number itself.
    case TokString: return "S" + std::to_string(token.value) + "'" + visible(token.text, token.value) + "'";
    case TokComment:
        // A null text marks a comment that was never closed, unlike an empty comment, which gives
        // C0''.
        if (!token.text) return "C-";
        return "C" + std::to_string(token.value) + "'" + visible(token.text, token.value) + "'";
    }
    return "?";
}

// The tokens of a source up to its end, then what follows the last token:
// "| next" with the lookahead, or "!n@line:column" for a diagnostic.
std::string tokens(const std::string &source) {
    useMemorySources();
    memoryFiles["main"] = source;
    std::string text;
    int status = runStep([&] {
        startReader("main");
        for (;;) {
            Token token = nextToken();
            text += describe(token) + " ";
            if (token.kind == TokEnd) break;
        }
    });
    // runStep gives -1 for a run without a diagnostic, and nothing is added. The position has to
    // be taken before dropMemorySources resets the compiler.
    if (status >= 0) text += "!" + std::to_string(status) + "@" + std::to_string(reader.line) + ":" + std::to_string(reader.column);
    dropMemorySources();
    return text;
}

struct TokenCase {
    std::string source;
    std::string expected;
};

void checkCases(const TokenCase *begin, const TokenCase *end) {
    for (const TokenCase *c = begin; c != end; ++c)
        EXPECT_EQ(tokens(c->source), c->expected) << "source: " << visible(c->source.data(), c->source.size());
}

// Words come out in upper case whatever the source has. A number ends at the first character that
// is no digit, so 12AB is N12 and then the word AB. A word holds at most 1000 characters: of 1001,
// the last is still the lookahead when the run ends, hence column 1001.
TEST_F(TokenizerTest, WordsAndKeywords) {
    const TokenCase cases[] = {
        {"define Define DEFINE", "WDEFINE=define WDEFINE=define WDEFINE=define E "},
        {"text1 TEXT2 block1a Block2F include", "WTEXT1=TEXT1 WTEXT2=TEXT2 WBLOCK1A=BLOCK1A WBLOCK2F=BLOCK2F WINCLUDE=include E "},
        {"Text1_x TEXT3", "WTEXT1_X=none WTEXT3=none E "},
        {"SPACING", "WSPACING=spacing E "},
        {"12AB", "N12 WAB=none E "},
        {"1A", "N1 WA=none E "},
        {"_A", "!9@1:1"},
        {"-5", "!9@1:1"},
        {"#", "!9@1:1"},
        {"\x81", "!9@1:1"},
        {"A\x81", "WA=none !9@1:2"},
        {"\"AB\"CD", "S2'AB' WCD=none E "},
        {std::string(1000, 'w'), "W" + std::string(1000, 'W') + "=none E "},
        {std::string(1000, 'w') + " ", "W" + std::string(1000, 'W') + "=none E "},
        {std::string(1001, 'w'), "!1@1:1001"},
    };
    checkCases(std::begin(cases), std::end(cases));
}

// A leading 0 selects octal and 0x hexadecimal, so 08 is 0 followed by 8. The limit of 255 is
// checked digit by digit: 256 fails with its 6 as lookahead at column 3, and 0400 fails at its
// last 0, where 32 would become 256. In a character constant '\101' is decimal 101, while '\0101'
// is octal and gives 65.
TEST_F(TokenizerTest, NumbersInThreeBases) {
    const TokenCase cases[] = {
        {"255 0xFF 0xff 0377 0X41", "N255 N255 N255 N255 N65 E "},
        {"0x0041 0 0x ", "N65 N0 N0 E "},
        {"08", "N0 N8 E "},
        {"0x", "N0 E "},
        {"256", "!5@1:3"},
        {"0x100", "!5@1:5"},
        {"0400", "!5@1:4"},
        {"1000", "!5@1:4"},
        {"'A' '''", "N65 N39 E "},
        {"'\t' '\n' '?' '\"'", "N9 N10 N63 N34 E "},
        {"'\\x41' '\\n' '\\101' '\\0101'", "N65 N10 N101 N65 E "},
        {"'a\n", "!6@2:0"},
        {"'ab'", "!6@1:3"},
        {"'", "!6@1:3"},
    };
    checkCases(std::begin(cases), std::end(cases));
}

// Neighbouring strings become one token across blanks and line ends, but a comment between them
// keeps them apart. The limit of 1000 holds for the joined text: with 500 and 501 characters,
// character 1001 stands at column 1005. A bare question mark ends the run with status 2, and so
// does a tab; both need an escape. A line feed inside a string is reported at column 0 of the next
// line.
TEST_F(TokenizerTest, StringsAndTheirJoining) {
    const TokenCase cases[] = {
        {"\"AB\"\n   \"CD\"", "S4'ABCD' E "},
        {"\"AB\" /* c */ \"CD\"", "S2'AB' C3' c ' S2'CD' E "},
        {"\"\"", "S0'' E "},
        {"\"\" \"\" \"x\"", "S1'x' E "},
        {"\"A\\00B\"", "S3'A\\00B' E "},
        {"\"AB\\0\"", "!4@1:6"},
        {"\"a?\"", "!2@1:3"},
        {"\"a\\?\"", "S2'a?' E "},
        {"\"a\tb\"", "!2@1:3"},
        {"\"a\\tb\"", "S3'a\\09b' E "},
        {"\"abc", "!2@1:5"},
        {"\"ab\ncd\"", "!2@2:0"},
        {"\"ab\r\ncd\"", "!2@2:0"},
        {"\"a\rb\"", "S2'ab' E "},
        {"\"\\\"\\'\\\\\\a\\b\\f\\n\\r\\v\"", "S9'\"'\\5c\\07\\08\\0c\\0a\\0d\\0b' E "},
        {"\"\\x41\\X41\"", "S2'AA' E "},
        {std::string("\"") + std::string(1000, 's') + "\"", "S1000'" + std::string(1000, 's') + "' E "},
        {std::string("\"") + std::string(1001, 's') + "\"", "!1@1:1002"},
        {std::string("\"") + std::string(500, 's') + "\" \"" + std::string(501, 't') + "\"", "!1@1:1005"},
        {"\"x\"\"y\"", "S2'xy' E "},
        {"\"x\" y", "S1'x' WY=none E "},
    };
    checkCases(std::begin(cases), std::end(cases));
}

// The first character selects the base: x takes up to two hex digits, 0 up to three octal digits
// after it, another digit up to three decimal ones. Thus \1234 is 123, the brace, followed by the
// character 4, and \0101 is 65. Octal needs at least one digit after the 0, so \08 fails at the 8.
// Values above 255 fail at the digit that exceeds it.
TEST_F(TokenizerTest, EscapeSequencesEndAtTheirLongestDigitRun) {
    const TokenCase cases[] = {
        {"\"\\101\"", "S1'e' E "},
        {"\"\\0101\"", "S1'A' E "},
        {"\"\\x414\"", "S2'A4' E "},
        {"\"\\1234\"", "S2'{4' E "},
        {"\"\\2555\"", "S2'\\ff5' E "},
        {"\"\\0777\"", "!5@1:6"},
        {"\"\\256\"", "!5@1:5"},
        {"\"\\0400\"", "!5@1:6"},
        {"\"\\q\"", "!5@1:3"},
        {"\"\\xG\"", "!3@1:4"},
        {"\"\\x4G\"", "S2'\\04G' E "},
        {"\"\\08\"", "!4@1:4"},
        {"\"\\9a\"", "S2'\\09a' E "},
        {"\"\\", "!5@1:3"},
        {"\"\\x41", "!2@1:6"},
    };
    checkCases(std::begin(cases), std::end(cases));
}

TEST_F(TokenizerTest, CommentsOfBothForms) {
    const TokenCase cases[] = {
        {"// line\nA", "C5' line' WA=none E "},
        {"//", "C0'' E "},
        {"//\n", "C0'' E "},
        {"/* a */B", "C3' a ' WB=none E "},
        {"/* a **/", "C4' a *' E "},
        {"/***/", "C1'*' E "},
        {"/**/", "C0'' E "},
        {"/* /* */ */", "C4' /* ' !9@1:10"},
        {"/* never closed\nTEXT1 \"x\"", "C- E "},
        {"/* *", "C- E "},
        {"/", "!8@1:2"},
        {"/ ", "!8@1:2"},
        {"/x", "!8@1:2"},
        {" \t\n\v\f\r ", "E "},
        {"// a\n/* b */ // c", "C2' a' C3' b ' C2' c' E "},
        {"//" + std::string(1000, 'c') + "\nA", "C1000'" + std::string(1000, 'c') + "' WA=none E "},
        {"//" + std::string(1001, 'c') + "\nA", "!1@1:1003"},
        {"/*" + std::string(999, 'c') + "*/", "C999'" + std::string(999, 'c') + "' E "},
        {"/*" + std::string(1000, 'c') + "*/", "!1@1:1003"},
    };
    checkCases(std::begin(cases), std::end(cases));
}

// Every section's name, in any letter case, is the word of its section,
// whose index the statement loop takes; words of no statement are none.
TEST_F(TokenizerTest, SectionKeywordsNameTheirSections) {
    for (int i = 0; i < sectionCount; ++i) {
        std::string name = sectionLayout[i].name;
        std::string lower = name;
        // tolower is undefined for negative values, which a plain char may have.
        for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(tokens(lower + " " + name), "W" + name + "=" + name + " W" + name + "=" + name + " E ");
    }
    // Near misses, one letter longer, shorter or different, must not match: the whole word is
    // compared, not a prefix.
    EXPECT_EQ(tokens("TEXT3 text BLOCK1G includes DEFIN spacings"),
              "WTEXT3=none WTEXT=none WBLOCK1G=none WINCLUDES=none WDEFIN=none WSPACINGS=none E ");
}

}  // namespace
