#include "lua/lua_args.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace kelo {

namespace {

int32_t wrapToInt32(lua_Integer value) {
    uint32_t bits = static_cast<uint32_t>(value);
    int32_t result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}

// Reads one field of a table (integer key first, then the name) as getFloat/getInt would read it.
template <typename T, T (*Read)(lua_State*, int)>
T readField(lua_State* L, int table, lua_Integer key, const char* name) {
    if (lua_geti(L, table, key) == LUA_TNIL && name) {
        lua_pop(L, 1);
        lua_getfield(L, table, name);
    }
    T value = Read(L, -1);
    lua_pop(L, 1);
    return value;
}

int32_t readRectArgInt(lua_State* L, int index) {
    // Plain-argument rectangles go through float32 first, then truncate toward zero.
    return saturateToInt32(static_cast<double>(narrowToFloat(getDouble(L, index))));
}

template <typename P, typename T, T (*Read)(lua_State*, int)>
P readPair(lua_State* L, int index, const char* first, const char* second) {
    P p;
    index = lua_absindex(L, index);
    T a, b;
    if (lua_type(L, index) == LUA_TTABLE) {
        a = readField<T, Read>(L, index, 1, first);
        b = readField<T, Read>(L, index, 2, second);
    } else {
        a = Read(L, index);
        b = Read(L, index + 1);
    }
    p = P{a, b};
    return p;
}

template <typename R, typename T, T (*TableRead)(lua_State*, int), T (*ArgRead)(lua_State*, int)>
R readRect(lua_State* L, int index) {
    index = lua_absindex(L, index);
    T v[4];
    if (lua_type(L, index) == LUA_TTABLE) {
        for (int i = 0; i < 4; ++i) v[i] = readField<T, TableRead>(L, index, i + 1, nullptr);
    } else {
        for (int i = 0; i < 4; ++i) v[i] = ArgRead(L, index + i);
    }
    return R{v[0], v[1], v[2], v[3]};
}

}  // namespace

int64_t saturateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return INT64_MAX;
    if (value < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int32_t saturateToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return INT32_MAX;
    if (value <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

float narrowToFloat(double value) {
    if (std::fabs(value) <= FLT_MAX) return static_cast<float>(value);  // the common case first
    // Beyond FLT_MAX plus half its last step the correctly rounded float is an infinity.
    constexpr double limit = static_cast<double>(FLT_MAX) + 0x1p103;
    if (value >= limit) return HUGE_VALF;
    if (value <= -limit) return -HUGE_VALF;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);
}

int32_t getInt(lua_State* L, int index) {
    int ok = 0;
    lua_Integer value = lua_tointegerx(L, index, &ok);
    return ok ? wrapToInt32(value) : 0;
}

int64_t getInt64(lua_State* L, int index) {
    int ok = 0;
    lua_Integer value = lua_tointegerx(L, index, &ok);
    return ok ? value : 0;
}

int16_t getShort(lua_State* L, int index) {
    uint16_t bits = static_cast<uint16_t>(getInt(L, index));
    int16_t result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}

uint16_t getUShort(lua_State* L, int index) { return static_cast<uint16_t>(getInt(L, index)); }

double getDouble(lua_State* L, int index) {
    int ok = 0;
    lua_Number value = lua_tonumberx(L, index, &ok);
    return ok ? value : 0.0;
}

int getBool(lua_State* L, int index) { return lua_toboolean(L, index) ? 1 : 0; }

const char* getString(lua_State* L, int index) { return getString(L, index, nullptr); }

const char* getString(lua_State* L, int index, size_t* length) {
    int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        if (length) *length = 0;
        return nullptr;
    }
    return lua_tolstring(L, index, length);
}

namespace {
template <typename T, T (*Read)(lua_State*, int)>
bool getIndexed(lua_State* L, int index, lua_Integer i, T& out) {
    index = lua_absindex(L, index);
    if (lua_type(L, index) != LUA_TTABLE) return false;
    if (lua_geti(L, index, i) == LUA_TNIL) {
        lua_pop(L, 1);
        return false;
    }
    out = Read(L, -1);
    lua_pop(L, 1);
    return true;
}
}  // namespace

bool getIndexInt(lua_State* L, int index, lua_Integer i, int32_t& out) {
    return getIndexed<int32_t, getInt>(L, index, i, out);
}

bool getIndexFloat(lua_State* L, int index, lua_Integer i, float& out) {
    return getIndexed<float, getFloat>(L, index, i, out);
}

bool getIndexDouble(lua_State* L, int index, lua_Integer i, double& out) {
    return getIndexed<double, getDouble>(L, index, i, out);
}

LuaPointF getPointFloat(lua_State* L, int index) { return readPair<LuaPointF, float, getFloat>(L, index, "x", "y"); }

LuaPointD getPointD(lua_State* L, int index) { return readPair<LuaPointD, double, getDouble>(L, index, "x", "y"); }

LuaPointI getPointI(lua_State* L, int index) { return readPair<LuaPointI, int32_t, getInt>(L, index, "x", "y"); }

LuaSizeF getSizeF(lua_State* L, int index) { return readPair<LuaSizeF, float, getFloat>(L, index, "cx", "cy"); }

LuaSizeI getSizeI(lua_State* L, int index) { return readPair<LuaSizeI, int32_t, getInt>(L, index, "cx", "cy"); }

LuaRectF getRectFloat(lua_State* L, int index) { return readRect<LuaRectF, float, getFloat, getFloat>(L, index); }

LuaRectI getRectI(lua_State* L, int index) { return readRect<LuaRectI, int32_t, getInt, readRectArgInt>(L, index); }

}  // namespace kelo
