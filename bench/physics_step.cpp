// Stepping a world of 500 dynamic boxes from Lua through the physics module, next to the same world stepped from C++
// straight on Box2D; and the per-call cost of body:GetPos() next to a Lua function that builds the same table.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>
#include <cstdlib>
#include <lua.hpp>

#include "script/lua/script_modules.h"

namespace {

constexpr int kColumns = 20, kRows = 25;  // 500 boxes
constexpr int kSettleSteps = 120;

// The scene in Lua: a ground box and a grid of boxes that never sleep, settled for a while.
const char* kLuaScene = R"(
    local physics = ...
    world = physics.createWorld()
    local ground = world:CreateBody({position = {0, 40}, active = true})
    ground:CreateFixture({shape = {type = 2, SetAsBox = {40, 0.5}}, friction = 0.6})
    bodies = {}
    for r = 0, ROWS - 1 do
        for c = 0, COLUMNS - 1 do
            local b = world:CreateBody({type = 2, active = true, awake = true, gravityScale = 1,
                position = {c * 1.2 - COLUMNS * 0.6, 39 - r * 1.1}})
            b:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1, friction = 0.6})
            bodies[#bodies + 1] = b
        end
    end
    for i = 1, SETTLE do world:Step(1 / 60, 8, 3) end
    function step() world:Step(1 / 60, 8, 3) end
    local probe = bodies[1]
    function getPos1000() local p for i = 1, 1000 do p = probe:GetPos() end return p end
    local x, y = 1, 2
    local function peer() return {x = x, y = y} end
    function peer1000() local p for i = 1, 1000 do p = peer() end return p end
)";

struct LuaScene {
    lua_State* L = luaL_newstate();
    LuaScene() {
        luaL_openlibs(L);
        lua_pushinteger(L, kColumns);
        lua_setglobal(L, "COLUMNS");
        lua_pushinteger(L, kRows);
        lua_setglobal(L, "ROWS");
        lua_pushinteger(L, kSettleSteps);
        lua_setglobal(L, "SETTLE");
        if (luaL_loadstring(L, kLuaScene) != LUA_OK) std::abort();
        kelo::luaopen_physics(L);
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) std::abort();
    }
    ~LuaScene() { lua_close(L); }
    void call(const char* name) {
        lua_getglobal(L, name);
        lua_call(L, 0, 1);
        lua_pop(L, 1);
    }
};

struct NativeScene {
    b2World world{b2Vec2(0.0f, 9.81f)};
    NativeScene() {
        world.SetContinuousPhysics(true);
        b2BodyDef groundDef;
        groundDef.position.Set(0, 40);
        b2PolygonShape groundBox;
        groundBox.SetAsBox(40, 0.5f);
        b2FixtureDef groundFixture;
        groundFixture.shape = &groundBox;
        groundFixture.friction = 0.6f;
        groundFixture.density = 0;
        world.CreateBody(&groundDef)->CreateFixture(&groundFixture);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.allowSleep = false;  // as the Lua definition, where the absent key reads false
                // Computed in double as Lua does, so both worlds start from the same float positions.
                def.position.Set(static_cast<float>(c * 1.2 - kColumns * 0.6), static_cast<float>(39 - r * 1.1));
                b2FixtureDef fixture;
                fixture.shape = &box;
                fixture.density = 1;
                fixture.friction = 0.6f;
                fixture.restitution = 0;
                world.CreateBody(&def)->CreateFixture(&fixture);
            }
        }
        for (int i = 0; i < kSettleSteps; ++i) world.Step(1.0f / 60, 8, 3);
    }
};

void StepFromLua(benchmark::State& state) {
    LuaScene scene;
    for (auto _ : state) scene.call("step");
}
BENCHMARK(StepFromLua)->Unit(benchmark::kMicrosecond);

void StepFromCpp(benchmark::State& state) {
    NativeScene scene;
    for (auto _ : state) scene.world.Step(1.0f / 60, 8, 3);
}
BENCHMARK(StepFromCpp)->Unit(benchmark::kMicrosecond);

void GetPosFromLua(benchmark::State& state) {
    LuaScene scene;
    for (auto _ : state) scene.call("getPos1000");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(GetPosFromLua)->Unit(benchmark::kMicrosecond);

void TableFromLuaFunction(benchmark::State& state) {
    LuaScene scene;
    for (auto _ : state) scene.call("peer1000");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(TableFromLuaFunction)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
