#pragma once
// Lua forms of Box2D values: lenient readers of vectors, mass data, AABBs, filters and body, fixture and shape
// definitions, and writers of Box2D values back into new Lua tables.
//
// Readers only read: they allocate nothing that Lua does not own, so a Lua error raised mid-read (the error
// "read_table_func failed.", or an __index metamethod that raises) leaks nothing. The Box2D objects are built from
// what they read afterwards, once every entry has been read and checked.
#include <box2d/box2d.h>
#include <lua.hpp>

namespace kelo::physics {

// Absent-key rule: a key whose value is nil writes the zero of its kind (a nil vector key leaves the field alone);
// a definition argument that is not a table leaves every field at its starting value.

b2Vec2 getVec2(lua_State* L, int index);

// Keys of a definition table at `index` (ordinary indexing; nil reads as the zero of the kind).
bool getKey(lua_State* L, int index, const char* key);  // pushes t[key]; false when nil
float readFloatKey(lua_State* L, int index, const char* key);
int32_t readIntKey(lua_State* L, int index, const char* key);
bool readBoolKey(lua_State* L, int index, const char* key);
void readVec2Key(lua_State* L, int index, const char* key, b2Vec2& field);  // nil leaves the field alone
// Table-argument keys: pushes t[key] when it is a table (true), else nothing (false).
bool openTableArg(lua_State* L, int index, const char* key);
// Positional entries of an opened table argument; a nil entry raises "read_table_func failed." after the message
// handler has reported it.
float tableArgNumber(lua_State* L, int args, lua_Integer i);
b2Vec2 tableArgVec2(lua_State* L, int args, lua_Integer i);
[[noreturn]] void failTableFunc(lua_State* L);
// False when the value at the index is not a table or its entry i is nil; else entry i read with getVec2.
bool getVec2At(lua_State* L, int index, lua_Integer i, b2Vec2& out);
b2MassData getMassData(lua_State* L, int index);
b2AABB getAABB(lua_State* L, int index);
b2Filter getFilter(lua_State* L, int index);

// A body definition and its "type" as read (Box2D's enum cannot hold the values a script may give).
struct BodySpec {
    b2BodyDef def;
    int type = 0;
};
BodySpec readBodyDef(lua_State* L, int index);

// A shape as read. Point lists live in a userdata the reader leaves on the Lua stack (`pointsOnStack`), so they are
// collected with the stack and never leak.
struct ShapeSpec {
    int type = -1;        // -1: no shape (absent, or a type outside 0..3)
    bool usable = false;  // the last geometry key applied gives a shape Box2D accepts
    // circle
    b2Vec2 position{0.0f, 0.0f};
    float radius = 0.0f;
    // edge
    b2Vec2 v1{0.0f, 0.0f}, v2{0.0f, 0.0f};
    // polygon, in its final form (the later key wins)
    b2PolygonShape polygon;
    // chain
    bool loop = false;
    const b2Vec2* points = nullptr;
    int count = 0;
    bool pointsOnStack = false;
};
// Reads the shape table at the index; leaves one value on the stack when `pointsOnStack` is set.
ShapeSpec readShape(lua_State* L, int index);

struct FixtureSpec {
    b2FixtureDef def;  // its shape is left null; ShapeBuilder makes it
    ShapeSpec shape;
};
// Reads the fixture table at the index (see readShape for the stack).
FixtureSpec readFixtureDef(lua_State* L, int index);

// Builds the Box2D shape of a usable spec for the length of one Box2D call.
class ShapeBuilder {
public:
    // Null when the spec gives no usable shape.
    const b2Shape* build(const ShapeSpec& spec);

private:
    b2CircleShape circle_;
    b2EdgeShape edge_;
    b2PolygonShape polygon_;
    b2ChainShape chain_;
};

int pushVec2(lua_State* L, const b2Vec2& v);
int pushVec2Array(lua_State* L, const b2Vec2* vs, int count);
int pushRot(lua_State* L, const b2Rot& q);
int pushTransform(lua_State* L, const b2Transform& xf);
int pushMassData(lua_State* L, const b2MassData& data);
int pushAABB(lua_State* L, const b2AABB& box);
int pushFilter(lua_State* L, const b2Filter& filter);
int pushManifoldPoint(lua_State* L, const b2ManifoldPoint& point);
int pushManifold(lua_State* L, const b2Manifold* manifold);  // nil for null
int pushWorldManifold(lua_State* L, const b2WorldManifold& manifold);
int pushContactImpulse(lua_State* L, const b2ContactImpulse& impulse);

}  // namespace kelo::physics
