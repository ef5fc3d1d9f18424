// Running vikoran-bild and zedrapin as processes from the project root, as
// a user does, and reading section texts out of a source.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/compiler/processRunner.h"

const std::string projectRoot = PROJECT_ROOT;

inline ProcessResult runBild(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
    std::vector<std::string> argv = {VIKORAN_BILD};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.workDir = projectRoot;
    options.environment = env;
    return runProcess(VIKORAN_BILD, argv, options);
}

inline ProcessResult runZedrapin(const std::string &source, const std::string &image) {
    ProcessOptions options;
    options.workDir = projectRoot;
    return runProcess(ZEDRAPIN, {ZEDRAPIN, source, image}, options);
}

// The section texts a source assigns, keyword upper case, literals joined
// and escapes decoded; glyph pictures and comments are passed over. In a
// source with the UTF-8 byte order mark, a character of code page 437 is its
// code and any other stays UTF-8.
std::map<std::string, std::string> sectionTexts(const std::string &source);
