#pragma once
// WAV decoding from memory for effect buffers and the music player: RIFF/WAVE holding linear PCM, little-endian,
// mono or stereo, 8 or 16 bits per sample. Every other form, and any file whose chunks do not fit in the bytes
// present, is refused rather than read as garbage.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// OpenAL's format constants.
constexpr int32_t kWaveMono8 = 0x1100;
constexpr int32_t kWaveMono16 = 0x1101;
constexpr int32_t kWaveStereo8 = 0x1102;
constexpr int32_t kWaveStereo16 = 0x1103;

struct WaveData {
    std::vector<uint8_t> pcm;  // whole frames only
    int32_t format = 0;        // one of the kWave constants
    int32_t frequency = 0;     // sample rate truncated to an integer
    int32_t channels = 0;
    int32_t bitsPerSample = 0;
};

// Bytes per frame of an OpenAL format: 1 mono 8-bit, 2 mono 16-bit or stereo 8-bit, 4 stereo 16-bit; 0 otherwise.
int32_t WaveFrameBytes(int32_t format);

// Decodes `size` bytes. False with a short reason in `error` (when given) for anything not accepted above.
bool CDLoadWaveData(const void* bytes, size_t size, WaveData* out, std::string* error = nullptr);
