// Sound resources: kinds by extension, the case-insensitive index, failed loads of bad files, effects gated by the
// enable mask, the one current music, and bulk unloading through the platform context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/my_context.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_sound.h"

namespace {

// The shared tone bytes for every file these tests write. cut.wav takes its first half to make a
// truncated file.
const std::string kSoundManagerTone = kelo_test::ToneWave(22050, 22050, 440.0, 0.5);

// The kind comes from the extension alone, matched without regard to case: .wav is an effect, and
// .mp3 and .ogg are music. The dot and extension must end the name, so ".wav" counts, while "wav",
// "a_wav", "a.wavs" and "a.ogg.txt" do not. Null and empty names give none.
TEST(SoundKind, Extensions) {
    const struct {
        const char* name;
        SoundKind kind;
    } cases[] = {
        {"a.wav", kSoundKindEffect},   {"A.WAV", kSoundKindEffect},
        {".wav", kSoundKindEffect},    {"dir/x.Wav", kSoundKindEffect},
        {"m.mp3", kSoundKindMusic},    {"m.OGG", kSoundKindMusic},
        {".mp3", kSoundKindMusic},     {"a.wave", kSoundKindNone},
        {"a.wavs", kSoundKindNone},    {"awav", kSoundKindNone},
        {"wav", kSoundKindNone},       {"av", kSoundKindNone},
        {"", kSoundKindNone},          {nullptr, kSoundKindNone},
        {"a.ogg.txt", kSoundKindNone}, {"a_wav", kSoundKindNone},
    };
    for (const auto& c : cases) EXPECT_EQ(SoundKindOfName(c.name), c.kind) << (c.name ? c.name : "null");
}

class SoundManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kelo_test::UseNullAudioDriver();
        context.resourceDir = dir.path();
        dir.Write("tone.wav", kSoundManagerTone);
    }
    // The manager is destroyed first, while the shared engine still exists, and only then is the
    // engine ended.
    void TearDown() override {
        mgr.reset();
        SimpleAudioEngine::end();
    }
    // Get is what loads an entry; Acquire only registers the name.
    ISound* Get(SoundMgr::HandleType h) { return mgr->Get(h); }

    kelo_test::TempDir dir;
    kelo::TestContext context;
    kelo::ScopedContext scope{&context};
    std::unique_ptr<SoundMgr> mgr{new SoundMgr(4096)};
};

TEST_F(SoundManagerTest, NamesDifferingInCaseShareOneEffectEntry) {
    SoundMgr::HandleType a = mgr->Acquire("tone.wav", 0);
    SoundMgr::HandleType b = mgr->Acquire("TONE.WAV", 0);
    // The second name differs only in case, so Acquire returns the same handle and the entry's
    // reference count goes up to 2.
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(mgr->GetEntry(a)->references, 2u);
    EXPECT_FALSE(mgr->IsLoaded(*mgr->GetEntry(a))) << "nothing loads at acquire";
    ASSERT_NE(Get(a), nullptr);
    EXPECT_NE(Get(a)->Play(false, 0x1, 1.0f), 0u);
    mgr->Release(a);
    mgr->Release(b);
    // The second Release drops the count to zero and removes the entry, so the handle no longer
    // finds it.
    EXPECT_EQ(mgr->GetEntry(SoundMgr::HandleType(b)), nullptr);
}

TEST_F(SoundManagerTest, BadEffectFilesFailToLoadAndAreTriedAgain) {
    // 24-bit samples make a wave that does not load, and cut.wav holds only the first half of the
    // tone.
    const std::string bad = kelo_test::WaveFile(1, 24, 22050, std::string(30, '\0'));
    dir.Write("bad.wav", bad);
    dir.Write("cut.wav", kSoundManagerTone.substr(0, kSoundManagerTone.size() / 2));
    // Reports are remembered for the process: a name of this test's own.
    const std::string absent = "never-there-" + std::filesystem::path(dir.path()).filename().string() + ".wav";
    for (const std::string& name :
         {std::string("missing.wav"), std::string("bad.wav"), std::string("cut.wav"), absent}) {
        SoundMgr::HandleType h = mgr->Acquire(name.c_str(), 0);
        // Each Get tries the load again instead of remembering the failure. Both tries still
        // return null and leave the entry unloaded.
        EXPECT_EQ(Get(h), nullptr) << name;
        EXPECT_EQ(Get(h), nullptr) << name << ", tried again";
        EXPECT_FALSE(mgr->IsLoaded(*mgr->GetEntry(h))) << name;
    }
    // Reported once, however often it is tried.
    int reports = 0;
    for (const std::string& line : context.logLines) reports += line.find(absent) != std::string::npos;
    // The absent name turns up in exactly one log line, across both of its Gets.
    EXPECT_EQ(reports, 1);
    // No failed load left a buffer behind in the engine.
    EXPECT_EQ(SimpleAudioEngine::sharedEngine()->bufferManager()->loadedCount(), 0u);
    // The file appears: the next use loads it.
    dir.Write("missing.wav", kSoundManagerTone);
    EXPECT_NE(Get(mgr->Acquire("missing.wav", 0)), nullptr);
}

TEST_F(SoundManagerTest, OtherNamesNeverGetASoundObject) {
    SoundMgr::HandleType h = mgr->Acquire("notes.txt", 0);
    // A name of no known kind keeps its entry, but Get never builds a sound object for it.
    EXPECT_EQ(Get(h), nullptr);
    EXPECT_NE(mgr->GetEntry(h), nullptr) << "the entry stays, unloaded";
}

TEST_F(SoundManagerTest, EffectsPlayOnlyWithTheEffectBit) {
    ISound* effect = Get(mgr->Acquire("tone.wav", 0));
    ASSERT_NE(effect, nullptr);
    // The second argument of Play is a mask, and only bit 0x1 lets an effect play. A refused play
    // returns 0.
    EXPECT_EQ(effect->Play(false, 0x2, 1.0f), 0u);
    EXPECT_EQ(effect->Play(false, 0x0, 1.0f), 0u);
    const uint32_t id = effect->Play(true, 0x1, 1.0f);
    // On a fresh engine the first effect takes source index 0 on its first use, giving 1 | 1 <<
    // 16.
    EXPECT_EQ(id, 1u | 1u << 16);
    EXPECT_TRUE(SimpleAudioEngine::sharedEngine()->soundEngine()->isPlaying(id));
    effect->Stop(id);
    EXPECT_FALSE(SimpleAudioEngine::sharedEngine()->soundEngine()->isPlaying(id));
}

TEST_F(SoundManagerTest, OnlyTheCurrentMusicStopsTheMusic) {
    SoundMgr::HandleType ha = mgr->Acquire("a.ogg", 0), hb = mgr->Acquire("b.mp3", 0);
    ISound* a = Get(ha);
    ISound* b = Get(hb);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Music goes through the context, and context.music records the name of the current track.
    EXPECT_EQ(a->Play(true, 0x0, 0.3f), 1u) << "1 whatever the flags";
    EXPECT_EQ(context.music, "a.ogg");
    EXPECT_EQ(b->Play(false, 0x2, 1.0f), 1u);
    EXPECT_EQ(context.music, "b.mp3");
    EXPECT_EQ(CurrentMusic(), b);
    // a is not the current music, so stopping it leaves b's track alone. Stop only acts for the
    // current music.
    a->Stop(1);
    EXPECT_EQ(context.music, "b.mp3") << "A is not the current music";
    b->Stop(1);
    EXPECT_EQ(context.music, "");
    EXPECT_EQ(CurrentMusic(), nullptr);

    // Deleting the current music stops it; deleting another does not.
    b->Play(false, 0x2, 1.0f);
    // Releasing a's only handle deletes it while b keeps playing. Releasing hb then deletes the
    // current music, which clears the track.
    mgr->Release(ha);
    EXPECT_EQ(context.music, "b.mp3");
    mgr->Release(hb);
    EXPECT_EQ(context.music, "");
    EXPECT_EQ(CurrentMusic(), nullptr);
}

TEST_F(SoundManagerTest, UnloadingThroughTheContextForgetsTheEffectAndTheNextPlayReloads) {
    // A CMyContext rooted at the temporary directory is pushed over the test context. As the
    // checks below show, its UnloadResources and LoadResources calls act on mgr's entries.
    CMyContext host;
    host.SetResourcePath(dir.path());
    kelo::ScopedContext hostScope(&host);
    dir.Write("media/sound/one.wav", kSoundManagerTone);
    dir.Write("media/sound/two.wav", kSoundManagerTone);
    SoundMgr::HandleType one = mgr->Acquire("media/sound/one.wav", 0);
    SoundMgr::HandleType two = mgr->Acquire("media/sound/two.wav", 0);
    ASSERT_NE(Get(one), nullptr);
    ASSERT_NE(Get(two), nullptr);
    CDBufferManager* buffers = SimpleAudioEngine::sharedEngine()->bufferManager();
    EXPECT_EQ(buffers->loadedCount(), 2u);

    host.UnloadResources("one", "texture");  // not the sound table
    EXPECT_TRUE(mgr->IsLoaded(*mgr->GetEntry(one)));
    // Once "sound" is in the type list, the name "one" unloads the one.wav entry and leaves
    // two.wav loaded.
    host.UnloadResources("one", "sound,json");
    EXPECT_FALSE(mgr->IsLoaded(*mgr->GetEntry(one)));
    EXPECT_TRUE(mgr->IsLoaded(*mgr->GetEntry(two)));
    EXPECT_EQ(buffers->bufferForFile("media/sound/one.wav", nullptr, 0, false), -1) << "the engine forgot the key";
    // Get reloads the unloaded entry on use, so the effect plays again.
    EXPECT_NE(Get(one)->Play(false, 0x1, 1.0f), kSoundNotPlayed) << "loaded and decoded again";

    // An empty name with no type list unloads every sound entry, which empties the buffer manager.
    host.UnloadResources("", nullptr);
    EXPECT_EQ(buffers->loadedCount(), 0u);
    // Loading by the name "two" brings back only two.wav.
    host.LoadResources("two", nullptr);
    EXPECT_FALSE(mgr->IsLoaded(*mgr->GetEntry(one)));
    EXPECT_TRUE(mgr->IsLoaded(*mgr->GetEntry(two)));
    // Unloading and reloading never touch references: the entry acquired once still counts 1.
    EXPECT_EQ(mgr->GetEntry(one)->references, 1u) << "handles and references stay";
}

TEST_F(SoundManagerTest, PendingSoundsLoadWithinTheBudgetFromTheFirstIndex) {
    CMyContext host;
    host.SetResourcePath(dir.path());
    kelo::ScopedContext hostScope(&host);
    std::vector<SoundMgr::HandleType> handles;
    // Four entries are acquired in order, at indexes 0 to 3, and none is loaded yet.
    for (const char* name : {"p0.wav", "p1.wav", "p2.wav", "p3.wav"}) {
        dir.Write(name, kSoundManagerTone);
        handles.push_back(mgr->Acquire(name, 0));
    }
    const auto loaded = [&] {
        std::string text;
        for (SoundMgr::HandleType h : handles) text += mgr->IsLoaded(*mgr->GetEntry(h)) ? '1' : '0';
        return text;
    };
    // "count" answers the table's entries in use; a sound list ahead of "json" picks the sound table.
    EXPECT_EQ(host.LoadPendingResources("json,sound,count", 0, 0.0f), 4);
    // The count query loads nothing.
    EXPECT_EQ(loaded(), "0000");
    // A zero budget loads one pending entry a call and counts the entries met up to it.
    EXPECT_EQ(host.LoadPendingResources("sound", 0, 0.0f), 1);
    EXPECT_EQ(loaded(), "1000");
    // The second call passes p0, which is already loaded, and loads p1. Two entries were met, so
    // it answers 2.
    EXPECT_EQ(host.LoadPendingResources("sound", 0, 0.0f), 2);
    EXPECT_EQ(loaded(), "1100");
    // Starting at index 3 skips the still-pending p2. It loads p3 and counts only that one entry.
    EXPECT_EQ(host.LoadPendingResources("sound", 3, 0.0f), 1);
    EXPECT_EQ(loaded(), "1101");
    // A generous budget loads the rest in one call and counts every entry from the first index on.
    EXPECT_EQ(host.LoadPendingResources("sound", 1, 60.0f), 3);
    // From index 1, the entries met are 1, 2 and 3, so the count is 3, and p2, the only one still
    // pending, gets loaded.
    EXPECT_EQ(loaded(), "1111");
    // Index 4 is past the last entry, so nothing is met and the answer is 0.
    EXPECT_EQ(host.LoadPendingResources("sound", 4, 0.0f), 0);
}

}  // namespace
