// The "Sound" methods on a sound item of the root clip: play and stop through its symbol with the owner's enable
// mask, loop and volume, renaming within the owner's object, duplication, and the strict name arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/tree_sound.h"
#include "tests/engine/player_fixture.h"

namespace {

// One TreeItemSound named "sound" under the root plays the recording TestSoundSymbol; it is
// exposed to Lua as game.sound.
class SoundMethods : public kelo_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        kelo::SoundParams params{};
        // length carries the size of the struct.
        params.length = sizeof params;
        params.volume = 1.0f;
        params.sound = &symbol;
        item = new kelo::TreeItemSound(root, root, "sound", params);
        lua_getglobal(L, "game");
        kelo::CreateLuaObject(L, root, item, "sound", "Sound");
        lua_pop(L, 1);
    }
    // Sound items go before the symbol they play: duplicates joined the root's children.
    void TearDown() override {
        lua_getglobal(L, "game");
        kelo::RemoveLuaObject(L, -1, item, item->GetName());
        // Counts down from the last child; the i-- > 0 test stops after index 0 without wrapping
        // the unsigned index.
        for (size_t i = root->children.size(); i-- > 0;)
            if (dynamic_cast<kelo::TreeItemSound*>(root->children[i])) root->RemoveSound(root->children[i]);
        lua_pop(L, 1);
        // The item was created with new in SetUp and is deleted last.
        delete item;
    }
    std::string Eval(const char* expression) {
        Run((std::string("result = tostring(") + expression + ")").c_str());
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }

    kelo::TestSoundSymbol symbol{&context};
    kelo::TreeItemSound* item = nullptr;
};

TEST_F(SoundMethods, PlayAndStopGoThroughTheSymbol) {
    // Mask 0x1 lets the test check that Play passes the owner's mask to the symbol.
    root->soundEnableMask = 0x1;
    Run("game.sound:Stop()");  // never played: nothing
    EXPECT_TRUE(symbol.stopped.empty());
    Run("game.sound:Play()");
    ASSERT_EQ(symbol.played.size(), 1u);
    EXPECT_EQ(symbol.playMasks[0], 0x1u) << "the owner's enable mask";
    // soundId follows the play: 1 after the first Play, 2 after the replay (which first stops 1),
    // and 0 after Stop, which stopped 2.
    EXPECT_EQ(uint32_t(item->soundId), 1u);
    Run("game.sound:Play()");  // a one-shot sound starts again
    EXPECT_EQ(symbol.stopped, std::vector<int32_t>{1});
    EXPECT_EQ(uint32_t(item->soundId), 2u);
    Run("game.sound:Stop()");
    EXPECT_EQ(symbol.stopped, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(uint32_t(item->soundId), 0u);
    Run("game.sound:SetLoop(true) game.sound:Play() game.sound:Play()");
    // Three plays: two before, plus one for the looping Play; the second Play does not restart it.
    EXPECT_EQ(symbol.played.size(), 3u) << "a looping sound already playing keeps playing";
}

TEST_F(SoundMethods, LoopAndVolumeAreReadLeniently) {
    const struct {
        const char* call;
        uint32_t loop;
        float volume;
    } cases[] = {
        {"game.sound:SetLoop(true)", 1, 1.0f},    {"game.sound:SetLoop(0)", 1, 1.0f},
        {"game.sound:SetLoop(nil)", 0, 1.0f},     {"game.sound:SetVolume(0.25)", 0, 0.25f},
        {"game.sound:SetVolume('0.5')", 0, 0.5f}, {"game.sound:SetVolume({})", 0, 0.0f},
    };
    for (const auto& c : cases) {
        Run(c.call);
        EXPECT_EQ(uint32_t(item->params.loop), c.loop) << c.call;
        EXPECT_FLOAT_EQ(float(item->params.volume), c.volume) << c.call;
    }
    Run("game.sound:SetVolume(0.75) game.sound:Play()");
    // The volume set last is the one passed to the symbol when playing.
    EXPECT_FLOAT_EQ(float(symbol.played.back().volume), 0.75f);
}

TEST_F(SoundMethods, SetNameMovesTheObjectWithinTheOwner) {
    Run("s = game.sound s:SetName('boom')");
    EXPECT_EQ(Eval("game.boom == s"), "true");
    EXPECT_EQ(Eval("game.sound"), "nil");
    EXPECT_EQ(Eval("s:GetName()"), "boom");
    EXPECT_STREQ(item->GetName(), "boom");
    const std::string longName(100, 'n');
    Run(("s:SetName('" + longName + "')").c_str());
    // All 100 characters are kept.
    EXPECT_EQ(item->GetName(), longName) << "no length limit";
    EXPECT_EQ(Eval("pcall(s.SetName, s)"), "false") << "the name is read strictly";
    EXPECT_EQ(item->GetName(), longName);
}

TEST_F(SoundMethods, DuplicateAddsANamedCopyToTheOwner) {
    // The copy keeps loop 1 and volume 0.5 but starts not playing, with soundId 0, and is added as
    // the root's last child.
    Run("game.sound:SetLoop(true) game.sound:SetVolume(0.5) copy = game.sound:Duplicate('echo')");
    EXPECT_EQ(Eval("copy == game.echo"), "true");
    EXPECT_EQ(Eval("copy:GetName()"), "echo");
    EXPECT_EQ(Eval("copy ~= game.sound"), "true");
    auto* copy = dynamic_cast<kelo::TreeItemSound*>(root->children.back());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(uint32_t(copy->params.loop), 1u);
    EXPECT_FLOAT_EQ(float(copy->params.volume), 0.5f);
    EXPECT_EQ(uint32_t(copy->soundId), 0u);
    Run("copy:Play()");
    EXPECT_EQ(symbol.played.size(), 1u);
    EXPECT_EQ(uint32_t(copy->soundId), 1u);
    EXPECT_EQ(Eval("pcall(game.sound.Duplicate, game.sound)"), "false") << "the name is read strictly";
}

TEST_F(SoundMethods, RemoveDeletesARunTimeChildOnly) {
    root->soundEnableMask = 0x1;
    Run("copy = game.sound:Duplicate('echo') copy:Play()");
    const size_t children = root->children.size();
    Run("copy:Remove()");
    // Remove takes the child out of the root, stops its playing sound (id 1) and drops the Lua
    // field.
    EXPECT_EQ(root->children.size(), children - 1);
    EXPECT_EQ(symbol.stopped, std::vector<int32_t>{1}) << "the playing sound stops";
    EXPECT_EQ(Eval("game.echo"), "nil");
    EXPECT_EQ(Eval("copy:GetName()"), "nil") << "the kept object reaches nothing";
    // A second Remove on the emptied object must not fail.
    Run("copy:Remove()");
    // An item whose parent is not its owning clip (a frame's sound) stays.
    kelo::SoundParams params = item->params;
    // The parent is item while the owner is root, so Remove leaves it alone.
    auto* framed = new kelo::TreeItemSound(item, root, "framed", params);
    lua_getglobal(L, "game");
    kelo::CreateLuaObject(L, root, framed, "framed", "Sound");
    lua_pop(L, 1);
    Run("game.framed:Remove()");
    EXPECT_EQ(Eval("game.framed:GetName()"), "framed");
    lua_getglobal(L, "game");
    kelo::RemoveLuaObject(L, -1, framed, "framed");
    lua_pop(L, 1);
    delete framed;
}

}  // namespace
