// The effect engine and its facade on OpenAL Soft's null device: buffer ids and table growth, keys that are never
// reloaded, source stealing and dead ids, master gain under mute, durations, and the ids of effects that cannot play.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/buffer_manager.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_engine.h"
#include "platform/media/wave_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_sound.h"

namespace {

// One second of 8-bit mono at 8 kHz: long enough to be playing still when a test looks.
const std::string kSoundEngineSecond =
    kelo_test::WaveFile(1, 8, 8000, kelo_test::TonePcm(8, 1, 8000, 8000, 440.0, 0.5));

// Each test gets a fresh shared engine on the null driver, with the temporary directory as its
// resource root. TearDown ends the shared engine, and the ids and table sizes the tests expect
// assume a new one: 32 sources and 64 buffer entries.
class SoundEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The null driver is chosen before sharedEngine opens a device. If the device still
        // failed, the functioning check stops the test before any assertion on ids.
        kelo_test::UseNullAudioDriver();
        context.resourceDir = dir.path();
        engine = SimpleAudioEngine::sharedEngine();
        ASSERT_TRUE(engine->soundEngine()->functioning()) << "OpenAL's null device did not open";
    }
    void TearDown() override { SimpleAudioEngine::end(); }

    // Looks up the id the buffer manager holds for a key, passing no bytes, zero length and false.
    // It answers -1 for a key that is not loaded, even one whose file exists (see the manager
    // tests), so the call never loads anything.
    int BufferId(const std::string& key) { return engine->bufferManager()->bufferForFile(key, nullptr, 0, false); }

    kelo_test::TempDir dir;
    kelo::TestContext context;
    // The scope takes the address of context, so it is declared after context: it is built after
    // it and torn down before it.
    kelo::ScopedContext scope{&context};
    SimpleAudioEngine* engine = nullptr;
};

// A fresh engine has 32 sources, a 64-entry buffer table and one source group, and a second
// sharedEngine call returns the same object.
TEST_F(SoundEngineTest, StartsWith32SourcesAnd64Buffers) {
    CDSoundEngine* e = engine->soundEngine();
    EXPECT_EQ(e->sourceTotal(), 32);
    EXPECT_EQ(e->bufferTotal(), 64);
    EXPECT_EQ(e->sourceGroupTotal(), 1);
    EXPECT_TRUE(e->getGainWorks());
    EXPECT_EQ(SimpleAudioEngine::sharedEngine(), engine);
}

TEST_F(SoundEngineTest, The65thKeyGrowsTheTableAndFreedIdsAreReused) {
    CDSoundEngine* e = engine->soundEngine();
    // Keys k0 to k63 take ids 0 to 63 in order, which fills the table without growing it.
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(
            engine->preloadEffect("k" + std::to_string(i), kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    EXPECT_EQ(e->bufferTotal(), 64);
    ASSERT_TRUE(engine->preloadEffect("k64", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    // The 65th key gets id 64, one past the table, so the table grows by 16, from 64 to 80
    // entries.
    EXPECT_EQ(BufferId("k64"), 64);
    EXPECT_EQ(e->bufferTotal(), 80);

    engine->unloadEffect("k3");
    engine->unloadEffect("k7");
    EXPECT_EQ(BufferId("k3"), -1);
    // Unloading forgets the key and also empties the table entry.
    EXPECT_EQ(e->bufferState(3), kBufferEmpty);
    ASSERT_TRUE(engine->preloadEffect("new", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    // Freed ids come back last in, first out: k3 was freed before k7, so id 7 is handed out first
    // and then id 3.
    EXPECT_EQ(BufferId("new"), 7) << "the most recently freed id first";
    ASSERT_TRUE(engine->preloadEffect("newer", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    EXPECT_EQ(BufferId("newer"), 3);
    ASSERT_TRUE(engine->preloadEffect("newest", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    // With no freed id left, ids carry on past the highest one handed out: 64 + 1 = 65. That is
    // still inside the 80-entry table, so the table does not grow.
    EXPECT_EQ(BufferId("newest"), 65);
}

TEST_F(SoundEngineTest, LoadingPastTheTableGrowsInStepsOf16) {
    CDSoundEngine* e = engine->soundEngine();
    // The wave is decoded once by hand, so the engine can be fed raw PCM, format and rate
    // directly, without the buffer manager or its keys.
    const WaveData wave = [] {
        WaveData w;
        CDLoadWaveData(kSoundEngineSecond.data(), kSoundEngineSecond.size(), &w);
        return w;
    }();
    ASSERT_TRUE(e->loadBufferFromData(100, wave.pcm.data(), wave.format, int32_t(wave.pcm.size()), wave.frequency));
    // The table grows in steps of 16 until it covers the id: 64 becomes 80, then 96, then 112, the
    // first size that holds id 100.
    EXPECT_EQ(e->bufferTotal(), 112);
    // A negative id is refused outright. A null PCM pointer for id 5 is refused too, and it leaves
    // the entry marked failed, unlike the empty state that unloading leaves.
    EXPECT_FALSE(e->loadBufferFromData(-1, wave.pcm.data(), wave.format, 8, wave.frequency));
    EXPECT_FALSE(e->loadBufferFromData(5, nullptr, wave.format, 8, wave.frequency));
    EXPECT_EQ(e->bufferState(5), kBufferFailed);
}

TEST_F(SoundEngineTest, PreloadingAKnownKeyDoesNotReload) {
    // 44100 zero bytes of 16-bit mono at 22050 Hz is 2 bytes a frame, which gives 22050 frames:
    // one second.
    const std::string shortOne = kelo_test::WaveFile(1, 16, 22050, std::string(44100, '\0'));
    ASSERT_TRUE(engine->preloadEffect("a.wav", shortOne.data(), shortOne.size()));
    const int id = BufferId("a.wav");
    EXPECT_FLOAT_EQ(engine->soundEngine()->bufferDurationInSeconds(id), 1.0f);
    // Other bytes under the same key: the buffer stays as it was.
    EXPECT_TRUE(engine->preloadEffect("a.wav", kSoundEngineSecond.data(), kSoundEngineSecond.size() / 2));
    EXPECT_EQ(BufferId("a.wav"), id);
    // The size and rate are still those of the first file, not the 8 kHz bytes passed second, even
    // though the second preload reported success.
    EXPECT_EQ(engine->soundEngine()->bufferSizeInBytes(id), 44100);
    EXPECT_EQ(engine->soundEngine()->bufferFrequencyInHertz(id), 22050);
}

TEST_F(SoundEngineTest, Durations) {
    const struct {
        int channels, bits, rate;
        size_t bytes;
        float seconds;
    } cases[] = {
        {1, 16, 22050, 44100, 1.0f},  // 2 bytes a frame
        {1, 8, 8000, 4000, 0.5f},     // 1 byte a frame
        {2, 8, 11025, 44100, 2.0f},   // 2 bytes a frame
        {2, 16, 44100, 88200, 0.5f},  // 4 bytes a frame
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string key = "d" + std::to_string(n++);
        const std::string file = kelo_test::WaveFile(c.channels, c.bits, c.rate, std::string(c.bytes, '\0'));
        ASSERT_TRUE(engine->preloadEffect(key, file.data(), file.size()));
        // Duration is bytes / (channels × bits/8 × rate). For example, the third case gives 44100
        // / (2 × 1 × 11025) = 2.0 seconds.
        EXPECT_FLOAT_EQ(engine->soundEngine()->bufferDurationInSeconds(BufferId(key)), c.seconds) << key;
    }
    // Only ids 0 to 3 were loaded, so entry 63 is in range but empty. Ids out of range on either
    // side also answer -1.
    EXPECT_EQ(engine->soundEngine()->bufferDurationInSeconds(63), -1.0f) << "an empty entry";
    EXPECT_EQ(engine->soundEngine()->bufferDurationInSeconds(500), -1.0f);
    EXPECT_EQ(engine->soundEngine()->bufferFrequencyInHertz(-1), -1);
}

TEST_F(SoundEngineTest, UndecodableAndMissingEffectsAreNotRemembered) {
    const std::string bad = kelo_test::WaveFile(3, 16, 22050, std::string(60, '\0'));
    // A three-channel wave is refused, so the preload fails.
    EXPECT_FALSE(engine->preloadEffect("bad.wav", bad.data(), bad.size()));
    EXPECT_EQ(BufferId("bad.wav"), -1);
    EXPECT_EQ(engine->playEffect("bad.wav"), kSoundNotPlayed);
    // No bytes means the key is read as a file under the resource directory. No such file exists,
    // so this preload fails too.
    EXPECT_FALSE(engine->preloadEffect("missing.wav", nullptr, 0));
    EXPECT_EQ(engine->playEffect("missing.wav"), kSoundNotPlayed);
    // Neither failed preload left a key behind in the buffer manager.
    EXPECT_EQ(engine->bufferManager()->loadedCount(), 0u);
    // Each failure gave its id back: both tried id 0, and the next key gets it.
    ASSERT_TRUE(engine->preloadEffect("good.wav", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    EXPECT_EQ(BufferId("good.wav"), 0);
}

TEST_F(SoundEngineTest, EffectsLoadFromBundleFilesWithoutBytes) {
    dir.Write("media/sound/tone.wav", kSoundEngineSecond);
    // With a null pointer and zero length, the key is taken as a path under context.resourceDir,
    // which SetUp set to the temporary directory.
    EXPECT_TRUE(engine->preloadEffect("media/sound/tone.wav", nullptr, 0));
    EXPECT_FLOAT_EQ(engine->soundEngine()->bufferDurationInSeconds(BufferId("media/sound/tone.wav")), 1.0f);
}

TEST_F(SoundEngineTest, The33rdEffectStealsTheFirstSourceAndItsIdGoesDead) {
    ASSERT_TRUE(engine->preloadEffect("tone", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    std::vector<uint32_t> ids;
    // The plays loop, so all 32 sources are still busy when the 33rd effect is asked for.
    for (int i = 0; i < 32; ++i) ids.push_back(engine->playEffect("tone", 1.0f, 0.0f, 1.0f, true));
    for (int i = 0; i < 32; ++i) {
        // The low 16 bits of an id hold the source index plus one, and the bits above hold that
        // source's use count. On the first pass, source i returns (i + 1) | 1 << 16.
        EXPECT_EQ(ids[size_t(i)], uint32_t(i + 1) | 1u << 16) << i;
        EXPECT_TRUE(engine->soundEngine()->isPlaying(ids[size_t(i)])) << i;
    }
    // With every source busy, the engine takes source index 0 again and raises its use count to 2,
    // so the old id ids[0] no longer matches it.
    const uint32_t stolen = engine->playEffect("tone", 1.0f, 0.0f, 1.0f, true);
    EXPECT_EQ(stolen, 1u | 2u << 16) << "source 1 again, used twice";
    EXPECT_FALSE(engine->soundEngine()->isPlaying(ids[0]));
    engine->stopEffect(ids[0]);  // dead: does nothing
    EXPECT_TRUE(engine->soundEngine()->isPlaying(stolen));
    engine->stopEffect(stolen);
    EXPECT_FALSE(engine->soundEngine()->isPlaying(stolen));
    EXPECT_TRUE(engine->soundEngine()->isPlaying(ids[1]));
    // Zero and the two failure codes never name a live source, so stopping them leaves the other
    // sources playing.
    for (uint32_t none : {0u, kSoundNotPlayed, kSoundNoSource}) engine->stopEffect(none);
    EXPECT_TRUE(engine->soundEngine()->isPlaying(ids[1]));
}

TEST_F(SoundEngineTest, NonInterruptibleGroupsRefuseWhenFull) {
    CDSoundEngine* e = engine->soundEngine();
    ASSERT_TRUE(engine->preloadEffect("tone", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    const int id = BufferId("tone");
    // The 32 sources are split into a group of 2 and a group of 30. Group 0 holds source indexes 0
    // and 1, and group 1 starts at index 2, which is id low bits 3.
    e->defineSourceGroups({2, 30});
    e->setSourceGroupNonInterruptible(0, true);
    EXPECT_EQ(e->playSound(id, 0, 1, 0, 1, true), 1u | 1u << 16);
    EXPECT_EQ(e->playSound(id, 0, 1, 0, 1, true), 2u | 1u << 16);
    // Group 0 is full and non-interruptible, so instead of stealing a source it answers
    // kSoundNoSource.
    EXPECT_EQ(e->playSound(id, 0, 1, 0, 1, true), kSoundNoSource);
    EXPECT_EQ(e->playSound(id, 1, 1, 0, 1, true), 3u | 1u << 16) << "the second group starts at source 3";
    EXPECT_EQ(e->playSound(id, 2, 1, 0, 1, true), kSoundNoSource) << "no such group";
    e->setSourceGroupEnabled(1, true);  // sets the refuse flag
    // A group with the refuse flag set answers kSoundNotPlayed, not the kSoundNoSource given for a
    // full or unknown group.
    EXPECT_EQ(e->playSound(id, 1, 1, 0, 1, true), kSoundNotPlayed);
}

TEST_F(SoundEngineTest, EffectsThatCannotPlay) {
    ASSERT_TRUE(engine->preloadEffect("tone", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    // An unknown key and a disabled facade both give kSoundNotPlayed. Enabling the facade again
    // lets the loaded key play.
    EXPECT_EQ(engine->playEffect("unknown"), kSoundNotPlayed);
    engine->setEnabled(false);
    EXPECT_EQ(engine->playEffect("tone"), kSoundNotPlayed);
    engine->setEnabled(true);
    EXPECT_NE(engine->playEffect("tone"), kSoundNotPlayed);
}

TEST_F(SoundEngineTest, MuteKeepsTheMasterGain) {
    engine->setEffectsVolume(0.8f);
    engine->setMute(true);
    // Muting does not overwrite the stored volume. A volume set while muted is the one reported
    // after unmuting, and a mute/unmute pair changes nothing.
    EXPECT_FLOAT_EQ(engine->effectsVolume(), 0.8f);
    engine->setEffectsVolume(0.5f);
    engine->setMute(false);
    EXPECT_FLOAT_EQ(engine->effectsVolume(), 0.5f);
    engine->setMute(true);
    engine->setMute(false);
    EXPECT_FLOAT_EQ(engine->effectsVolume(), 0.5f);
}

TEST_F(SoundEngineTest, UnloadingStopsTheSourcesPlayingTheBuffer) {
    ASSERT_TRUE(engine->preloadEffect("tone", kSoundEngineSecond.data(), kSoundEngineSecond.size()));
    const uint32_t id = engine->playEffect("tone", 1.0f, 0.0f, 1.0f, true);
    ASSERT_TRUE(engine->soundEngine()->isPlaying(id));
    engine->unloadEffect("tone");
    // Unloading a buffer stops the looping source that plays it. It also forgets the key, so the
    // next playEffect does not reload it and answers kSoundNotPlayed.
    EXPECT_FALSE(engine->soundEngine()->isPlaying(id));
    EXPECT_EQ(engine->playEffect("tone"), kSoundNotPlayed);
}

}  // namespace
