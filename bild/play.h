// The play command: a section as a scrolling band in the terminal, the way
// the LED sign runs it, until a key, Ctrl-C or a signal ends it.
#pragma once

#include <cstdint>
#include <string>

namespace vikoran::bild {

constexpr int defaultWindow = 80;   // display columns seen at once
constexpr int defaultSpeed = 30;    // columns per second: about five letters a second

struct PlayOptions {
    int window = defaultWindow;
    int speed = defaultSpeed;
    bool colour = true;
};

// Gives the exit status; problem holds the message of a failure. A signal
// that ends the band is raised again once the terminal is restored.
int playSection(const std::uint8_t *image, int section, const PlayOptions &options, std::string &problem);

}  // namespace vikoran::bild
