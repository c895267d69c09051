#pragma once
// Lenient argument readers: wrong or absent values read as 0, false or null and never raise a Lua error.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <lua.hpp>

namespace kelo {

// Number to integer without undefined behaviour: NaN gives 0, values beyond the range give its nearest end,
// everything else truncates toward zero.
int64_t saturateToInt64(double value);
int32_t saturateToInt32(double value);
// Number to float32 without undefined behaviour: values beyond the float range become infinities.
float narrowToFloat(double value);

int32_t getInt(lua_State* L, int index);  // integer value (exact floats and numeric strings too) modulo 2^32
int64_t getInt64(lua_State* L, int index);
int16_t getShort(lua_State* L, int index);    // getInt truncated to 16 bits
uint16_t getUShort(lua_State* L, int index);  // getInt masked to 16 bits
// Inline: every setter a script calls reads its number here, a number in the float range with one call.
inline float getFloat(lua_State* L, int index) {
    int ok = 0;
    const lua_Number value = lua_tonumberx(L, index, &ok);
    if (!ok) return 0.0f;
    return std::fabs(value) <= FLT_MAX ? static_cast<float>(value) : narrowToFloat(value);
}
double getDouble(lua_State* L, int index);
int getBool(lua_State* L, int index);  // 1 unless nil, false or absent
// The text of a string; a number is converted in place to its text. Null for anything else.
const char* getString(lua_State* L, int index);
const char* getString(lua_State* L, int index, size_t* length);

// t[i] of the table at the index, when it is a table and t[i] is not nil; `out` is left unchanged otherwise.
bool getIndexInt(lua_State* L, int index, lua_Integer i, int32_t& out);
bool getIndexFloat(lua_State* L, int index, lua_Integer i, float& out);
bool getIndexDouble(lua_State* L, int index, lua_Integer i, double& out);

struct LuaPointF {
    float x = 0, y = 0;
};
struct LuaPointD {
    double x = 0, y = 0;
};
struct LuaPointI {
    int32_t x = 0, y = 0;
};
struct LuaSizeF {
    float cx = 0, cy = 0;
};
struct LuaSizeI {
    int32_t cx = 0, cy = 0;
};
struct LuaRectF {
    float x = 0, y = 0, w = 0, h = 0;
};
struct LuaRectI {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

// From a table: t[1] (else t.x, else 0) and t[2] (else t.y, else 0); otherwise the arguments index and index + 1.
LuaPointF getPointFloat(lua_State* L, int index);
LuaPointD getPointD(lua_State* L, int index);
LuaPointI getPointI(lua_State* L, int index);
// As the points with the keys "cx" and "cy".
LuaSizeF getSizeF(lua_State* L, int index);
LuaSizeI getSizeI(lua_State* L, int index);
// From a table: t[1] .. t[4]; otherwise the arguments index .. index + 3.
LuaRectF getRectFloat(lua_State* L, int index);
LuaRectI getRectI(lua_State* L, int index);

}  // namespace kelo
