// kelo-sound: the WAV, Ogg and MP3 tones it writes decode to their length, and arguments it refuses without writing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/music_decoder.h"
#include "platform/media/wave_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the kelo-sound binary from BinDir inside the temporary directory, so relative output names
// land there, with all output discarded; it returns the exit code, or -1 when the process did not
// exit normally. The arguments are pasted into the shell command unquoted.
int SoundTool(const kelo_test::TempDir& dir, const std::string& args) {
    const std::string tool = std::filesystem::absolute(kelo_test::BinDir() + "/kelo-sound").string();
    const std::string command = "cd '" + dir.path() + "' && '" + tool + "' " + args + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KeloSoundTool, WritesToneFilesOfTheirLength) {
    kelo_test::TempDir dir;
    ASSERT_EQ(SoundTool(dir, "wav click.wav 22050 0.1 880 0.5"), 0);
    const std::string wav = kelo_test::ReadWholeFile(dir.Join("click.wav"));
    WaveData wave;
    ASSERT_TRUE(CDLoadWaveData(wav.data(), wav.size(), &wave));
    EXPECT_EQ(wave.format, kWaveMono16);
    EXPECT_EQ(wave.frequency, 22050);
    // 0.1 s at 22050 Hz is 2205 frames of two bytes each (mono 16-bit), so 4410 bytes of PCM.
    EXPECT_EQ(wave.pcm.size(), 2205u * 2);

    ASSERT_EQ(SoundTool(dir, "ogg theme.ogg 22050 0.5 440 0.3"), 0);
    const std::string ogg = kelo_test::ReadWholeFile(dir.Join("theme.ogg"));
    std::string error;
    std::unique_ptr<MusicDecoder> decoder = OpenMusicDecoder(std::vector<uint8_t>(ogg.begin(), ogg.end()), &error);
    ASSERT_NE(decoder, nullptr) << error;
    std::vector<int16_t> piece(4096);
    long total = 0;
    // Read is called until it returns zero or less; 0.5 s at 22050 Hz is 11025, and the decoded
    // count must equal it exactly, so any padding or cut by the encoder fails.
    for (long n; (n = decoder->Read(piece.data(), 4096)) > 0;) total += n;
    EXPECT_EQ(total, 11025);

    ASSERT_EQ(SoundTool(dir, "mp3 theme.mp3 22050 0.5 440 0.3"), 0);
    const std::string mp3 = kelo_test::ReadWholeFile(dir.Join("theme.mp3"));
    decoder = OpenMusicDecoder(std::vector<uint8_t>(mp3.begin(), mp3.end()), &error);
    ASSERT_NE(decoder, nullptr) << error;
    total = 0;
    for (long n; (n = decoder->Read(piece.data(), 4096)) > 0;) total += n;
    EXPECT_EQ(total, 11025);
}

TEST(KeloSoundTool, RefusesBadArguments) {
    kelo_test::TempDir dir;
    // Each of these, from no arguments at all to a nan in the last field, must exit 1 and must
    // leave no file named x behind.
    for (const char* args : {"", "flac x 22050 1 440 0.5", "mp3 x 96000 1 440 0.5", "wav x 22050 1 440",
                             "wav x 100 1 440 0.5", "wav x 22050 0 440 0.5", "wav x 22050 1 20000 0.5",
                             "wav x 22050 1 440 2", "wav x 22050.5 1 440 0.5", "wav x 22050 1 440 nan"}) {
        EXPECT_EQ(SoundTool(dir, args), 1) << args;
        EXPECT_FALSE(std::filesystem::exists(dir.Join("x"))) << args;
    }
    // An output path whose directory does not exist exits 2, apart from the argument refusals' 1.
    EXPECT_EQ(SoundTool(dir, "wav no/such/dir/x.wav 22050 1 440 0.5"), 2);
}

}  // namespace
