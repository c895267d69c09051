// Debug drawing leaves Box2D with no view: the view lives on the stack of one drawing call, so a later draw by
// Box2D itself must find none rather than call into a dead object.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "modules/physics/physics_body.h"
#include "modules/physics/physics_world.h"
#include "modules/physics/world_queries.h"

using namespace kelo::physics;

namespace {

// Overwrites the stack below the caller, where a drawing call's view lived.
__attribute__((noinline)) void scribble() {
    volatile unsigned char bytes[16384];
    for (unsigned i = 0; i < sizeof(bytes); ++i) bytes[i] = 0xA5;
}

}  // namespace

TEST(DebugDraw, BoxTwoHoldsNoViewAfterTheCall) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    ASSERT_EQ(
        luaL_dostring(L,
                      "calls = 0 target = {DrawPolygon = function() calls = calls + 1 end, "
                      "DrawCircle = function() calls = calls + 1 end, DrawLine = function() calls = calls + 1 end}"),
        LUA_OK);
    World* world = new World;
    BodySpec spec;
    spec.type = 0;
    Body* ground = world->CreateBody(spec);
    ASSERT_TRUE(ground);
    FixtureSpec box;
    box.shape.type = b2Shape::e_polygon;
    box.shape.polygon.SetAsBox(1.0f, 1.0f);
    box.shape.usable = true;
    ASSERT_TRUE(ground->CreateFixture(box));

    lua_getglobal(L, "target");
    DrawDebugData(L, *world, lua_gettop(L), 0x1F);
    lua_pop(L, 1);
    lua_getglobal(L, "calls");
    const lua_Integer drawn = lua_tointeger(L, -1);
    lua_pop(L, 1);
    EXPECT_GT(drawn, 0);

    // Box2D draws only through a view it was given; none is left (a view left behind would now be garbage).
    scribble();
    world->world()->DebugDraw();
    lua_getglobal(L, "calls");
    EXPECT_EQ(lua_tointeger(L, -1), drawn);
    lua_pop(L, 1);

    EXPECT_EQ(World::Release(L, world), World::Released::Now);
    lua_close(L);
}
