#pragma once
// Result pushers: each returns the number of values pushed, which a binding returns as its own result count.
#include <cstdint>
#include <lua.hpp>

namespace kelo {

int pushInt(lua_State* L, int32_t value);
int pushUInt(lua_State* L, uint32_t value);
int pushInt64(lua_State* L, int64_t value);
int pushFloat(lua_State* L, float value);
int pushDouble(lua_State* L, double value);
int pushString(lua_State* L, const char* text);  // null pushes nil
int pushBool(lua_State* L, bool value);
int pushFloat2(lua_State* L, float a, float b);
int pushDouble2(lua_State* L, double a, double b);
// A packed cell: the low 32 bits, then the high 32 bits, each sign-extended.
int pushInt2(lua_State* L, int64_t packed);
int pushFloat4(lua_State* L, float x, float y, float w, float h);
int popValue(lua_State* L);  // pops one value, returns 0

}  // namespace kelo
