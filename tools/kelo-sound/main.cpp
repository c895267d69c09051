// kelo-sound: writes the sound files of tests and the demo.
//   kelo-sound wav OUT RATE SECONDS FREQUENCY AMPLITUDE   a mono 16-bit WAV tone
//   kelo-sound ogg OUT RATE SECONDS FREQUENCY AMPLITUDE   a mono Ogg Vorbis tone
//   kelo-sound mp3 OUT RATE SECONDS FREQUENCY AMPLITUDE   a mono MP3 tone
// Exit status 0 on success, 1 for a refused command or value, 2 when the file cannot be written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/common/command_line.h"
#include "tools/kelo-sound/codec/sound_writer.h"

namespace {

const char kUsage[] =
    "usage: kelo-sound wav|ogg|mp3 OUT RATE SECONDS FREQUENCY AMPLITUDE\n"
    "Writes a sine tone: RATE samples per second (8000..192000), SECONDS long, FREQUENCY Hz (up to RATE / 2), peak\n"
    "AMPLITUDE 0..1.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 1;
}

bool ReadNumber(const char* text, double low, double high, double* value) {
    char* end = nullptr;
    *value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(*value) && *value >= low && *value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    kelo_tool::CheckCommandLine(argc, argv, "kelo-sound", kUsage);
    if (argc != 7) return Usage();
    const std::string kind = argv[1];
    if (kind != "wav" && kind != "ogg" && kind != "mp3") return Usage();
    double rate, seconds, frequency, amplitude;
    if (!ReadNumber(argv[3], 8000, 192000, &rate) || rate != std::floor(rate) ||
        !ReadNumber(argv[4], 0.001, 600, &seconds) || !ReadNumber(argv[5], 1, rate / 2, &frequency) ||
        !ReadNumber(argv[6], 0, 1, &amplitude)) {
        std::fprintf(stderr,
                     "kelo-sound: rate 8000-192000 Hz, seconds up to 600, frequency below half the rate, "
                     "amplitude 0-1\n");
        return 1;
    }
    const int frames = int(std::lround(rate * seconds));
    const std::string bytes = kind == "wav"   ? kelo_sound::ToneWave(int(rate), frames, frequency, amplitude)
                              : kind == "ogg" ? kelo_sound::ToneOgg(int(rate), frames, frequency, amplitude)
                                              : kelo_sound::ToneMp3(int(rate), frames, frequency, amplitude);
    if (bytes.empty()) {
        std::fprintf(stderr, "kelo-sound: the encoder refused these settings\n");
        return 1;
    }
    FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "kelo-sound: cannot write %s\n", argv[2]);
        return 2;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !ok) {
        std::fprintf(stderr, "kelo-sound: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
