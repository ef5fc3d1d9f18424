// vikoran-rufzeichner: the EPROM image editor in a terminal.
//   vikoran-rufzeichner [--no-mouse] [IMAGE]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "common/utf8.h"
#include "editor/device.h"
#include "editor/editor.h"
#include "editor/imageFile.h"

using namespace vikoran;
using namespace vikoran::editor;

namespace {

constexpr int usageStatus = 2;

const char helpText[] =
    "Aufruf: vikoran-rufzeichner [--no-mouse] [IMAGE]\n"
    "Bearbeitet ein EPROM-Image (8192 Bytes) f\xc3\xbcr das VIKORAN-Laufband im Terminal.\n"
    "Mit IMAGE beginnt der Editor im Ordner des Images und l\xc3\xa4" "dt es gleich.\n"
    "\n"
    "Tasten:\n"
    "  Pfeile    Pixel w\xc3\xa4hlen            + / -    Pixel setzen / l\xc3\xb6schen\n"
    "  PgUp/PgDn 32 Bytes vor / zur\xc3\xbc" "ck    Home/End erste / letzte Seite\n"
    "  L  Lesen   S  Schreiben   F  F\xc3\xbcllen   G  Gehe zu   A  Automat (ESC: Ende)\n"
    "  U  R\xc3\xbc" "ckg\xc3\xa4ngig   W  Wiederholen  (Pixel, F\xc3\xbcllen, Lesen)\n"
    "  Q  Beenden   Ctrl-Z  anhalten (fg: weiter)   Ctrl-C im Namensfeld: Abbruch\n"
    "\n"
    "Maus auf den Pixeln: links Pixel umschalten (Ziehen: ebenso weiter),\n"
    "  rechts l\xc3\xb6schen, Rad bl\xc3\xa4ttern (wie PgUp/PgDn).\n"
    "Bei SIGHUP oder SIGTERM wird ein ungesichertes Image als NAME.save geschrieben.\n"
    "\n"
    "  -h, --help  diese Hilfe\n"
    "  --version   die Version\n"
    "  --no-mouse  die Maus bleibt beim Terminal (auch mit VIKORAN_NO_MOUSE=1)\n";

[[noreturn]] void refuseArguments(const std::string &message) {
    std::fprintf(stderr, "vikoran-rufzeichner: %s\n", message.c_str());
    std::fprintf(stderr, "Aufruf: vikoran-rufzeichner [--no-mouse] [IMAGE]   (--help zeigt die Tasten)\n");
    std::exit(usageStatus);
}

// The name in code page 437, as the name field holds it; false when a
// character has no place in it.
bool toCp437(std::string_view utf8, std::string &out) {
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t point = static_cast<unsigned char>(utf8[at]);
        std::size_t length = point < 0x80 ? 1 : decodeUtf8(utf8.substr(at), point);
        if (length == 0) return false;  // else another name than the one given would be used
        at += length;
        const int code = unicodeToCp437(point);
        if (code < 0) return false;
        out += static_cast<char>(code);
    }
    return true;
}

// The editor starts in the image's folder, so that the name field holds the image's own name.
void enterFolderOf(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    if (chdir(folder.c_str()) != 0) refuseArguments("Ordner " + folder + ": " + std::strerror(errno));
}

// --no-mouse, wherever it stands, and VIKORAN_NO_MOUSE leave the
// terminal's mouse alone; the arguments left are the others.
int takeMouseChoice(int argc, char **argv) {
    int kept = 1;
    bool mouse = true;
    for (int at = 1; at < argc; ++at) {
        if (std::strcmp(argv[at], "--no-mouse") == 0) mouse = false;
        else argv[kept++] = argv[at];
    }
    const char *noMouse = std::getenv("VIKORAN_NO_MOUSE");
    if (noMouse != nullptr && noMouse[0] != '\0') mouse = false;
    if (!mouse) deviceLeaveMouse();
    return kept;
}

std::string imageNameFrom(int argc, char **argv) {
    if (argc < 2) return {};
    const std::string first = argv[1];
    if (argc == 2 && (first == "--help" || first == "-h")) {
        std::fputs(helpText, stdout);
        std::exit(0);
    }
    if (argc == 2 && first == "--version") {
        std::printf("vikoran-rufzeichner %s\n", VIKORAN_VERSION);
        std::exit(0);
    }
    if (argc > 2) refuseArguments("nur ein Image kann genannt werden");
    if (first.empty() || (first[0] == '-' && first != "-")) refuseArguments("unbekannte Option " + first);
    const std::size_t slash = first.rfind('/');
    const std::string base = slash == std::string::npos ? first : first.substr(slash + 1);
    std::string name;
    if (base.empty() || !toCp437(base, name)) refuseArguments("kein g\xc3\xbcltiger Name: " + first);
    if (name.size() > nameFieldWidth)
        refuseArguments("der Name " + base + " ist l\xc3\xa4nger als 12 Zeichen");
    enterFolderOf(first);
    return name;
}

}  // namespace

int main(int argc, char **argv) {
    argc = takeMouseChoice(argc, argv);
    const std::string imageName = imageNameFrom(argc, argv);
    deviceOpen();
    const int status = runEditor(imageName);
    deviceExit(status);
}
