// Skeletons and emitters asked for by finalisers that run as the script state closes: Lua gives no finaliser to an
// object made then, so such an object would never be freed (the sanitizer build reports the leak) and a registered
// one would stay in the lists spine.advanceTime updates, naming the closed state. The makers refuse while closing.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "lua/lua_state.h"
#include "modules/spine/skeleton_registry.h"
#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"
#include "script/lua/script_state.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/lua_arguments_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

std::vector<std::string> g_seen;

// note(...): the finaliser's results as text, kept past the state's end.
int Note(lua_State* L) {
    g_seen.push_back(kelo_test::ArgumentsText(L));
    return 0;
}

class StateCloseTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_.resourceDir = dir_.path();
        for (const auto& [path, contents] : spine_test::HeroFiles("spine/")) dir_.Write(path, contents);
        dir_.Write("fx/p.json", R"({"maxParticles": 10, "particleLifespan": 1, "duration": -1, "textureFileName": ""})");
        g_seen.clear();
        L_ = kelo::CreateScriptState();
        ASSERT_NE(L_, nullptr);
        lua_register(L_, "note", Note);
    }
    void TearDown() override { kelo::CloseLuaState(L_); }

    std::string Run(const char* code) {
        const int status = luaL_dostring(L_, code);
        std::string error = status == LUA_OK ? "" : lua_tostring(L_, -1);
        lua_settop(L_, 0);
        return error;
    }

    kelo_test::TempDir dir_;
    kelo::TestContext platform_;
    kelo::ScopedContext scope_{&platform_};
    TextureMgr textures_;
    JsonMgr json_;
    lua_State* L_ = nullptr;
};

TEST_F(StateCloseTest, FinaliserRunningAsTheStateClosesBuildsNothing) {
    // The same makers work in a finaliser of an ordinary collection.
    ASSERT_EQ(Run("local spine = package.preload.spine() "
                  "local function build() "
                  "  local s, why = spine.buildSkeleton('spine/hero.json', 'spine/hero.atlas', 1, false) "
                  "  local r = spine.buildSkeleton('spine/hero.json', 'spine/hero.atlas', 1, true) "
                  "  note(type(s), type(r), tostring(why), type(spine.buildEmitter('fx/p.json', false, true))) "
                  "end "
                  "setmetatable({}, {__gc = build}) collectgarbage() collectgarbage() "
                  "PROBE = setmetatable({}, {__gc = build})"),
              "");
    ASSERT_EQ(g_seen, std::vector<std::string>{"table table nil table"});
    kelo::CloseLuaState(L_);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"table table nil table", "nil nil the script state is closing nil"}));
    EXPECT_TRUE(spine::SkeletonRegistry().empty());
}

}  // namespace
