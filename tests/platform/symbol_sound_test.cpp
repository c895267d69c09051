// Sound symbols of the platform: sound names from file names, the enable mask for effects and music, symbols
// without a sound, invalidation, the context's music slots, and keyframe sounds that start when their frame is
// entered and stop when it is left, seen in the audio engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "platform/host/my_context.h"
#include "platform/media/simple_audio_engine.h"
#include "platform/media/sound_manager.h"
#include "platform/media/symbol_sound.h"
#include "script/lua/script_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_sound.h"
#include "tests/support/tree_fixtures.h"

namespace {

using SymbolSoundHandle = SoundMgr::HandleType;

const std::string kSymbolSoundTone = kelo_test::ToneWave(22050, 22050, 440.0, 0.5);
const std::string kMusic = kelo_test::ToneWave(22050, 44100, 220.0, 0.5);

kelo::SoundParams SymbolSoundParams(uint32_t loop, float volume) {
    kelo::SoundParams p{};
    p.length = sizeof p;
    p.loop = loop;
    p.volume = volume;
    return p;
}

class SymbolSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        kelo_test::UseNullAudioDriver();
        host.SetResourcePath(dir.path());
        dir.Write("media/sound/tone.wav", kSymbolSoundTone);
        dir.Write("media/sound/song.wav.ogg", kMusic);  // WAV bytes under a music name: decoders go by content
    }
    void TearDown() override {
        mgr.reset();
        SimpleAudioEngine::end();
    }
    CDSoundEngine* Effects() { return SimpleAudioEngine::sharedEngine()->soundEngine(); }
    bool MusicPlaying() {
        SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine();
        return engine && engine->isBackgroundMusicPlaying();
    }

    kelo_test::TempDir dir;
    CMyContext host;
    kelo::ScopedContext scope{&host};
    std::unique_ptr<SoundMgr> mgr{new SoundMgr(4096)};
};

TEST_F(SymbolSoundTest, FileNamesBecomeSoundNames) {
    const struct {
        const char* what;
        std::string name;
        int prefixed;
        std::string entry;  // empty: no handle
    } cases[] = {
        {"read from the movie", "tone.wav", 1, "media/sound/tone.wav"},
        {"added at run time", "sfx/tone.wav", 0, "sfx/tone.wav"},
        {"longest prefixed name that fits", std::string(247, 'b'), 1, "media/sound/" + std::string(247, 'b')},
        {"prefixed name too long for the path", std::string(248, 'b'), 1, ""},
        {"long name without prefix", std::string(300, 'c'), 0, std::string(300, 'c')},
    };
    for (const auto& c : cases) {
        CSymbolSound symbol;
        EXPECT_TRUE(symbol.LoadFile(c.name.c_str(), c.prefixed)) << c.what;
        SoundMgr::Entry* entry = mgr->GetEntry(SymbolSoundHandle(symbol.SoundHandle()));
        if (c.entry.empty()) {
            EXPECT_EQ(entry, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->name, c.entry) << c.what;
        EXPECT_FALSE(mgr->IsLoaded(*entry)) << c.what << ": loads only on use";
    }
    // Loading another name gives the old handle back.
    CSymbolSound symbol;
    symbol.LoadFile("tone.wav", 1);
    const SymbolSoundHandle first(symbol.SoundHandle());
    symbol.LoadFile("other.wav", 1);
    EXPECT_EQ(mgr->GetEntry(first), nullptr);
}

TEST_F(SymbolSoundTest, EffectsFollowTheEnableMask) {
    CSymbolSound symbol;
    symbol.LoadFile("tone.wav", 1);
    EXPECT_TRUE(symbol.Acquire());
    EXPECT_EQ(symbol.GetType(), uint32_t(kelo::kSymbolSound));
    EXPECT_EQ(symbol.Play(SymbolSoundParams(1, 0.5f), 0x0), 0);
    EXPECT_EQ(symbol.Play(SymbolSoundParams(1, 0.5f), 0x2), 0);
    const int32_t id = symbol.Play(SymbolSoundParams(1, 0.5f), 0x1);
    EXPECT_EQ(id, int32_t(1u | 1u << 16));
    EXPECT_TRUE(Effects()->isPlaying(uint32_t(id)));
    symbol.Stop(id);
    EXPECT_FALSE(Effects()->isPlaying(uint32_t(id)));

    // Invalidate drops the effect (the engine forgets it); the next play decodes it again.
    symbol.Invalidate();
    EXPECT_EQ(SimpleAudioEngine::sharedEngine()->bufferManager()->loadedCount(), 0u);
    EXPECT_NE(symbol.Play(SymbolSoundParams(0, 1.0f), 0x1), 0);
    EXPECT_EQ(SimpleAudioEngine::sharedEngine()->bufferManager()->loadedCount(), 1u);
}

TEST_F(SymbolSoundTest, MusicReturnsOneAndStartsOnlyWithTheMusicBit) {
    CSymbolSound symbol;
    symbol.LoadFile("song.wav.ogg", 1);
    EXPECT_EQ(symbol.Play(SymbolSoundParams(1, 1.0f), 0x1), 1);
    EXPECT_FALSE(MusicPlaying());
    EXPECT_EQ(host.RememberedMusicPath(), "media/sound/song.wav.ogg") << "remembered as the music to play";
    EXPECT_EQ(symbol.Play(SymbolSoundParams(1, 1.0f), 0x3), 1);
    EXPECT_TRUE(MusicPlaying());
    symbol.Stop(1);
    EXPECT_FALSE(MusicPlaying());
}

TEST_F(SymbolSoundTest, SymbolsWithoutASound) {
    CSymbolSound none;  // handle 0
    EXPECT_FALSE(none.Acquire());
    EXPECT_EQ(none.Play(SymbolSoundParams(0, 1.0f), 0x3), 0);
    none.Stop(5);
    none.Invalidate();
    kelo::Rect bounds = none.GetBounds();
    EXPECT_EQ(bounds.width, 0.0f);

    CSymbolSound missing, other;
    missing.LoadFile("missing.wav", 1);
    other.LoadFile("notes.txt", 1);
    EXPECT_FALSE(missing.Acquire());
    EXPECT_EQ(missing.Play(SymbolSoundParams(0, 1.0f), 0x1), 0);
    EXPECT_FALSE(other.Acquire());
    EXPECT_EQ(other.Play(SymbolSoundParams(0, 1.0f), 0x3), 0);
}

TEST_F(SymbolSoundTest, ContextPlaysTheRememberedMusicWhenTheBitComes) {
    host.PlayMusic("media/sound/song.wav.ogg", true, 0x1);
    EXPECT_FALSE(MusicPlaying());
    host.PlayMusic("", true, 0x3);
    EXPECT_TRUE(MusicPlaying());
    host.StopMusic();
    EXPECT_FALSE(MusicPlaying());
    host.SetMusicVolume(0.25f);
    host.SetEffectsVolume(0.5f);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::sharedEngine()->backgroundMusicVolume(), 0.25f);
    EXPECT_FLOAT_EQ(SimpleAudioEngine::sharedEngine()->effectsVolume(), 0.5f);
}

TEST_F(SymbolSoundTest, AnotherPlayerRunningKeepsMusicOffInTheDefaultMode) {
    setenv("KELO_OTHER_AUDIO_PLAYING", "1", 1);
    host.PlayMusic("media/sound/song.wav.ogg", false, 0x2);
    unsetenv("KELO_OTHER_AUDIO_PLAYING");
    SimpleAudioEngine* engine = SimpleAudioEngine::existingEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->willPlayBackgroundMusic());
    EXPECT_FALSE(engine->isBackgroundMusicPlaying());
    EXPECT_TRUE(engine->audioManager()->backgroundMusic()->hasPlayer()) << "loaded, not played";
}

TEST_F(SymbolSoundTest, KeyframeSoundsStartOnTheirFrameAndStopWhenItIsLeft) {
    lua_State* L = kelo::CreateScriptState();
    CSymbolSound sound;
    sound.LoadFile("tone.wav", 1);
    std::unique_ptr<kelo::ElementHolder> holder(kelo::MakeSymbolHolder(nullptr));
    kelo::TreeItemRoot* root = new kelo::TreeItemRoot(holder.get(), L);
    // Frames 0-1 sound the looping tone, frames 2-3 are silent.
    kelo::FrameData* loud = kelo::MakeKeyframe(2, 0, size_t(0));
    loud->record.sound.sound = &sound;
    loud->record.sound.loop = 1;
    loud->record.sound.volume = 1.0f;
    kelo::FrameData* quiet = kelo::MakeKeyframe(2, 0, size_t(0));
    std::unique_ptr<kelo::Timeline> timeline(kelo::MakeTimeline({kelo::MakeLayer({loud, quiet})}));
    kelo::Timeline* timelines[] = {timeline.get()};
    root->BuildScenes(timelines, 1);
    kelo::TreeItemScene* scene = root->scenes.back();
    kelo::TreeItemFrame* span = scene->layers[0]->frames[0];

    auto step = [&](int32_t frame, uint32_t type) {
        root->playState->frame = frame;
        scene->Event(type, 0, frame);
    };
    step(0, kelo::kEventEnter);
    EXPECT_EQ(span->soundId, 0u) << "entering alone starts nothing";
    step(0, kelo::kEventLoad);
    const uint32_t id = span->soundId;
    EXPECT_EQ(id, 1u | 1u << 16);
    EXPECT_TRUE(Effects()->isPlaying(id));
    step(1, kelo::kEventAdvance);
    EXPECT_TRUE(Effects()->isPlaying(id)) << "the same span: still sounding";
    step(2, kelo::kEventAdvance);
    EXPECT_EQ(span->soundId, 0u);
    EXPECT_FALSE(Effects()->isPlaying(id)) << "the frame was left";
    step(0, kelo::kEventAdvance);
    EXPECT_TRUE(Effects()->isPlaying(span->soundId)) << "entered again";
    EXPECT_EQ(span->soundId, 2u | 1u << 16) << "the next source of the round";

    delete root;
    timeline.reset();
    kelo::CloseLuaState(L);
}

}  // namespace
