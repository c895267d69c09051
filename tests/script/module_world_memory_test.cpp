// Released worlds are freed, whatever still refers to them: making and releasing many worlds of each kind leaves the
// heap where it was. The heap is measured by the allocator's own count of bytes in
// use (the sanitizer's under AddressSanitizer, which does not count its quarantine; malloc's otherwise).
#include <gtest/gtest.h>

#include <malloc.h>

#include <string>
#include <vector>

#include <lua.hpp>

#include "script/lua/script_state.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of bytes allocated and not yet freed (its quarantine not included).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

struct Kind {
    const char* name;
    const char* make;   // a chunk that makes one world and releases it
    size_t worldBytes;  // at least what one world holds
};

const Kind kKinds[] = {
    {"physics",
     "local w = physics.createWorld() "
     "for i = 1, 20 do local b = w:CreateBody({type = 2, position = {i, 0}, active = true, gravityScale = 1}) "
     "b:CreateFixture({shape = {type = 2, SetAsBox = {0.4, 0.4}}, density = 1}) end "
     "w:Step(1 / 60, 8, 3) w:Release()",
     20000},
    {"astar", "local w = astar.createWorld() w:Init(64, 64, 4, 1, 0) w:CalcWalkability(3, false) w:Release()", 64 * 64 * 8},
    {"astar2", "local w = astar2.createWorld() w:Init(64, 64, 4, 1, 0) w:Release()", 64 * 64 * 8},
    {"grid",
     "local g = grid.createWorld() g:Init(1000, 1000, 10) "
     "for i = 1, 50 do g:SetObject(nil, i, i * 10, i * 10, 25) end g:Release()",
     100 * 100 * 8},
    {"kept box",  // a copy of `this` kept past the release does not keep the grid
     "local g = grid.createWorld() g:Init(1000, 1000, 10) KEPT = g.this g:Release()",
     100 * 100 * 8},
};

class ModuleWorldMemory : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        L = kelo::CreateScriptState();
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(Run("physics = package.preload.physics() astar = package.preload.astar() "
                      "astar2 = package.preload.astar2() grid = package.preload.grid()"),
                  "");
    }
    void TearDown() override { kelo::CloseLuaState(L); }

    std::string Run(const std::string& code) {
        if (luaL_dostring(L, code.c_str()) == LUA_OK) {
            lua_settop(L, 0);
            return "";
        }
        std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        lua_settop(L, 0);
        return error;
    }

    // Makes and releases `count` worlds, then collects everything.
    void Churn(const Kind& kind, int count) {
        ASSERT_EQ(Run(std::string("for i = 1, ") + std::to_string(count) + " do " + kind.make +
                      " end collectgarbage() collectgarbage()"),
                  "");
    }

    lua_State* L = nullptr;
};

TEST_P(ModuleWorldMemory, ReleasedWorldsAreFreed) {
    const Kind& kind = GetParam();
    // A warm-up of the same length: tables, the engine's pools and the registry reach the sizes a run of this
    // length needs.
    constexpr int kWorlds = 400;
    Churn(kind, kWorlds);
    const size_t before = HeapInUse();
    Churn(kind, kWorlds);
    const size_t after = HeapInUse();
    const size_t growth = after > before ? after - before : 0;
    // Leaking would keep kWorlds worlds; a tenth of one world's bytes each is the noise allowed.
    EXPECT_LT(growth, kWorlds * kind.worldBytes / 10) << kind.name << ": " << before << " -> " << after;
}

std::vector<std::string> g_notes;

int Note(lua_State* L) {
    g_notes.push_back(luaL_checkstring(L, 1));
    return 0;
}

// Runs `code`, which defines a local function make, then make from a finaliser in an ordinary collection and again
// from one that runs as the state closes; what the script noted.
std::vector<std::string> NotesOfMakeInFinalisers(const std::string& code) {
    lua_State* L = kelo::CreateScriptState();
    EXPECT_NE(L, nullptr);
    if (!L) return {};
    g_notes.clear();
    lua_register(L, "note", Note);
    const std::string chunk = code +
                              " setmetatable({}, {__gc = make}) collectgarbage() collectgarbage() "
                              "PROBE = setmetatable({}, {__gc = make})";
    EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
    kelo::CloseLuaState(L);
    return g_notes;
}

// A finaliser that runs as the state closes makes no world: Lua gives no finaliser to an object made then, so the
// world would never be freed (the sanitizer build reports the leak). In an ordinary collection's finaliser it may.
TEST(ModuleWorldAtClose, FinaliserRunningAsTheStateClosesMakesNoWorld) {
    EXPECT_EQ(NotesOfMakeInFinalisers("local modules = {} "
                                      "for _, name in ipairs({'physics', 'astar', 'astar2', 'grid'}) do "
                                      "  modules[#modules + 1] = package.preload[name]() "
                                      "end "
                                      "local function make() "
                                      "  local kinds = {} "
                                      "  for i, m in ipairs(modules) do kinds[i] = type(m.createWorld()) end "
                                      "  note(table.concat(kinds, ' ')) "
                                      "end"),
              (std::vector<std::string>{"table table table table", "nil nil nil nil"}));
}

TEST(ModuleWorldAtClose, FinaliserRunningAsTheStateClosesMakesNoZlibStream) {
    EXPECT_EQ(NotesOfMakeInFinalisers("local function make() "
                                      "  note(type(zlib.inflate()) .. ' ' .. type(zlib.deflate())) "
                                      "end"),
              (std::vector<std::string>{"function function", "nil nil"}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModuleWorldMemory, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace
