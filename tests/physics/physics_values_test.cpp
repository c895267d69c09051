// Lua forms of physics values: the absent-key rule, the lenient conversions, shapes valid and broken, and the
// error of a missing positional entry.
#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>

#include "modules/physics/physics_values.h"

using namespace kelo::physics;

namespace {

// Each test gets a fresh Lua state with no libraries opened; pushed expressions need none.
class PhysicsValues : public ::testing::Test {
protected:
    void SetUp() override { L = luaL_newstate(); }
    void TearDown() override { lua_close(L); }
    // Pushes the value of a Lua expression.
    void push(const std::string& expression) {
        // On success the returned value stays on the stack; on failure the error message is left
        // there and streamed.
        ASSERT_EQ(luaL_dostring(L, ("return " + expression).c_str()), LUA_OK) << lua_tostring(L, -1);
    }
    lua_State* L = nullptr;
};

// Each coordinate is read from either a positional entry or a named key. A non-numeric string
// reads as 0, a numeric string converts, and a non-table gives (0, 0).
TEST_F(PhysicsValues, Vectors) {
    struct Case {
        const char* lua;
        float x, y;
    } cases[] = {{"{10, 20}", 10, 20},
                 {"{x = 10, y = 20}", 10, 20},
                 {"{x = 1, [2] = 5}", 1, 5},
                 {"{x = 'a', y = '3'}", 0, 3},
                 {"7", 0, 0},
                 {"{}", 0, 0}};
    for (const Case& c : cases) {
        push(c.lua);
        b2Vec2 v = getVec2(L, -1);
        EXPECT_EQ(v.x, c.x) << c.lua;
        EXPECT_EQ(v.y, c.y) << c.lua;
        lua_pop(L, 1);
    }
}

// Values pile up on the stack here; index -1 is always the latest push.
TEST_F(PhysicsValues, FiltersMassDataAndAABBs) {
    // categoryBits is 16-bit, so 65537 wraps to 1.
    push("{categoryBits = 65537, maskBits = 3, groupIndex = -1}");
    b2Filter f = getFilter(L, -1);
    EXPECT_EQ(f.categoryBits, 1);
    EXPECT_EQ(f.maskBits, 3);
    EXPECT_EQ(f.groupIndex, -1);
    // An empty table reads its absent keys as 0. A non-table gives Box2D's defaults of 1 and
    // 0xFFFF instead.
    push("{}");
    f = getFilter(L, -1);
    EXPECT_EQ(f.categoryBits, 0);
    EXPECT_EQ(f.maskBits, 0);
    push("'x'");
    f = getFilter(L, -1);
    EXPECT_EQ(f.categoryBits, 1);
    EXPECT_EQ(f.maskBits, 0xFFFF);
    push("{mass = 2, center = {1, 2}}");
    b2MassData m = getMassData(L, -1);
    EXPECT_EQ(m.mass, 2.0f);
    EXPECT_EQ(m.center, b2Vec2(1, 2));
    EXPECT_EQ(m.I, 0.0f);
    // lowerBound comes from positional entry 1 and upperBound by name, so the two forms mix in one
    // table.
    push("{{1, 2}, upperBound = {x = 3, y = 4}}");
    b2AABB box = getAABB(L, -1);
    EXPECT_EQ(box.lowerBound, b2Vec2(1, 2));
    EXPECT_EQ(box.upperBound, b2Vec2(3, 4));
}

// With a table present, absent keys read as zero or false, overriding Box2D defaults such as awake
// and a gravityScale of 1. A non-table gives the defaults untouched.
TEST_F(PhysicsValues, BodyDefinitionAbsentKeysReadAsZero) {
    push("{type = 2, position = {10, 20}}");
    BodySpec spec = readBodyDef(L, -1);
    EXPECT_EQ(spec.type, 2);
    EXPECT_EQ(spec.def.position, b2Vec2(10, 20));
    EXPECT_FALSE(spec.def.allowSleep);
    EXPECT_FALSE(spec.def.awake);
    EXPECT_FALSE(spec.def.enabled);
    EXPECT_EQ(spec.def.gravityScale, 0.0f);
    push("false");
    spec = readBodyDef(L, -1);
    EXPECT_EQ(spec.type, 0);
    EXPECT_TRUE(spec.def.allowSleep && spec.def.awake && spec.def.enabled);
    EXPECT_EQ(spec.def.gravityScale, 1.0f);
    // In Lua only false and nil are false, so 0 and '' set enabled and awake. The key active maps
    // to enabled.
    push("{active = 0, awake = '', bullet = false, type = 7}");
    spec = readBodyDef(L, -1);
    EXPECT_TRUE(spec.def.enabled && spec.def.awake);
    EXPECT_FALSE(spec.def.bullet);
    EXPECT_EQ(spec.type, 7);  // kept as read; CreateBody refuses it
}

TEST_F(PhysicsValues, FixtureDefinitions) {
    push("{shape = {radius = 1}, density = 2}");
    FixtureSpec spec = readFixtureDef(L, -1);
    EXPECT_EQ(spec.shape.type, b2Shape::e_circle);  // no "type": a circle
    EXPECT_TRUE(spec.shape.usable);
    EXPECT_EQ(spec.def.friction, 0.0f);  // absent: 0, not Box2D's 0.2
    EXPECT_EQ(spec.def.density, 2.0f);
    EXPECT_EQ(spec.def.filter.categoryBits, 1);
    EXPECT_EQ(spec.def.filter.maskBits, 0xFFFF);
    // With no shape, the type reads as -1; an empty filter table reads both masks as 0.
    push("{filter = {}}");
    spec = readFixtureDef(L, -1);
    EXPECT_EQ(spec.shape.type, -1);
    EXPECT_EQ(spec.def.filter.categoryBits, 0);
    EXPECT_EQ(spec.def.filter.maskBits, 0);
    // A nil definition keeps every Box2D default.
    push("nil");
    spec = readFixtureDef(L, -1);
    EXPECT_EQ(spec.def.friction, 0.2f);
}

// Type numbers follow b2Shape's order: circle, edge, polygon, chain; an unknown type reads as -1.
// The later constructor key replaces the earlier one even when it is broken, as the loop followed
// by a one-point chain shows.
TEST_F(PhysicsValues, ShapesValidAndBroken) {
    struct Case {
        const char* lua;
        int type;
        bool usable;
    } cases[] = {
        {"{type = 0, radius = 2, pos = {1, 1}}", 0, true},
        {"{type = 0, radius = -1}", 0, false},
        {"{type = 1, Set = {{0, 0}, {1, 0}}}", 1, true},
        {"{type = 1}", 1, false},
        {"{type = 2, SetAsBox = {2, 1}}", 2, true},
        {"{type = 2, SetAsBox = {0, 0}}", 2, false},
        {"{type = 2, Set = {{0, 0}, {1, 0}, {0, 1}}}", 2, true},
        {"{type = 2, Set = {{0, 0}, {1, 0}}}", 2, false},
        {"{type = 2, Set = {{0, 0}, {1, 0}, {2, 0}}}", 2, false},
        {"{type = 2, Set = {{0,0},{1,0},{2,0},{3,1},{2,2},{1,2},{0,2},{-1,1},{-1,0.5}}}", 2, false},
        {"{type = 2, Set = {{0, 0}, {1, 0}}, SetAsBox = {1, 1}}", 2, true},  // the later key wins
        {"{type = 2, SetAsBox = {1, 1}, SetAsBoxCenterAngle = {0, 1, {0, 0}, 0}}", 2, false},
        {"{type = 2, SetAsBoxCenterAngle = {1, 1, {5, 5}, 0.5}}", 2, true},
        {"{type = 2}", 2, false},
        {"{type = 3, CreateLoop = {{0, 0}, {1, 0}, {1, 1}}}", 3, true},
        {"{type = 3, CreateLoop = {{0, 0}, {1, 0}}}", 3, false},
        {"{type = 3, CreateChain = {{0, 0}, {0.001, 0}}}", 3, false},
        {"{type = 3, CreateLoop = {{0, 0}, {1, 0}, {1, 1}}, CreateChain = {{0, 0}, {1, 0}}}", 3, true},
        {"{type = 3, CreateLoop = {{0, 0}, {1, 0}, {1, 1}}, CreateChain = {{0, 0}}}", 3, false},
        {"{type = 3}", 3, false},
        {"{type = 4}", -1, false},
    };
    for (const Case& c : cases) {
        push(c.lua);
        const int top = lua_gettop(L);
        ShapeSpec spec = readShape(L, -1);
        EXPECT_EQ(spec.type, c.type) << c.lua;
        EXPECT_EQ(spec.usable, c.usable) << c.lua;
        // When the point list stays on the stack, readShape leaves exactly one extra value.
        // lua_settop clears it at the end of each case.
        EXPECT_EQ(lua_gettop(L), top + (spec.pointsOnStack ? 1 : 0)) << c.lua;
        ShapeBuilder builder;
        // build returns a shape only for a usable spec, and the shape's type matches the spec's.
        const b2Shape* shape = builder.build(spec);
        EXPECT_EQ(shape != nullptr, c.usable) << c.lua;
        if (shape) {
            b2MassData mass;
            shape->ComputeMass(&mass, 1.0f);  // an assert in Box2D would abort here
            EXPECT_EQ(static_cast<int>(shape->GetType()), c.type) << c.lua;
        }
        lua_settop(L, 0);
    }
}

// SetAsBox takes half-extents: {2, 1} spans -2 to 2 by -1 to 1. ComputeAABB adds the polygon skin
// radius to each side.
TEST_F(PhysicsValues, BoxOfTwoByOneIsFourByTwo) {
    push("{type = 2, SetAsBox = {2, 1}}");
    ShapeSpec spec = readShape(L, -1);
    b2AABB box;
    spec.polygon.ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
    EXPECT_NEAR(box.lowerBound.x, -2.0f - b2_polygonRadius, 1e-6);
    EXPECT_NEAR(box.upperBound.y, 1.0f + b2_polygonRadius, 1e-6);
}

// readShape raises Lua errors, so it is wrapped as a C function and called through lua_pcall, with
// the shape at index 1.
int readShapeAtOne(lua_State* L) {
    readShape(L, 1);
    return 0;
}

// Each table lacks one positional entry: the second half-extent, the second edge point, and the
// angle.
TEST_F(PhysicsValues, MissingPositionalEntryRaises) {
    const char* broken[] = {"{type = 2, SetAsBox = {2}}", "{type = 1, Set = {{0, 0}}}",
                            "{type = 2, SetAsBoxCenterAngle = {1, 1, {0, 0}}}"};
    for (int i = 0; i < 3; ++i) {
        lua_pushcfunction(L, readShapeAtOne);
        push(broken[i]);
        ASSERT_NE(lua_pcall(L, 1, 0, 0), LUA_OK) << broken[i];
        EXPECT_STREQ(lua_tostring(L, -1), "read_table_func failed.") << broken[i];
        lua_settop(L, 0);
    }
    // A number where a shape table belongs raises Lua's own indexing error.
    lua_pushcfunction(L, readShapeAtOne);
    lua_pushinteger(L, 3);
    EXPECT_NE(lua_pcall(L, 1, 0, 0), LUA_OK);
}

// In Lua, manifold points are one-based, while impulse keys are strings with zero-based indices. A
// zeroed world manifold still pushes both points. The contact id is its four feature bytes read as
// one integer key.
TEST_F(PhysicsValues, Writers) {
    b2Manifold manifold{};
    manifold.pointCount = 1;
    manifold.type = b2Manifold::e_faceA;
    manifold.points[0].normalImpulse = 2.5f;
    manifold.points[0].id.cf = {1, 2, 0, 1};
    pushManifold(L, &manifold);
    lua_setglobal(L, "m");
    b2WorldManifold world{};
    pushWorldManifold(L, world);
    lua_setglobal(L, "w");
    b2ContactImpulse impulse{};
    impulse.normalImpulses[1] = 3;
    pushContactImpulse(L, impulse);
    lua_setglobal(L, "i");
    push(
        "#m.points == 1 and m.pointCount == 1 and m.type == 1 and m.points[1].normalImpulse == 2.5 and "
        "m.points[1].id == 0x01000201 and #w.points == 2 and w.points[2].x == 0 and i['normalImpulses[1]'] == 3 "
        "and i['tangentImpulses[0]'] == 0");
    EXPECT_TRUE(lua_toboolean(L, -1));
    // A null manifold pushes nil.
    pushManifold(L, nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
}

}  // namespace
