// WAV decoding from memory: the accepted PCM forms with their OpenAL formats and sizes, and every refused form,
// truncations and chunk sizes that overrun the bytes included.
#include <gtest/gtest.h>

#include <string>

#include "platform/media/wave_data.h"
#include "tests/support/test_sound.h"

namespace {

using kelo_test::WaveChunk;
using kelo_test::WaveFile;
using kelo_test::WaveFormatBody;
using kelo_test::WaveRiff;

// Writes v little-endian into four bytes starting at offset at, on a copy. For example, 0x01020304
// is stored as 04 03 02 01.
std::string SetU32(std::string s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}

// An extensible format chunk body with the given sub-format's first byte (1 = PCM, 3 = float).
std::string ExtensibleBody(int channels, int bits, int rate, uint8_t subFormat, int validBits) {
    // 0xFFFE is the WAVE extensible format tag. The extension after the base body carries the
    // valid bits, the channel mask and the sub-format.
    std::string s = WaveFormatBody(channels, bits, rate, 0xFFFE);
    // 22 bytes of extension follow: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format.
    s += char(22), s += char(0);              // cbSize
    s += char(validBits), s += char(0);       // valid bits
    s += std::string("\x03\x00\x00\x00", 4);  // channel mask
    s += char(subFormat);
    // Completes the 16-byte sub-format field after its first byte, which is the only byte the
    // cases vary.
    s += std::string("\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 15);
    return s;
}

TEST(WaveData, AcceptedForms) {
    // At 40 bytes the data divides into whole frames for every accepted form: 1, 2 or 4 bytes per
    // frame.
    const std::string pcm(40, '\x10');
    const struct {
        const char* what;
        std::string file;
        int32_t format, frequency;
        size_t bytes;
    } cases[] = {
        {"mono 8-bit", WaveFile(1, 8, 8000, pcm), kWaveMono8, 8000, 40},
        {"mono 16-bit", WaveFile(1, 16, 22050, pcm), kWaveMono16, 22050, 40},
        {"stereo 8-bit", WaveFile(2, 8, 11025, pcm), kWaveStereo8, 11025, 40},
        {"stereo 16-bit", WaveFile(2, 16, 44100, pcm), kWaveStereo16, 44100, 40},
        {"unknown chunks skipped, odd ones padded",
         WaveRiff(WaveChunk("LIST", "abc") + WaveChunk("fmt ", WaveFormatBody(1, 16, 22050)) + WaveChunk("junk", "x") +
                  WaveChunk("data", pcm)),
         kWaveMono16, 22050, 40},
        {"extensible PCM", WaveRiff(WaveChunk("fmt ", ExtensibleBody(2, 16, 48000, 1, 16)) + WaveChunk("data", pcm)),
         kWaveStereo16, 48000, 40},
        {"odd data without its last pad byte", WaveFile(1, 8, 8000, std::string(5, 'a')).substr(0, 12 + 16 + 8 + 8 + 5),
         kWaveMono8, 8000, 5},
        {"trailing bytes after the RIFF chunk", WaveFile(1, 8, 8000, pcm) + "extra", kWaveMono8, 8000, 40},
        {"empty data", WaveFile(1, 16, 8000, ""), kWaveMono16, 8000, 0},
    };
    for (const auto& c : cases) {
        std::string file = c.file;
        // The RIFF size of a file cut before its pad byte counts what is there.
        if (std::string(c.what).find("pad byte") != std::string::npos)
            file = SetU32(file, 4, uint32_t(file.size() - 8));
        WaveData wave;
        std::string error;
        // ASSERT stops the loop at the first refused form, and the decoder's error text is printed
        // alongside.
        ASSERT_TRUE(CDLoadWaveData(file.data(), file.size(), &wave, &error)) << c.what << ": " << error;
        EXPECT_EQ(wave.format, c.format) << c.what;
        EXPECT_EQ(wave.frequency, c.frequency) << c.what;
        EXPECT_EQ(wave.pcm.size(), c.bytes) << c.what;
    }
}

TEST(WaveData, SamplesArriveUnchanged) {
    // A generated stereo 16-bit tone, so the comparison checks that the decoder changes no sample
    // byte.
    const std::string pcm = kelo_test::TonePcm(16, 2, 8000, 100, 440.0, 0.5);
    const std::string file = WaveFile(2, 16, 8000, pcm);
    WaveData wave;
    ASSERT_TRUE(CDLoadWaveData(file.data(), file.size(), &wave));
    EXPECT_EQ(std::string(wave.pcm.begin(), wave.pcm.end()), pcm);
}

TEST(WaveData, RefusedForms) {
    const std::string pcm(48, '\x10');
    // With this layout the fmt size is at 16, the data size at 40, and cutting at 40 leaves the
    // data chunk's tag without its size.
    const std::string good = WaveFile(1, 16, 22050, pcm);  // fmt chunk at 12, data chunk header at 36
    std::string bigEndian = good;
    bigEndian.replace(0, 4, "RIFX");
    // 47 bytes of mono 16-bit data leave half a frame over. "cut inside a chunk header" also
    // rewrites the RIFF size to 32, so only the cut header is left to refuse.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"shorter than the RIFF header", good.substr(0, 11)},
        {"not RIFF", "RIFFxxxxWAVF" + good.substr(12)},
        {"big-endian", bigEndian},
        {"24-bit", WaveFile(1, 24, 22050, pcm)},
        {"32-bit", WaveFile(1, 32, 22050, pcm)},
        {"three channels", WaveFile(3, 16, 22050, pcm)},
        {"no channels", WaveFile(0, 16, 22050, pcm)},
        {"float samples", WaveRiff(WaveChunk("fmt ", WaveFormatBody(1, 32, 22050, 3)) + WaveChunk("data", pcm))},
        {"ADPCM", WaveRiff(WaveChunk("fmt ", WaveFormatBody(1, 16, 22050, 2)) + WaveChunk("data", pcm))},
        {"extensible float", WaveRiff(WaveChunk("fmt ", ExtensibleBody(1, 16, 22050, 3, 16)) + WaveChunk("data", pcm))},
        {"extensible 20 of 24 bits", WaveRiff(WaveChunk("fmt ", ExtensibleBody(1, 24, 22050, 1, 20)) + WaveChunk("data", pcm))},
        {"zero sample rate", WaveFile(1, 16, 0, pcm)},
        {"format chunk of 14 bytes", WaveRiff(WaveChunk("fmt ", WaveFormatBody(1, 16, 22050).substr(0, 14)) + WaveChunk("data", pcm))},
        {"no format chunk", WaveRiff(WaveChunk("data", pcm))},
        {"data before format", WaveRiff(WaveChunk("data", pcm) + WaveChunk("fmt ", WaveFormatBody(1, 16, 22050)))},
        {"no data chunk", WaveRiff(WaveChunk("fmt ", WaveFormatBody(1, 16, 22050)))},
        {"data ends inside a frame", WaveFile(1, 16, 22050, std::string(47, 'a'))},
        {"RIFF size past the end", SetU32(good, 4, uint32_t(good.size()))},
        {"truncated data", good.substr(0, good.size() - 1)},
        {"data size past the end", SetU32(good, 40, 0xFFFFFFF0u)},
        {"format size past the end", SetU32(good, 16, 0x7FFFFFFFu)},
        {"cut inside a chunk header",
         SetU32(good.substr(0, 36 + 4), 4, uint32_t(36 + 4 - 8))},
        {"block size not the frame size", [&] {
             std::string f = good;
             // Byte 32 is offset 12 of the fmt body, which starts at 12 + 8. Only its low byte
             // changes.
             f[12 + 8 + 12] = 4;  // block align of a mono 16-bit file is 2
             return f;
         }()},
    };
    for (const auto& c : cases) {
        WaveData wave;
        std::string error;
        EXPECT_FALSE(CDLoadWaveData(c.file.data(), c.file.size(), &wave, &error)) << c.what;
        // A refusal must also explain itself; a false result with an empty error fails the case.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // Null data with a nonzero size and no output must be refused, not read.
    EXPECT_FALSE(CDLoadWaveData(nullptr, 100, nullptr));
}

}  // namespace
