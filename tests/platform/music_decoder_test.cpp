// Music decoders over bytes in memory: an Ogg Vorbis file made here decodes to exactly its length, again after a
// rewind, and so does an MP3 file made here; WAV music turns 8-bit samples into 16-bit ones; bytes no decoder accepts
// are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/media/music_decoder.h"
#include "tests/support/test_sound.h"

namespace {

std::vector<uint8_t> MusicBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every frame to the end, in pieces of an odd size.
std::vector<int16_t> DecodeAll(MusicDecoder& decoder) {
    std::vector<int16_t> all, piece(size_t(1000) * size_t(decoder.channels()));
    for (;;) {
        const long n = decoder.Read(piece.data(), 1000);
        if (n <= 0) break;
        all.insert(all.end(), piece.begin(), piece.begin() + n * decoder.channels());
    }
    return all;
}

TEST(MusicDecoder, OggVorbisHasItsExactDuration) {
    // 1.5 s of 440 Hz at 22.05 kHz.
    const std::string ogg = kelo_test::ToneOgg(22050, 33075, 440.0, 0.5);
    std::string error;
    std::unique_ptr<MusicDecoder> decoder = OpenMusicDecoder(MusicBytes(ogg), &error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_EQ(decoder->channels(), 1);
    EXPECT_EQ(decoder->rate(), 22050);
    const std::vector<int16_t> first = DecodeAll(*decoder);
    EXPECT_EQ(first.size(), 33075u);
    EXPECT_DOUBLE_EQ(double(first.size()) / decoder->rate(), 1.5);
    // The level of the tone survives the lossy round trip: RMS 0.5 / sqrt(2) of full scale.
    double sum = 0.0;
    for (size_t i = 2000; i < 30000; ++i) sum += double(first[i]) * first[i];
    EXPECT_NEAR(std::sqrt(sum / 28000.0) / 32767.0, 0.354, 0.02);

    ASSERT_TRUE(decoder->Rewind());
    EXPECT_EQ(DecodeAll(*decoder).size(), 33075u);
}

TEST(MusicDecoder, Mp3HasItsExactDurationThroughTheLameTag) {
    // 1.5 s of 440 Hz at 22.05 kHz: the tag tells the decoder the encoder's delay and padding to drop.
    const std::string mp3 = kelo_test::ToneMp3(22050, 33075, 440.0, 0.5);
    ASSERT_FALSE(mp3.empty());
    std::string error;
    std::unique_ptr<MusicDecoder> decoder = OpenMusicDecoder(MusicBytes(mp3), &error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_EQ(decoder->channels(), 1);
    EXPECT_EQ(decoder->rate(), 22050);
    const std::vector<int16_t> first = DecodeAll(*decoder);
    EXPECT_EQ(first.size(), 33075u);
    double sum = 0.0;
    for (size_t i = 2000; i < 30000; ++i) sum += double(first[i]) * first[i];
    EXPECT_NEAR(std::sqrt(sum / 28000.0) / 32767.0, 0.354, 0.02);
    ASSERT_TRUE(decoder->Rewind());
    EXPECT_EQ(DecodeAll(*decoder).size(), 33075u);
}

TEST(MusicDecoder, WaveMusicIsSixteenBit) {
    const std::string file = kelo_test::WaveFile(2, 8, 8000, std::string("\x80\xFF\x00\x80", 4));
    std::string error;
    std::unique_ptr<MusicDecoder> decoder = OpenMusicDecoder(MusicBytes(file), &error);
    ASSERT_NE(decoder, nullptr) << error;
    EXPECT_EQ(decoder->channels(), 2);
    EXPECT_EQ(decoder->rate(), 8000);
    EXPECT_EQ(DecodeAll(*decoder), (std::vector<int16_t>{0, 127 * 256, -128 * 256, 0}));
}

TEST(MusicDecoder, RefusedBytes) {
    const std::string ogg = kelo_test::ToneOgg(22050, 4000, 440.0, 0.5);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"nothing", ""},
        {"text", std::string(5000, 'x')},
        {"zeros", std::string(5000, '\0')},
        {"Ogg header only", ogg.substr(0, 40)},
        {"WAV of 24-bit samples", kelo_test::WaveFile(1, 24, 8000, std::string(30, '\0'))},
        {"truncated WAV", kelo_test::ToneWave(8000, 100, 440.0, 0.5).substr(0, 100)},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(OpenMusicDecoder(MusicBytes(c.bytes), &error), nullptr) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

}  // namespace
