#pragma once
// A recording player over a header-only movie in a scratch directory, with a Lua log for handler order.
#include <gtest/gtest.h>

#include <string>

#include "engine/player.h"
#include "engine/tree_root.h"
#include "lua/lua_call.h"
#include "lua/lua_object.h"
#include "tests/support/recording_player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_fixtures.h"

namespace kelo_test {

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(player.LoadMovie(kelo::WriteHeaderOnlyMovie(dir.Join("movie.kelo"), 30.0f).c_str()));
        player.Start();
        L = player.GetLuaState();
        ASSERT_NE(L, nullptr);
        root = player.GetRoot();
        // The root's object, when starting an empty movie made none.
        if (lua_getglobal(L, "game") != LUA_TTABLE) {
            lua_newtable(L);
            kelo::pushThis<kelo::TreeItem>(L, root);
            lua_setfield(L, -2, "this");
            lua_setglobal(L, "game");
        }
        lua_pop(L, 1);
        Run("log = {} function note(s) log[#log + 1] = s end");
    }

    void Run(const char* chunk) { kelo::DoString(L, chunk, "test"); }

    // The log joined with spaces.
    std::string Log() {
        Run("joined = table.concat(log, ' ') log = {}");
        lua_getglobal(L, "joined");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return text;
    }

    kelo::TreeTestContext context;
    kelo::ScopedContext scope{&context};
    TempDir dir;
    kelo::RecordingPlayer player;
    lua_State* L = nullptr;
    kelo::TreeItemRoot* root = nullptr;
};

}  // namespace kelo_test
