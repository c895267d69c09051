#pragma once
// A player's tree without the player: a root clip over a movie built from a description, a real script state, and
// a few test globals standing in for the movie-clip methods scripts would call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/movie_data.h"
#include "engine/tree_root.h"
#include "lua/lua_object.h"
#include "script/lua/script_state.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace kelo_test {

inline kelo::TreeItemMovieClip* ClipArg(lua_State* L, int index) {
    return kelo::Self<kelo::TreeItemMovieClip>(L, index);
}

// Test globals: clip methods as the bindings will offer them, reduced to what the tests need.
inline void RegisterClipFunctions(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"gotoAndStop",
         [](lua_State* L) {
             if (auto* c = ClipArg(L, 1)) c->GotoAndStop(lua_toboolean(L, 3), float(luaL_checknumber(L, 2)));
             return 0;
         }},
        {"gotoAndPlay",
         [](lua_State* L) {
             if (auto* c = ClipArg(L, 1)) c->GotoAndPlay(lua_toboolean(L, 3), float(luaL_checknumber(L, 2)));
             return 0;
         }},
        {"gotoAndPlayLabel",
         [](lua_State* L) {
             if (auto* c = ClipArg(L, 1)) c->GotoAndPlayLabel(luaL_checkstring(L, 2), lua_toboolean(L, 3));
             return 0;
         }},
        {"stop",
         [](lua_State* L) {
             if (auto* c = ClipArg(L, 1)) c->playState->playing = 0;
             return 0;
         }},
        {"setSpeed",
         [](lua_State* L) {
             if (auto* c = ClipArg(L, 1)) c->playState->frameSpeed = luaL_checknumber(L, 2);
             return 0;
         }},
        {"getFrame",
         [](lua_State* L) {
             auto* c = ClipArg(L, 1);
             lua_pushnumber(L, c ? c->playState->frame : -1.0);
             return 1;
         }},
        // Immediate removal through the owner (the harshest thing a handler can do to the walk it runs in).
        {"removeNow",
         [](lua_State* L) {
             auto* c = ClipArg(L, 1);
             if (c && c->owner) {
                 kelo::GetParentField(L, 1);
                 c->owner->RemoveSound(c);
                 lua_pop(L, 1);
             }
             return 0;
         }},
        // The deferred removal of a run-time child clip: unbind and mark.
        {"removeLater",
         [](lua_State* L) {
             auto* c = ClipArg(L, 1);
             if (c && c->owner) {
                 char name[kelo::kInstanceNameSize + 1];
                 kelo::CopyInstanceName(c->working.element, name);
                 kelo::GetParentField(L, 1);
                 lua_pushlightuserdata(L, c);
                 lua_rawget(L, -2);
                 if (lua_istable(L, -1)) {
                     lua_pushnil(L);
                     lua_setfield(L, -2, "this");
                     lua_pushnil(L);
                     lua_setfield(L, -2, "parent");
                 }
                 lua_pop(L, 1);
                 if (name[0]) {
                     lua_pushnil(L);
                     lua_setfield(L, -2, name);
                 }
                 lua_pop(L, 1);
                 c->removed = 1;
             }
             return 0;
         }},
        // Replaces the clip's scenes by fresh ones over the same timelines (what a symbol change does).
        {"rebuild",
         [](lua_State* L) {
             auto* c = ClipArg(L, 1);
             if (!c) return 0;
             std::vector<kelo::Timeline*> timelines;
             for (auto* scene : c->scenes) timelines.push_back(scene->timeline);
             lua_pushvalue(L, 1);  // the clip's own object receives its items
             if (auto* scene = c->CurrentScene()) scene->Event(kelo::kEventLeave, 0, 0.0);
             c->DiscardScenes();
             c->BuildScenes(timelines.data(), timelines.size());
             if (auto* scene = c->CurrentScene()) scene->Event(kelo::kEventEnter, 0, 0.0);
             lua_pop(L, 1);
             return 0;
         }},
        {nullptr, nullptr}};
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setglobal(L, f->name);
    }
}

class ClipPlayer {
public:
    ClipPlayer() {
        context.resourceDir = dir.path();
        L = kelo::CreateScriptState();
        RegisterClipFunctions(L);
        Run("LOG = {} function rec(s) LOG[#LOG + 1] = tostring(s) end");
        kelo::Element* e = kelo::NewElement(kelo::kTagSymbol);
        std::snprintf(e->name, sizeof e->name, "game");
        holder.element = e;
        root = new kelo::TreeItemRoot(&holder, L);
    }
    ~ClipPlayer() {
        if (root) {
            root->Event(kelo::kEventLeave, 0, 0.0);
            delete root;
        }
        kelo::CloseLuaState(L);
    }

    // Builds the movie and starts it in the root.
    bool Start(const std::string& description) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!kelo::movie_tool::BuildMovie(description, &bytes, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        dir.Write("m.kelo", ToString(bytes));
        root->LoadMovie("m.kelo", true);
        return root->Start();
    }

    // One player update that advances: the root gets Advance with the delta time.
    void Tick(int count = 1, double dt = 1.0 / 30.0) {
        for (int i = 0; i < count; ++i) {
            root->deltaTime = dt;
            root->Event(kelo::kEventAdvance, 0, root->playState->frame);
            ASSERT_EQ(lua_gettop(L), 0) << "the walk left values on the Lua stack";
        }
    }

    void Run(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
        }
    }

    // The value of a Lua expression as text.
    std::string Eval(const std::string& expression) {
        std::string result;
        if (luaL_dostring(L, ("return tostring(" + expression + ")").c_str()) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(L, -1);
        } else {
            result = lua_tostring(L, -1);
        }
        lua_settop(L, 0);
        return result;
    }

    std::string Log() { return Eval("table.concat(LOG, ' ')"); }
    void ClearLog() { Run("LOG = {}"); }

    // The native item of a Lua object expression, or null.
    template <class T = kelo::TreeItemMovieClip>
    T* Item(const std::string& expression) {
        if (luaL_dostring(L, ("return " + expression).c_str()) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_settop(L, 0);
            return nullptr;
        }
        void* item = kelo::getThis(L, -1);
        lua_settop(L, 0);
        return static_cast<T*>(static_cast<kelo::TreeItem*>(item));
    }

    TempDir dir;
    kelo::TestContext context;
    kelo::ScopedContext scoped{&context};
    lua_State* L = nullptr;
    kelo::ElementHolder holder;
    kelo::TreeItemRoot* root = nullptr;
};

}  // namespace kelo_test
