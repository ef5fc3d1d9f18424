// The compiler's description must quote every diagnostic as the compiler
// prints it: a number, two blanks, the text in UTF-8, on a line of its own.
#include "consoleText.h"
#include "cp437.h"
#include "diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string readDoc() {
    std::ifstream in(std::string(PROJECT_ROOT) + "/docs/ZEDRAPIN.DOC", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CompilerDescription, QuotesEveryDiagnosticWithItsNumber) {
    const std::string doc = readDoc();
    ASSERT_FALSE(doc.empty());
    for (int number = 1; number <= lastDiagnostic; ++number) {
        char head[8];
        std::snprintf(head, sizeof head, "\n%2d  ", number);
        const std::string entry = head + cp437ToUtf8(diagnosticText(number)) + "\n";
        EXPECT_NE(doc.find(entry), std::string::npos) << "diagnostic " << number;
    }
}

TEST(CompilerDescription, IsPlainTextWithShortLines) {
    std::istringstream in(readDoc());
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        EXPECT_EQ(line.find('\r'), std::string::npos) << "line " << number;
        EXPECT_EQ(line.find('\t'), std::string::npos) << "line " << number;
        std::size_t characters = 0;
        for (unsigned char c : line) characters += (c & 0xC0) != 0x80;
        EXPECT_LE(characters, 79u) << "line " << number;
    }
}

}  // namespace
