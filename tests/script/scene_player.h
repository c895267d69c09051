#pragma once
// A recording player playing a movie built from a description, for tests of the scene methods scripts call. The
// movie's shapes get recording renderers, so transforms update as they do in the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "lua/lua_object.h"
#include "tests/support/recording_player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_fixtures.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace kelo_test {

// Lua helpers the test chunks use: eq and near raise with what they compared.
inline const char* kSceneHelpers = R"lua(
function eq(got, want, what)
  if got ~= want then error((what or 'value') .. ': want ' .. tostring(want) .. ', got ' .. tostring(got), 2) end
end
function near(got, want, what)
  if type(got) ~= 'number' or math.abs(got - want) > 1e-3 then
    error((what or 'value') .. ': want ' .. tostring(want) .. ', got ' .. tostring(got), 2)
  end
end
function count(...) return select('#', ...) end
function names(list) local t = {} for i, o in ipairs(list) do t[i] = o:GetName() end return table.concat(t, ' ') end
)lua";

class ScenePlayer : public ::testing::Test {
protected:
    // Builds the movie and starts the player on it.
    void Play(const std::string& description) {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kelo::movie_tool::BuildMovie(description, &bytes, &error)) << error;
        dir.Write("app.kelo", std::string(bytes.begin(), bytes.end()));
        context.resourceDir = dir.path();
        ASSERT_TRUE(player.LoadMovie(dir.Join("app.kelo").c_str()));
        player.Start();
        L = player.GetLuaState();
        ASSERT_NE(L, nullptr);
        root = player.GetRoot();
        ASSERT_EQ(lua_getglobal(L, "game"), LUA_TTABLE);
        lua_pop(L, 1);
        Run(kSceneHelpers);
    }

    // Runs the chunk; an error fails the test with its message.
    void Run(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(L, -1);
        }
        lua_settop(L, 0);
    }

    // One update of the player that advances the tree by one frame.
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) player.Update(1.0 / 30.0);
    }

    // The native item of a Lua object expression, or null.
    template <class T = kelo::TreeItemMovieClip>
    T* Item(const std::string& expression) {
        if (luaL_dostring(L, ("return " + expression).c_str()) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_settop(L, 0);
            return nullptr;
        }
        T* item = kelo::Self<T>(L, -1);
        lua_settop(L, 0);
        return item;
    }

    kelo::TreeTestContext context;
    kelo::ScopedContext scope{&context};
    TempDir dir;
    kelo::RecordingPlayer player;
    lua_State* L = nullptr;
    kelo::TreeItemRoot* root = nullptr;
};

}  // namespace kelo_test
