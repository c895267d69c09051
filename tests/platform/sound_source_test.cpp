// Lent sound sources, the fade curves and the property modifiers that drive them, and asynchronous buffer loading,
// on OpenAL Soft's null device.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/audio_interrupt_target_group.h"
#include "platform/media/audio_notifications.h"
#include "platform/media/buffer_manager.h"
#include "platform/media/float_interpolator.h"
#include "platform/media/property_modifier.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_engine.h"
#include "platform/media/sound_source.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_sound.h"

namespace {

// 8000 one-byte frames at 8 kHz make one second.
const std::string kSoundSourceSecond =
    kelo_test::WaveFile(1, 8, 8000, kelo_test::TonePcm(8, 1, 8000, 8000, 440.0, 0.5));
// 4000 two-byte frames at 8 kHz make half a second, in 8000 bytes.
const std::string kHalf = kelo_test::WaveFile(1, 16, 8000, kelo_test::TonePcm(16, 1, 8000, 4000, 440.0, 0.5));

TEST(FloatInterpolator, Curves) {
    const struct {
        int type;
        float start, end, t, expected;
    } cases[] = {
        {kIT_Linear, 0, 10, 0.25f, 2.5f},
        {kIT_Linear, 10, 0, 0.25f, 7.5f},
        {kIT_SCurve, 0, 1, 0.25f, 0.15625f},  // t^2 (3 - 2t)
        {kIT_SCurve, 0, 1, 0.5f, 0.5f},
        {kIT_Exponential, 0, 1, 0.0f, 0.0f},  // rising: the start itself at 0
        {kIT_Exponential, 0, 1, 0.5f, 0.03125f - 0.001f},
        {kIT_Exponential, 1, 0, 0.1f, 0.5f},  // falling: 1 - (1 - 2^-1)
        {kIT_Exponential, 1, 0, 0.0f, 1.0f},
        {kIT_Linear, 3, 7, 1.0f, 7.0f},  // t >= 1: the end, whatever the type
        {9, 3, 7, 1.5f, 7.0f},
        {9, 3, 7, 0.5f, 0.0f},  // unknown type
    };
    // Each case builds a fresh interpolator and checks interpolate(t) to within 1e-6. For example,
    // the S-curve at t = 0.25 gives 0.0625 × 2.5 = 0.15625. From t = 1 on, the end comes back even
    // for the unknown type 9, while below 1 that type gives 0.
    for (const auto& c : cases)
        EXPECT_NEAR(CDFloatInterpolator(c.start, c.end, c.type).interpolate(c.t), c.expected, 1e-6f)
            << c.type << " " << c.start << "->" << c.end << " at " << c.t;
}

class SoundSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        kelo_test::UseNullAudioDriver();
        context.resourceDir = dir.path();
        audio = SimpleAudioEngine::sharedEngine();
        engine = audio->soundEngine();
        ASSERT_TRUE(engine->functioning()) << "OpenAL's null device did not open";
        // Both buffers are preloaded here and their ids cached, so each test can lend or play them
        // without loading.
        ASSERT_TRUE(audio->preloadEffect("second", kSoundSourceSecond.data(), kSoundSourceSecond.size()));
        ASSERT_TRUE(audio->preloadEffect("half", kHalf.data(), kHalf.size()));
        second = audio->bufferManager()->bufferForFile("second", nullptr, 0, false);
        half = audio->bufferManager()->bufferForFile("half", nullptr, 0, false);
    }
    void TearDown() override { SimpleAudioEngine::end(); }

    kelo_test::TempDir dir;
    kelo::TestContext context;
    kelo::ScopedContext scope{&context};
    SimpleAudioEngine* audio = nullptr;
    CDSoundEngine* engine = nullptr;
    int second = -1, half = -1;
};

TEST_F(SoundSourceTest, ALentSourceIsNeverTakenByEffectsUntilItGoes) {
    // A source is lent from group 0 with buffer second. It starts at pitch 1, pan 0 and gain 1,
    // not looping, and its duration comes from the buffer.
    std::unique_ptr<CDSoundSource> source = engine->soundSourceForSound(second, 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->soundId(), second);
    EXPECT_FLOAT_EQ(source->pitch(), 1.0f);
    EXPECT_FLOAT_EQ(source->pan(), 0.0f);
    EXPECT_FLOAT_EQ(source->gain(), 1.0f);
    EXPECT_FALSE(source->looping());
    EXPECT_FLOAT_EQ(source->durationInSeconds(), 1.0f);
    EXPECT_TRUE(source->play());
    EXPECT_TRUE(source->isPlaying());
    // 40 effects go round the 31 other sources; the lent one keeps playing.
    for (int i = 0; i < 40; ++i) {
        const uint32_t id = engine->playSound(second, 0, 1.0f, 0.0f, 1.0f, false);
        ASSERT_NE(id, kSoundNoSource);
        // The low 16 bits minus one give the source index. No effect ever lands on the lent
        // source, although 40 plays are more than the 31 free sources.
        EXPECT_NE(int(id & 0xFFFF) - 1, source->sourceIndex());
    }
    EXPECT_TRUE(source->isPlaying());
    // Regrouping keeps it locked.
    engine->defineSourceGroups({16, 16});
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(int(engine->playSound(second, 0, 1, 0, 1, false) & 0xFFFF) - 1, source->sourceIndex());

    EXPECT_TRUE(source->setSoundId(half));
    EXPECT_FLOAT_EQ(source->durationInSeconds(), 0.5f);
    // Entry 63 is empty, so the switch is refused and the source keeps the half buffer it already
    // had.
    EXPECT_FALSE(source->setSoundId(63)) << "an empty buffer";
    EXPECT_EQ(source->soundId(), half);

    const int index = source->sourceIndex();
    source.reset();  // given back: effects may take it again
    bool taken = false;
    // 32 plays go round all the sources, so one of them lands on the returned index if it is free
    // again.
    for (int i = 0; i < 32 && !taken; ++i)
        taken = int(engine->playSound(half, 0, 1, 0, 1, false) & 0xFFFF) - 1 == index;
    EXPECT_TRUE(taken);
}

TEST_F(SoundSourceTest, NoSourceForAnUnloadedBufferOrAFullGroup) {
    // An empty entry and a group that does not exist both lend nothing.
    EXPECT_EQ(engine->soundSourceForSound(63, 0), nullptr);
    EXPECT_EQ(engine->soundSourceForSound(second, 5), nullptr);
    engine->defineSourceGroups({2, 30});
    auto a = engine->soundSourceForSound(second, 0);
    auto b = engine->soundSourceForSound(second, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(engine->soundSourceForSound(second, 0), nullptr) << "both members are lent";
    // Lent sources are not stolen either: with both members of group 0 lent, an effect finds no
    // source.
    EXPECT_EQ(engine->playSound(second, 0, 1, 0, 1, false), kSoundNoSource);
}

TEST_F(SoundSourceTest, MuteKeepsTheGainAndDisablingStops) {
    auto source = engine->soundSourceForSound(second, 0);
    ASSERT_NE(source, nullptr);
    source->setGain(0.5f);
    source->setMute(true);
    // Muting keeps the stored gain, and a gain set while muted is the one reported after unmuting.
    EXPECT_FLOAT_EQ(source->gain(), 0.5f);
    source->setGain(0.25f);
    EXPECT_FLOAT_EQ(source->gain(), 0.25f);
    source->setMute(false);
    EXPECT_FLOAT_EQ(source->gain(), 0.25f);
    ASSERT_TRUE(source->play());
    source->setEnabled(false);
    // Disabling stops the playing source, and it stays unplayable while disabled.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_FALSE(source->play()) << "a disabled source does not play";
}

TEST_F(SoundSourceTest, ModifiersFadeTheirPropertyAndStopAtTheEndWhenAsked) {
    auto source = engine->soundSourceForSound(second, 0);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->play());
    // The fader drives gain from 1 to 0 on a linear curve and is asked to stop at the end.
    // modify(0.25) sets 1 + (0 − 1) × 0.25 = 0.75.
    CDSoundSourceFader fader(source.get(), kIT_Linear, 1.0f, 0.0f, true);
    fader.modify(0.25f);
    EXPECT_NEAR(source->gain(), 0.75f, 1e-6f);
    EXPECT_TRUE(source->isPlaying());
    fader.modify(1.0f);
    EXPECT_FLOAT_EQ(source->gain(), 0.0f);
    EXPECT_FALSE(source->isPlaying()) << "stopped at the end";

    CDSoundSourcePanner panner(source.get(), kIT_SCurve, -1.0f, 1.0f, false);
    panner.modify(0.5f);
    // The S-curve from -1 to 1 passes the midpoint at t = 0.5, so pan is 0.
    EXPECT_NEAR(source->pan(), 0.0f, 1e-6f);
    CDSoundSourcePitchBender bender(source.get(), kIT_Linear, 1.0f, 2.0f, false);
    bender.setEndValue(1.5f);
    // setEndValue replaces the end given to the constructor, and a t past 1 gives that end, 1.5.
    bender.modify(2.0f);
    EXPECT_FLOAT_EQ(source->pitch(), 1.5f);

    CDSoundEngineFader master(engine, kIT_Linear, 1.0f, 0.5f, true);
    const uint32_t id = engine->playSound(second, 0, 1, 0, 1, false);
    // The engine fader moves master gain from 1 to 0.5, so halfway it is 0.75. Its stop flag stops
    // every effect when it reaches the end.
    master.modify(0.5f);
    EXPECT_NEAR(engine->masterGain(), 0.75f, 1e-6f);
    EXPECT_TRUE(engine->isPlaying(id));
    master.modify(1.0f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
    EXPECT_FALSE(engine->isPlaying(id)) << "the engine fader stops every effect";
}

TEST_F(SoundSourceTest, AsynchronousLoadsFillTheirBuffersAndPostOnce) {
    dir.Write("a.wav", kHalf);
    dir.Write("b.wav", kSoundSourceSecond);
    dir.Write("bad.wav", "RIFF");
    int posted = 0;
    // The observer counts each completion notice, and the token it returns is used to remove it
    // afterwards.
    const int token = AddAudioObserver(kCDN_AsynchLoadComplete, [&posted] { ++posted; });
    // The requests mix a relative name, an absolute path with an id past the table, a truncated
    // file and a missing one.
    engine->loadBuffersAsynchronously({{10, "a.wav"}, {70, dir.Join("b.wav")}, {11, "bad.wav"}, {12, "none.wav"}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Polls until the engine reports the load complete, with 20 seconds as the limit. A second
    // take then answers false, and the observer still counts one.
    while (!engine->takeAsynchLoadComplete() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(engine->takeAsynchLoadComplete()) << "once per load";
    EXPECT_EQ(posted, 1);
    RemoveAudioObserver(token);
    EXPECT_FLOAT_EQ(engine->asynchLoadProgress(), 1.0f);
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(10), 0.5f);
    EXPECT_FLOAT_EQ(engine->bufferDurationInSeconds(70), 1.0f);
    // Id 70 is past the 64-entry table, so the table grows by 16 to 80.
    EXPECT_EQ(engine->bufferTotal(), 80) << "the table grew for id 70";
    // Files that fail in the background leave their entries empty, not failed.
    EXPECT_EQ(engine->bufferState(11), kBufferEmpty);
    EXPECT_EQ(engine->bufferState(12), kBufferEmpty);
    EXPECT_NE(engine->playSound(10, 0, 1, 0, 1, false), kSoundNotPlayed);
}

TEST_F(SoundSourceTest, AnEngineGoingWhileLoadingWaitsForTheLoader) {
    // Eight one-second files give the loader work in hand when the second batch and the engine's
    // end arrive. The test passes when it ends without hanging.
    for (int i = 0; i < 8; ++i) dir.Write("f" + std::to_string(i) + ".wav", kSoundSourceSecond);
    std::vector<CDBufferLoadRequest> requests;
    for (int i = 0; i < 8; ++i) requests.push_back({20 + i, "f" + std::to_string(i) + ".wav"});
    engine->loadBuffersAsynchronously(requests);
    engine->loadBuffersAsynchronously(requests);  // waits for the first
    SimpleAudioEngine::end();                     // joins the second
}

TEST_F(SoundSourceTest, SourcesByKeyAndGroupsThatMuteAndDisableTogether) {
    dir.Write("fx/tone.wav", kHalf);
    // The key is not loaded, so it is read as a file under the resource directory, loaded, and
    // then a source is lent for it.
    std::unique_ptr<CDSoundSource> a = audio->soundSourceForFile("fx/tone.wav");
    ASSERT_NE(a, nullptr) << "loaded from its file";
    EXPECT_FLOAT_EQ(a->durationInSeconds(), 0.5f);
    // A key with neither a buffer nor a file gives no source.
    EXPECT_EQ(audio->soundSourceForFile("fx/none.wav"), nullptr);
    // A key preloaded in SetUp is found without touching the disk.
    std::unique_ptr<CDSoundSource> b = audio->soundSourceForFile("second");
    ASSERT_NE(b, nullptr);
    a->setGain(0.5f);

    // The group passes mute and enabled on to every member. A member added later takes on the
    // group's current state.
    CDAudioInterruptTargetGroup group;
    group.addAudioInterruptTarget(a.get());
    group.setMute(true);
    EXPECT_TRUE(a->mute());
    group.addAudioInterruptTarget(b.get());  // takes the group's state
    EXPECT_TRUE(b->mute());
    group.addAudioInterruptTarget(engine);
    // The engine itself can be a member of the group.
    EXPECT_TRUE(engine->mute());
    group.setMute(false);
    EXPECT_FALSE(a->mute());
    EXPECT_FALSE(engine->mute());
    // Unmuting brings back the gain a had before muting.
    EXPECT_FLOAT_EQ(a->gain(), 0.5f);
    ASSERT_TRUE(b->play());
    // The engine is removed before disabling, so it stays enabled.
    group.removeAudioInterruptTarget(engine);
    group.setEnabled(false);
    EXPECT_FALSE(b->isPlaying()) << "disabling stops";
    EXPECT_FALSE(a->enabled());
    EXPECT_TRUE(engine->enabled()) << "no longer a member";
    // The group counts its two remaining members, a and b.
    EXPECT_EQ(group.size(), 2u);
}

}  // namespace
