#include <SDL.h>
#include <dlfcn.h>

#include <vector>

#include "editor/squareWave.h"
#include "editor/terminal/terminal.h"

namespace vikoran::editor::terminal {

namespace {

SDL_AudioDeviceID audioDevice = 0;
SquareWave wave{0, 0, 0};
bool toneSounding = false;

// Silence kept ahead of the device so that it never runs dry in the middle
// of a tone; sound thus starts this much late, which nobody hears.
constexpr std::size_t leadSamples = soundRate * 40 / 1000;
// Silence after a tone is queued only this far, so a long pause costs nothing.
constexpr std::size_t pauseSamples = soundRate * 100 / 1000;
// A device that stops playing must not make the queue grow without end.
constexpr std::size_t maxQueuedSamples = soundRate * 2;

// Without audio: a steady tone rings the terminal bell, once per group of
// tones; a tone that glides (the sweep) stays silent.
bool toneGlides = false;
std::uint64_t lastBellMicroseconds = 0;
bool bellRungOnce = false;

std::vector<std::int16_t> samples;

// Keeps the error stream silent while the audio library is set up or shut.
struct QuietErrors {
    int saved = silenceErrors();
    QuietErrors() = default;
    ~QuietErrors() { restoreErrors(saved); }
    QuietErrors(const QuietErrors &) = delete;
    QuietErrors &operator=(const QuietErrors &) = delete;
};

void ignoreLog(void *, int, SDL_LogPriority, const char *) {}

// ALSA reports underruns and lost devices on the error stream through its
// own handler; when SDL plays through ALSA that handler is made quiet, so
// that only what matters is kept for after the screen.
extern "C" {
static void ignoreAlsa(const char *, int, const char *, int, const char *, ...) {}
}

void quietAlsa() {
    void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsa);
    dlclose(alsa);
}

std::size_t queuedSamples() {
    return SDL_GetQueuedAudioSize(audioDevice) / sizeof(std::int16_t);
}

void queue(std::size_t count, bool silent) {
    if (count == 0 || queuedSamples() + count > maxQueuedSamples) return;
    samples.resize(count);
    if (silent) {
        std::fill(samples.begin(), samples.end(), 0);
    } else {
        squareSamples(wave, samples.data(), count);
    }
    SDL_QueueAudio(audioDevice, samples.data(), static_cast<Uint32>(count * sizeof(std::int16_t)));
}

// Before a tone the lead is silence; within a tone it is more of the tone,
// so that a device that takes its samples in large gulps never hears a gap
// in the middle of a sound (the sweep stays one unbroken tone).
void keepLead(bool silent) {
    std::size_t queued = queuedSamples();
    if (queued < leadSamples / 2) queue(leadSamples - queued, silent);
}

void bellInstead() {
    std::uint64_t now = nowMicroseconds();
    if (bellRungOnce && now - lastBellMicroseconds < 200000) return;
    bellRungOnce = true;
    lastBellMicroseconds = now;
    ringTerminalBell();
}

}  // namespace

void soundOpen() {
    SDL_LogSetOutputFunction(ignoreLog, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QuietErrors quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec wanted{};
    wanted.freq = soundRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 512;
    SDL_AudioSpec obtained{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audioDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    quietAlsa();
    SDL_PauseAudioDevice(audioDevice, 0);
}

void soundClose() {
    if (audioDevice == 0) return;
    // Let what is queued play out, but never hold the exit for long.
    for (int i = 0; i < 30 && queuedSamples() > 0; ++i) SDL_Delay(10);
    QuietErrors quiet;
    SDL_CloseAudioDevice(audioDevice);
    audioDevice = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void soundToneOn(unsigned hertz) {
    if (!toneSounding) {
        toneGlides = false;
        wave.phase = 0;
        if (audioDevice != 0) keepLead(true);
    } else if (hertz != wave.hertz) {
        toneGlides = true;
    }
    toneSounding = true;
    wave.hertz = hertz;
}

void soundToneOff() {
    if (toneSounding && audioDevice == 0 && !toneGlides) bellInstead();
    toneSounding = false;
}

void soundAdvance(std::uint64_t microseconds) {
    std::size_t count = samplesFor(wave, microseconds);
    if (audioDevice == 0) return;
    if (toneSounding) {
        keepLead(false);
        queue(count, false);
    } else if (queuedSamples() > 0) {
        std::size_t room = leadSamples + pauseSamples;
        std::size_t queued = queuedSamples();
        queue(queued >= room ? 0 : (count < room - queued ? count : room - queued), true);
    }
}

}  // namespace vikoran::editor::terminal
