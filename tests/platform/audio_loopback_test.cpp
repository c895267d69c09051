// Rendered audio through OpenAL Soft's loopback device: an effect of a known tone comes out with its length and
// level, gains scale it, and background music plays on its own stream that the effects volume does not reach.
#include <gtest/gtest.h>

#include <AL/alc.h>
#include <AL/alext.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_engine.h"
#include "platform/media/wave_data.h"
#include "tests/support/test_context.h"
#include "tests/support/test_sound.h"

namespace {

constexpr int kRate = 44100;

// A stereo float loopback device at 44.1 kHz; closed after everything made on it.
class Loopback {
public:
    Loopback() {
        kelo_test::UseNullAudioDriver();  // OpenAL reads its settings at the first call of the process
        open_ = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        if (open_ && render_) device_ = open_(nullptr);
        setup.device = device_;
        setup.contextAttributes = {
            ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, kRate, 0};
    }
    ~Loopback() {
        if (device_) alcCloseDevice(device_);
    }
    bool ok() const { return device_ != nullptr; }

    // `frames` stereo frames, interleaved.
    std::vector<float> Render(int frames) {
        std::vector<float> out(size_t(frames) * 2);
        render_(device_, out.data(), frames);
        return out;
    }

    AudioDeviceSetup setup;

private:
    LPALCLOOPBACKOPENDEVICESOFT open_ = nullptr;
    LPALCRENDERSAMPLESSOFT render_ = nullptr;
    ALCdevice* device_ = nullptr;
};

// Root mean square of both channels together over frames [begin, end).
double Rms(const std::vector<float>& s, size_t begin, size_t end) {
    double sum = 0.0;
    for (size_t i = begin * 2; i < end * 2; ++i) sum += double(s[i]) * s[i];
    return end > begin ? std::sqrt(sum / double((end - begin) * 2)) : 0.0;
}

// One past the last frame with any sound.
size_t SoundingFrames(const std::vector<float>& s) {
    for (size_t i = s.size(); i > 0; --i)
        if (std::fabs(s[i - 1]) > 1e-4f) return (i + 1) / 2;
    return 0;
}

TEST(AudioLoopback, AnEffectRendersWithItsLengthAndLevel) {
    Loopback loopback;
    ASSERT_TRUE(loopback.ok()) << "ALC_SOFT_loopback is missing";
    CDSoundEngine engine(loopback.setup);
    ASSERT_TRUE(engine.functioning());
    // A quarter second of 1 kHz at half of full scale.
    const std::string tone = kelo_test::ToneWave(kRate, kRate / 4, 1000.0, 0.5);
    ASSERT_TRUE(engine.loadBuffer(0, "tone", tone.data(), tone.size()));

    const uint32_t id = engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    ASSERT_EQ(id, 1u | 1u << 16);
    const std::vector<float> full = loopback.Render(kRate / 2);
    const size_t length = SoundingFrames(full);
    EXPECT_NEAR(double(length), kRate / 4.0, 64.0) << "the tone lasts 11025 frames";
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2) = 0.354. A centred mono source reaches both channels
    // alike at the mixer's centre-pan gain, which lies between the -6 dB of a linear pan law and the -3 dB of a
    // constant-power one: 0.177 to 0.25.
    const double full_rms = Rms(full, 1000, 10000);
    EXPECT_GE(full_rms, 0.177 - 0.005);
    EXPECT_LE(full_rms, 0.25 + 0.005);
    double left = 0.0, right = 0.0;
    for (size_t i = 1000; i < 10000; ++i) {
        left += double(full[i * 2]) * full[i * 2];
        right += double(full[i * 2 + 1]) * full[i * 2 + 1];
    }
    EXPECT_NEAR(left / right, 1.0, 0.01) << "centred";
    EXPECT_FALSE(engine.isPlaying(id));

    // Source gain and master gain scale it.
    engine.playSound(0, 0, 1.0f, 0.0f, 0.5f, false);
    EXPECT_NEAR(Rms(loopback.Render(kRate / 2), 1000, 10000) / full_rms, 0.5, 0.02);
    engine.setMasterGain(0.25f);
    engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    EXPECT_NEAR(Rms(loopback.Render(kRate / 2), 1000, 10000) / full_rms, 0.25, 0.02);
    engine.setMute(true);
    engine.playSound(0, 0, 1.0f, 0.0f, 1.0f, false);
    EXPECT_LT(Rms(loopback.Render(kRate / 2), 1000, 10000), 1e-4);
}

// Waits until the music's source sounds (the stream thread has queued its first buffers).
bool WaitForMusic(SimpleAudioEngine* engine) {
    MusicStream* stream = engine->audioManager()->backgroundMusic()->stream();
    for (int i = 0; i < 400 && stream; ++i) {
        if (stream->sourcePlaying() && stream->framesQueued() >= 8192) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(AudioLoopback, MusicPlaysOnItsOwnStreamUntouchedByTheEffectsVolume) {
    Loopback loopback;
    ASSERT_TRUE(loopback.ok());
    kelo::TestContext context;
    kelo::ScopedContext scope(&context);
    SimpleAudioEngine::configure(kAMM_FxPlusMusic, loopback.setup);
    {
        SimpleAudioEngine* engine = SimpleAudioEngine::sharedEngine();
        const std::string music = kelo_test::ToneWave(kRate, kRate * 2, 500.0, 0.5);
        const std::string effect = kelo_test::ToneWave(kRate, kRate, 1000.0, 0.5);
        ASSERT_TRUE(engine->preloadEffect("fx", effect.data(), effect.size()));
        engine->setEffectsVolume(0.0f);
        engine->playEffect("fx", 1.0f, 0.0f, 1.0f, true);
        engine->playBackgroundMusic("music.wav", music.data(), music.size(), true);
        EXPECT_TRUE(engine->isBackgroundMusicPlaying());
        ASSERT_TRUE(WaitForMusic(engine));
        const double level = Rms(loopback.Render(4096), 0, 4096);
        // The music alone at full volume: the tone's level at the centre pan (see above).
        EXPECT_GE(level, 0.177 - 0.005);
        EXPECT_LE(level, 0.25 + 0.005);

        engine->setBackgroundMusicVolume(0.5f);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // the stream thread applies it
        loopback.Render(4096);  // the mixer ramps gain changes over its next update
        EXPECT_NEAR(Rms(loopback.Render(4096), 0, 4096) / level, 0.5, 0.03);

        engine->stopBackgroundMusic();
        EXPECT_FALSE(engine->isBackgroundMusicPlaying());
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_LT(Rms(loopback.Render(4096), 0, 4096), 1e-4) << "music paused, effects at volume 0";
    }
    SimpleAudioEngine::end();
    SimpleAudioEngine::configure(kDefaultAudioManagerMode);
}

}  // namespace
