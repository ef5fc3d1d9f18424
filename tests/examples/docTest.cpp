// The compiler's description must quote every diagnostic as the compiler
// prints it: a number, two blanks, the text in UTF-8, on a line of its own.
// The README must list the Debian packages of each goal as the installer
// checks them.
#include "common/cp437.h"
#include "compiler/consoleText.h"
#include "compiler/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace vikoran;
using namespace vikoran::zedrapin;

namespace {

std::string readProjectFile(const char *name) {
    std::ifstream in(std::string(PROJECT_ROOT) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string readDoc() { return readProjectFile("docs/ZEDRAPIN.DOC"); }

// What `tools/install-deps --list GOAL` prints, sorted; empty when it fails.
std::vector<std::string> installerList(const std::string &goal) {
    const std::string command = "sh '" + std::string(PROJECT_ROOT) + "/tools/install-deps' --list " + goal;
    std::vector<std::string> packages;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return packages;
    std::string text;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    if (pclose(pipe) != 0) return {};
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) packages.push_back(line);
    std::sort(packages.begin(), packages.end());
    return packages;
}

// The packages the README's row of GOAL names in its last cell, sorted; a
// goal other than build names those of build as "the build's".
std::vector<std::string> readmeList(const std::string &readme, const std::string &goal) {
    const std::string head = "\n| `" + goal + "` |";
    const std::size_t at = readme.find(head);
    if (at == std::string::npos) return {};
    const std::string row = readme.substr(at + 1, readme.find('\n', at + 1) - at - 1);
    const std::string cell = row.substr(row.rfind('|', row.size() - 2));
    std::vector<std::string> packages;
    if (cell.find("the build's") != std::string::npos) packages = readmeList(readme, "build");
    static const std::regex quoted("`([^`]+)`");
    for (std::sregex_iterator m(cell.begin(), cell.end(), quoted), end; m != end; ++m) packages.push_back((*m)[1]);
    std::sort(packages.begin(), packages.end());
    return packages;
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

TEST(Readme, ListsThePackagesOfEachGoalAsTheInstallerChecksThem) {
    const std::string readme = readProjectFile("README.md");
    for (const char *goal : {"build", "test", "fuzz", "package"}) {
        const std::vector<std::string> checked = installerList(goal);
        ASSERT_FALSE(checked.empty()) << goal;
        EXPECT_EQ(readmeList(readme, goal), checked) << goal;
    }
}

}  // namespace
