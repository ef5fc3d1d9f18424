#include <clocale>

#include "bild/bild.h"

int main(int argc, char **argv) {
    std::setlocale(LC_ALL, "");  // the terminal's character set, for the half blocks of play
    return vikoran::bild::runBild(argc, argv);
}
