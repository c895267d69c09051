/*
 * Reads physics values out of script tables and writes Box2D values back as tables. Readers treat
 * a missing key as zero, or as leaving a default in place, and record in a spec whether Box2D
 * could take the result. ShapeBuilder then turns a usable shape spec into a Box2D shape it owns.
 * Polygon and chain point lists are read into userdata left on the Lua stack. readFixtureDef keeps
 * such a list there, so the caller builds from it and pops it afterwards. A missing positional
 * argument raises a Lua error through failTableFunc.
 */
#include "modules/physics/physics_values.h"

#include <cstring>

#include "modules/physics/physics_checks.h"
#include "lua/lua_args.h"
#include "lua/lua_call.h"

namespace kelo::physics {

// Pushes t[key] (ordinary indexing) and tells whether it is nil; the caller pops it.
bool getKey(lua_State* L, int index, const char* key) { return lua_getfield(L, index, key) != LUA_TNIL; }

float readFloatKey(lua_State* L, int index, const char* key) {
    getKey(L, index, key);
    float v = getFloat(L, -1);  // nil reads as 0
    lua_pop(L, 1);
    return v;
}

int32_t readIntKey(lua_State* L, int index, const char* key) {
    getKey(L, index, key);
    int32_t v = getInt(L, -1);
    lua_pop(L, 1);
    return v;
}

bool readBoolKey(lua_State* L, int index, const char* key) {
    getKey(L, index, key);
    // Lua truthiness applies: only nil and false read as false, so a missing key gives false.
    bool v = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return v;
}

// A vector key: nil leaves the field unchanged.
void readVec2Key(lua_State* L, int index, const char* key, b2Vec2& field) {
    // The pop runs in both cases, since getKey pushes the value even when it is nil.
    if (getKey(L, index, key)) field = getVec2(L, -1);
    lua_pop(L, 1);
}

[[noreturn]] void failTableFunc(lua_State* L) {
    // LuaErrorHandler is called first, then luaL_error raises the error that leaves the reader.
    LuaErrorHandler(L);
    luaL_error(L, "read_table_func failed.");
    for (;;) {
    }  // luaL_error does not return
}

// Positional entries of a table-argument key. Pushes the key's value when it is a table (true) or nothing (false).
bool openTableArg(lua_State* L, int index, const char* key) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    // When the key holds a table it stays pushed for the caller to read and pop. Anything else is
    // popped here.
    if (lua_getfield(L, index, key) == LUA_TTABLE) return true;
    lua_pop(L, 1);
    return false;
}

float tableArgNumber(lua_State* L, int args, lua_Integer i) {
    // A missing entry raises an error instead of reading as zero, unlike the keyed readers.
    if (lua_geti(L, args, i) == LUA_TNIL) failTableFunc(L);
    float v = getFloat(L, -1);
    lua_pop(L, 1);
    return v;
}

b2Vec2 tableArgVec2(lua_State* L, int args, lua_Integer i) {
    b2Vec2 v;
    // A missing vector entry raises an error as well. A present entry that is not a table reads as
    // (0,0) through getVec2.
    if (!getVec2At(L, args, i, v)) failTableFunc(L);
    return v;
}

namespace {

// Reads t[key][1], [2], ... as vectors up to the first nil into a userdata left on top of the stack. False (and
// nothing pushed) when t[key] is not a table.
bool readPointList(lua_State* L, int index, const char* key, const b2Vec2** points, int* count) {
    if (lua_type(L, index) != LUA_TTABLE) return false;
    if (lua_getfield(L, index, key) != LUA_TTABLE) {
        lua_pop(L, 1);
        return false;
    }
    const int list = lua_gettop(L);
    // The buffer starts at 16 points and doubles when full. Each bigger userdata replaces the old
    // one in the same stack slot, so only the newest buffer stays referenced. Example: on the 17th
    // point, 16 points are copied into a 32-point buffer.
    int capacity = 16;
    int n = 0;
    auto* buffer = static_cast<b2Vec2*>(lua_newuserdatauv(L, capacity * sizeof(b2Vec2), 0));
    const int slot = lua_gettop(L);
    b2Vec2 v;
    // Reading stops at the first nil entry, or after 1<<24 points. An empty table still returns
    // true with a count of 0, and the shape checks refuse it.
    while (n < (1 << 24) && getVec2At(L, list, n + 1, v)) {
        if (n == capacity) {
            capacity *= 2;
            auto* grown = static_cast<b2Vec2*>(lua_newuserdatauv(L, capacity * sizeof(b2Vec2), 0));
            memcpy(static_cast<void*>(grown), buffer, n * sizeof(b2Vec2));
            lua_replace(L, slot);
            buffer = grown;
        }
        buffer[n++] = v;
    }
    // Removing the key's table leaves the buffer on top of the stack. Points stay valid only while
    // the buffer remains there.
    lua_remove(L, list);
    *points = buffer;
    *count = n;
    return true;
}

void readCircle(lua_State* L, int index, ShapeSpec& spec) {
    // A missing pos keeps the spec's position. A missing radius reads as 0, which validCircle
    // accepts.
    readVec2Key(L, index, "pos", spec.position);
    spec.radius = readFloatKey(L, index, "radius");
    spec.usable = validCircle(spec.position, spec.radius);
}

void readEdge(lua_State* L, int index, ShapeSpec& spec) {
    // Without a Set table, the edge vertices and usable are left as they were.
    if (!openTableArg(L, index, "Set")) return;
    const int args = lua_gettop(L);
    spec.v1 = tableArgVec2(L, args, 1);
    spec.v2 = tableArgVec2(L, args, 2);
    lua_pop(L, 1);
    spec.usable = validEdge(spec.v1, spec.v2);
}

void readPolygon(lua_State* L, int index, ShapeSpec& spec) {
    const b2Vec2* points;
    int count;
    // The three keys are read in order, and each one present overwrites the polygon and usable, so
    // the last present key wins.
    if (readPointList(L, index, "Set", &points, &count)) {
        // b2PolygonShape::Set only computes, so it may run mid-read once the points pass its asserts.
        spec.usable = validPolygonPoints(points, count);
        if (spec.usable) {
            spec.polygon.Set(points, count);
            spec.usable = validPolygonShape(spec.polygon);
        }
        // The buffer is popped whether or not Set ran. Set has copied the vertices into
        // spec.polygon.
        lua_pop(L, 1);
    }
    if (openTableArg(L, index, "SetAsBox")) {
        const int args = lua_gettop(L);
        float hx = tableArgNumber(L, args, 1);
        float hy = tableArgNumber(L, args, 2);
        lua_pop(L, 1);
        // SetAsBox runs on unchecked numbers, and validPolygonShape judges the result. Zero
        // half-extents, for example, give no area and are refused.
        spec.polygon.SetAsBox(hx, hy);
        spec.usable = validPolygonShape(spec.polygon);
    }
    if (openTableArg(L, index, "SetAsBoxCenterAngle")) {
        const int args = lua_gettop(L);
        float hx = tableArgNumber(L, args, 1);
        float hy = tableArgNumber(L, args, 2);
        b2Vec2 center = tableArgVec2(L, args, 3);
        float angle = tableArgNumber(L, args, 4);
        lua_pop(L, 1);
        spec.polygon.SetAsBox(hx, hy, center, angle);
        // center and angle are tested along with the resulting polygon.
        spec.usable = finite(center) && finite(angle) && validPolygonShape(spec.polygon);
    }
}

void readChain(lua_State* L, int index, ShapeSpec& spec) {
    // CreateLoop is read before CreateChain.
    static const char* const keys[2] = {"CreateLoop", "CreateChain"};
    for (int k = 0; k < 2; ++k) {
        const b2Vec2* points;
        int count;
        if (!readPointList(L, index, keys[k], &points, &count)) continue;
        // The later key wins; its list replaces the earlier one on the stack.
        if (spec.pointsOnStack) lua_remove(L, -2);
        // The flag tells a later key that a buffer already sits on the stack and must be removed.
        spec.pointsOnStack = true;
        spec.points = points;
        spec.count = count;
        spec.loop = k == 0;
        spec.usable = validChainPoints(points, count, spec.loop);
    }
}

}  // namespace

b2Vec2 getVec2(lua_State* L, int index) {
    // The index is made absolute first, since pushing a field value would shift a negative index.
    index = lua_absindex(L, index);
    // A value that is not a table reads as the zero vector.
    if (lua_type(L, index) != LUA_TTABLE) return b2Vec2(0.0f, 0.0f);
    float c[2];
    static const char* const names[2] = {"x", "y"};
    for (int i = 0; i < 2; ++i) {
        // Named fields win, and a nil x or y falls back to t[1] or t[2] on its own. Example: {1,
        // 2} reads as (1,2), and {x = 3, 5, 6} reads as (3,6).
        if (lua_getfield(L, index, names[i]) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_geti(L, index, i + 1);
        }
        c[i] = getFloat(L, -1);
        lua_pop(L, 1);
    }
    return b2Vec2(c[0], c[1]);
}

bool getVec2At(lua_State* L, int index, lua_Integer i, b2Vec2& out) {
    index = lua_absindex(L, index);
    if (lua_type(L, index) != LUA_TTABLE) return false;
    // A nil entry ends a list and leaves nothing pushed. Any other entry goes through getVec2, so
    // a non-table entry reads as (0,0).
    if (lua_geti(L, index, i) == LUA_TNIL) {
        lua_pop(L, 1);
        return false;
    }
    out = getVec2(L, -1);
    lua_pop(L, 1);
    return true;
}

b2MassData getMassData(lua_State* L, int index) {
    index = lua_absindex(L, index);
    b2MassData data;
    // Zeroed first, so a non-table argument gives zero mass data and a missing center stays (0,0).
    data.mass = 0.0f;
    data.center.SetZero();
    data.I = 0.0f;
    if (lua_type(L, index) != LUA_TTABLE) return data;
    data.mass = readFloatKey(L, index, "mass");
    readVec2Key(L, index, "center", data.center);
    data.I = readFloatKey(L, index, "I");
    return data;
}

b2AABB getAABB(lua_State* L, int index) {
    index = lua_absindex(L, index);
    b2AABB box;
    box.lowerBound.SetZero();
    box.upperBound.SetZero();
    if (lua_type(L, index) != LUA_TTABLE) return box;
    b2Vec2* bounds[2] = {&box.lowerBound, &box.upperBound};
    static const char* const names[2] = {"lowerBound", "upperBound"};
    for (int i = 0; i < 2; ++i) {
        // Each bound is looked up by name, then by position 1 or 2. A bound found neither way
        // stays (0,0).
        if (lua_getfield(L, index, names[i]) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_geti(L, index, i + 1);
        }
        if (!lua_isnil(L, -1)) *bounds[i] = getVec2(L, -1);
        lua_pop(L, 1);
    }
    return box;
}

b2Filter getFilter(lua_State* L, int index) {
    index = lua_absindex(L, index);
    b2Filter filter;  // 1, 0xFFFF, 0
    // A non-table gives Box2D's default filter. A table sets all three fields, so a missing key
    // reads as 0 instead of the default.
    if (lua_type(L, index) != LUA_TTABLE) return filter;
    filter.categoryBits = static_cast<uint16>(readIntKey(L, index, "categoryBits") & 0xFFFF);
    filter.maskBits = static_cast<uint16>(readIntKey(L, index, "maskBits") & 0xFFFF);
    // Only the low 16 bits are kept, then read as signed. Example: 65535 and -1 both become -1.
    filter.groupIndex = static_cast<int16>(static_cast<uint16>(readIntKey(L, index, "groupIndex") & 0xFFFF));
    return filter;
}

BodySpec readBodyDef(lua_State* L, int index) {
    index = lua_absindex(L, index);
    BodySpec spec;
    // A non-table gives the spec's defaults. A table sets every field, so a missing key reads as 0
    // or false. The exceptions are position and linearVelocity, which keep their defaults when
    // missing.
    if (lua_type(L, index) != LUA_TTABLE) return spec;
    b2BodyDef& def = spec.def;
    spec.type = readIntKey(L, index, "type");
    readVec2Key(L, index, "position", def.position);
    def.angle = readFloatKey(L, index, "angle");
    readVec2Key(L, index, "linearVelocity", def.linearVelocity);
    def.angularVelocity = readFloatKey(L, index, "angularVelocity");
    def.linearDamping = readFloatKey(L, index, "linearDamping");
    def.angularDamping = readFloatKey(L, index, "angularDamping");
    def.allowSleep = readBoolKey(L, index, "allowSleep");
    def.awake = readBoolKey(L, index, "awake");
    def.fixedRotation = readBoolKey(L, index, "fixedRotation");
    def.bullet = readBoolKey(L, index, "bullet");
    // The script's key is active, and it sets Box2D's enabled flag.
    def.enabled = readBoolKey(L, index, "active");
    def.gravityScale = readFloatKey(L, index, "gravityScale");
    return spec;
}

ShapeSpec readShape(lua_State* L, int index) {
    index = lua_absindex(L, index);
    ShapeSpec spec;
    lua_getfield(L, index, "type");  // a value that cannot be indexed raises Lua's own error here
    int type = getInt(L, -1);
    lua_pop(L, 1);
    // An unknown type leaves the spec as constructed and reads no other key.
    switch (type) {
        case b2Shape::e_circle:
            spec.type = type;
            readCircle(L, index, spec);
            break;
        case b2Shape::e_edge:
            spec.type = type;
            readEdge(L, index, spec);
            break;
        case b2Shape::e_polygon:
            spec.type = type;
            readPolygon(L, index, spec);
            break;
        case b2Shape::e_chain:
            spec.type = type;
            readChain(L, index, spec);
            break;
        default:
            break;
    }
    return spec;
}

FixtureSpec readFixtureDef(lua_State* L, int index) {
    index = lua_absindex(L, index);
    FixtureSpec spec;
    if (lua_type(L, index) != LUA_TTABLE) return spec;
    b2FixtureDef& def = spec.def;
    // getKey pushes the value even when it is nil, so each branch removes it.
    if (getKey(L, index, "shape")) {
        const int value = lua_gettop(L);
        spec.shape = readShape(L, value);
        // Keep the shape's point list (if any) on the stack, drop the shape value under it.
        lua_remove(L, value);
    } else {
        lua_pop(L, 1);
    }
    def.friction = readFloatKey(L, index, "friction");
    def.restitution = readFloatKey(L, index, "restitution");
    def.density = readFloatKey(L, index, "density");
    if (getKey(L, index, "filter"))
        def.filter = getFilter(L, -1);
    else
        def.filter = b2Filter();
    // The filter value, nil or not, is popped once after either branch.
    lua_pop(L, 1);
    def.isSensor = readBoolKey(L, index, "isSensor");
    return spec;
}

const b2Shape* ShapeBuilder::build(const ShapeSpec& spec) {
    // Only a usable spec is built. The returned shape lives in this builder and is overwritten by
    // the next build of the same type.
    if (!spec.usable) return nullptr;
    switch (spec.type) {
        case b2Shape::e_circle:
            circle_.m_p = spec.position;
            circle_.m_radius = spec.radius;
            return &circle_;
        case b2Shape::e_edge:
            edge_.SetTwoSided(spec.v1, spec.v2);
            return &edge_;
        case b2Shape::e_polygon:
            polygon_ = spec.polygon;
            return &polygon_;
        case b2Shape::e_chain: {
            // Box2D's chain creation asserts that the chain is empty, so any earlier chain is
            // cleared first.
            chain_.Clear();
            const b2Vec2* p = spec.points;
            const int n = spec.count;
            // spec.points points into the stack buffer, so the chain must be built while that list
            // is still on the stack.
            if (spec.loop)
                chain_.CreateLoop(p, n);
            else
                // Straight-line ghost vertices: the chain behaves as if it went on in the direction of its end edges.
                chain_.CreateChain(p, n, 2.0f * p[0] - p[1], 2.0f * p[n - 1] - p[n - 2]);
            return &chain_;
        }
        default:
            return nullptr;
    }
}

int pushVec2(lua_State* L, const b2Vec2& v) {
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, v.x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, v.y);
    lua_setfield(L, -2, "y");
    return 1;
}

int pushVec2Array(lua_State* L, const b2Vec2* vs, int count) {
    // A negative count makes an empty table.
    lua_createtable(L, count > 0 ? count : 0, 0);
    for (int i = 0; i < count; ++i) {
        pushVec2(L, vs[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int pushRot(lua_State* L, const b2Rot& q) {
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, q.s);
    lua_setfield(L, -2, "s");
    lua_pushnumber(L, q.c);
    lua_setfield(L, -2, "c");
    return 1;
}

int pushTransform(lua_State* L, const b2Transform& xf) {
    lua_createtable(L, 0, 2);
    pushVec2(L, xf.p);
    lua_setfield(L, -2, "p");
    pushRot(L, xf.q);
    lua_setfield(L, -2, "q");
    return 1;
}

int pushMassData(lua_State* L, const b2MassData& data) {
    lua_createtable(L, 0, 3);
    lua_pushnumber(L, data.mass);
    lua_setfield(L, -2, "mass");
    pushVec2(L, data.center);
    lua_setfield(L, -2, "center");
    lua_pushnumber(L, data.I);
    lua_setfield(L, -2, "I");
    return 1;
}

int pushAABB(lua_State* L, const b2AABB& box) {
    lua_createtable(L, 0, 2);
    pushVec2(L, box.lowerBound);
    lua_setfield(L, -2, "lowerBound");
    pushVec2(L, box.upperBound);
    lua_setfield(L, -2, "upperBound");
    return 1;
}

int pushFilter(lua_State* L, const b2Filter& filter) {
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, filter.categoryBits);
    lua_setfield(L, -2, "categoryBits");
    lua_pushinteger(L, filter.maskBits);
    lua_setfield(L, -2, "maskBits");
    // groupIndex is pushed signed, so a value in -32768..32767 read by getFilter comes back as it
    // was written.
    lua_pushinteger(L, filter.groupIndex);
    lua_setfield(L, -2, "groupIndex");
    return 1;
}

int pushManifoldPoint(lua_State* L, const b2ManifoldPoint& point) {
    lua_createtable(L, 0, 4);
    pushVec2(L, point.localPoint);
    lua_setfield(L, -2, "localPoint");
    lua_pushnumber(L, point.normalImpulse);
    lua_setfield(L, -2, "normalImpulse");
    lua_pushnumber(L, point.tangentImpulse);
    lua_setfield(L, -2, "tangentImpulse");
    // The contact id is pushed as its combined key.
    lua_pushinteger(L, point.id.key);
    lua_setfield(L, -2, "id");
    return 1;
}

int pushManifold(lua_State* L, const b2Manifold* manifold) {
    if (!manifold) {
        lua_pushnil(L);
        return 1;
    }
    // pointCount is clamped to 0..b2_maxManifoldPoints before it indexes the points.
    const int count = manifold->pointCount < 0                      ? 0
                      : manifold->pointCount > b2_maxManifoldPoints ? b2_maxManifoldPoints
                                                                    : manifold->pointCount;
    // Box2D leaves the rest of a manifold without points unset (a new contact's old manifold, for one): it is
    // written as zeros rather than read.
    const b2Vec2 localNormal = count ? manifold->localNormal : b2Vec2(0.0f, 0.0f);
    const b2Vec2 localPoint = count ? manifold->localPoint : b2Vec2(0.0f, 0.0f);
    const int type = count ? static_cast<int>(manifold->type) : 0;
    lua_createtable(L, 0, 5);
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        pushManifoldPoint(L, manifold->points[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "points");
    pushVec2(L, localNormal);
    lua_setfield(L, -2, "localNormal");
    pushVec2(L, localPoint);
    lua_setfield(L, -2, "localPoint");
    lua_pushinteger(L, type);
    lua_setfield(L, -2, "type");
    lua_pushinteger(L, count);
    lua_setfield(L, -2, "pointCount");
    return 1;
}

int pushWorldManifold(lua_State* L, const b2WorldManifold& manifold) {
    lua_createtable(L, 0, 2);
    // Every slot of points is written, whatever the contact's point count, since a world manifold
    // carries no count.
    pushVec2Array(L, manifold.points, b2_maxManifoldPoints);
    lua_setfield(L, -2, "points");
    pushVec2(L, manifold.normal);
    lua_setfield(L, -2, "normal");
    return 1;
}

int pushContactImpulse(lua_State* L, const b2ContactImpulse& impulse) {
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, impulse.normalImpulses[0]);
    // The keys are literal strings that contain brackets, so a script reads them as
    // impulse["normalImpulses[0]"], not as array entries.
    lua_setfield(L, -2, "normalImpulses[0]");
    lua_pushnumber(L, impulse.normalImpulses[1]);
    lua_setfield(L, -2, "normalImpulses[1]");
    lua_pushnumber(L, impulse.tangentImpulses[0]);
    lua_setfield(L, -2, "tangentImpulses[0]");
    lua_pushnumber(L, impulse.tangentImpulses[1]);
    lua_setfield(L, -2, "tangentImpulses[1]");
    return 1;
}

}  // namespace kelo::physics
