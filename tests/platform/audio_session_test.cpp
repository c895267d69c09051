// The audio manager's session stand-in on OpenAL Soft's null device: categories by mode, interruptions and the
// lost-context recovery, resigning and becoming active, and the report of music that played to its end.
#include <gtest/gtest.h>

#include <AL/alc.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/media/audio_manager.h"
#include "platform/media/audio_notifications.h"
#include "platform/media/simple_audio_engine.h"
#include "tests/support/test_context.h"
#include "tests/support/test_sound.h"

namespace {

const std::string kLongMusic = kelo_test::ToneWave(8000, 8000 * 4, 300.0, 0.3);

TEST(AudioSession, ModesChooseTheCategoryAndWhetherMusicPlays) {
    kelo_test::UseNullAudioDriver();
    const struct {
        int mode;
        bool otherAudio;
        const char* category;
        bool music;
    } cases[] = {
        {kAMM_FxOnly, false, kAudioSessionCategoryAmbient, false},
        {kAMM_FxPlusMusic, true, kAudioSessionCategorySoloAmbient, true},
        {kAMM_FxPlusMusicIfNoOtherAudio, false, kAudioSessionCategorySoloAmbient, true},
        {kAMM_FxPlusMusicIfNoOtherAudio, true, kAudioSessionCategoryAmbient, false},
        {kAMM_MediaPlayback, false, kAudioSessionCategoryPlayback, true},
        {kAMM_PlayAndRecord, false, kAudioSessionCategoryPlayAndRecord, true},
    };
    for (const auto& c : cases) {
        if (c.otherAudio)
            setenv("KELO_OTHER_AUDIO_PLAYING", "1", 1);
        else
            unsetenv("KELO_OTHER_AUDIO_PLAYING");
        CDAudioManager manager(c.mode, AudioDeviceSetup());
        EXPECT_EQ(manager.audioSessionCategory(), c.category) << c.mode << " " << c.otherAudio;
        EXPECT_EQ(manager.willPlayBackgroundMusic(), c.music) << c.mode << " " << c.otherAudio;
    }
    unsetenv("KELO_OTHER_AUDIO_PLAYING");
}

TEST(AudioSession, TheFirstEngineAnnouncesItsManager) {
    kelo_test::UseNullAudioDriver();
    kelo::TestContext context;
    kelo::ScopedContext scope(&context);
    int posted = 0;
    const int token = AddAudioObserver(kCDN_AudioManagerInitialised, [&posted] {
        ++posted;
        EXPECT_NE(SimpleAudioEngine::existingEngine(), nullptr);
    });
    SimpleAudioEngine::sharedEngine();
    SimpleAudioEngine::sharedEngine();
    EXPECT_EQ(posted, 1);
    SimpleAudioEngine::end();
    RemoveAudioObserver(token);
}

class AudioSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        kelo_test::UseNullAudioDriver();
        SimpleAudioEngine::configure(kAMM_FxPlusMusic);
        engine = SimpleAudioEngine::sharedEngine();
        manager = engine->audioManager();
        ASSERT_TRUE(engine->soundEngine()->functioning()) << "OpenAL's null device did not open";
        manager->audioSessionSetActive(true);
    }
    void TearDown() override {
        SimpleAudioEngine::end();
        SimpleAudioEngine::configure(kDefaultAudioManagerMode);
    }

    kelo::TestContext context;
    kelo::ScopedContext scope{&context};
    SimpleAudioEngine* engine = nullptr;
    CDAudioManager* manager = nullptr;
};

TEST_F(AudioSessionTest, AnInterruptionPausesAndItsEndResumes) {
    engine->playBackgroundMusic("long.wav", kLongMusic.data(), kLongMusic.size(), true);
    ASSERT_TRUE(engine->isBackgroundMusicPlaying());
    ALCcontext* effects = engine->soundEngine()->context();
    ASSERT_EQ(alcGetCurrentContext(), effects);

    manager->beginInterruption();
    EXPECT_TRUE(manager->interrupted());
    EXPECT_FALSE(manager->audioSessionActive());
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    manager->beginInterruption();  // once per interruption

    manager->endInterruption();
    EXPECT_FALSE(manager->interrupted());
    EXPECT_TRUE(manager->audioSessionActive());
    EXPECT_EQ(alcGetCurrentContext(), effects);
    EXPECT_TRUE(engine->isBackgroundMusicPlaying()) << "it was playing when the interruption began";
    manager->endInterruption();
    EXPECT_EQ(alcGetCurrentContext(), effects);
}

TEST_F(AudioSessionTest, MusicStaysOffAfterAnInterruptionWhenMusicIsOff) {
    manager->playBackgroundMusic("long.wav", kLongMusic.data(), kLongMusic.size(), true);
    manager->setMode(kAMM_FxOnly);
    ASSERT_TRUE(manager->isBackgroundMusicPlaying());
    manager->beginInterruption();
    manager->endInterruption();
    EXPECT_FALSE(manager->isBackgroundMusicPlaying());
}

TEST_F(AudioSessionTest, AnEffectFailingForWantOfAContextResumesTheSession) {
    const std::string tone = kelo_test::ToneWave(8000, 800, 440.0, 0.5);
    ASSERT_TRUE(engine->preloadEffect("fx", tone.data(), tone.size()));
    int posted = 0;
    const int token = AddAudioObserver(kCDN_BadAlContext, [&posted] { ++posted; });
    manager->beginInterruption();
    EXPECT_EQ(engine->playEffect("fx"), kSoundNoSource);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(manager->interrupted()) << "the lost context was recovered";
    EXPECT_EQ(alcGetCurrentContext(), engine->soundEngine()->context());
    const uint32_t id = engine->playEffect("fx");
    EXPECT_EQ(id & 0xFFFF, 2u) << "plays again, on the next source";
    RemoveAudioObserver(token);
}

TEST_F(AudioSessionTest, ResignBehaviours) {
    const struct {
        int behaviour;
        bool playingWhileResigned, playingAfter;
    } cases[] = {
        {kAMRBDoNothing, true, true},
        {kAMRBStopPlay, false, true},
        {kAMRBStop, false, false},
    };
    for (const auto& c : cases) {
        manager->setResignBehavior(c.behaviour, true);
        EXPECT_TRUE(manager->isObservingAppEvents());
        engine->playBackgroundMusic("long.wav", kLongMusic.data(), kLongMusic.size(), true);
        ASSERT_TRUE(engine->isBackgroundMusicPlaying());
        manager->applicationWillResignActive();
        EXPECT_EQ(manager->audioSessionCategory(), kAudioSessionCategoryAmbient);
        EXPECT_EQ(engine->isBackgroundMusicPlaying(), c.playingWhileResigned) << c.behaviour;
        manager->applicationDidBecomeActive();
        EXPECT_EQ(manager->audioSessionCategory(), kAudioSessionCategorySoloAmbient) << "the mode is set again";
        EXPECT_EQ(engine->isBackgroundMusicPlaying(), c.playingAfter) << c.behaviour;
    }
    manager->applicationWillTerminate();
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
}

TEST_F(AudioSessionTest, MusicPlayedToItsEndCallsTheCompletionListenerOnce) {
    int finished = 0;
    manager->setBackgroundMusicCompletionListener([&finished] { ++finished; });
    const std::string shortMusic = kelo_test::ToneWave(8000, 800, 300.0, 0.3);  // 0.1 s
    engine->playBackgroundMusic("short.wav", shortMusic.data(), shortMusic.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (finished == 0 && std::chrono::steady_clock::now() < deadline) {
        manager->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    manager->update();
    EXPECT_EQ(finished, 1);
}

}  // namespace
