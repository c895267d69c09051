/*
 * Thin pushers that put C values on the Lua stack and return how many they pushed, so a binding
 * can end with `return pushX(L, ...)`; only pushInt2 does more than convert and push.
 */
#include "lua/lua_push.h"

namespace kelo {

int pushInt(lua_State* L, int32_t value) {
    lua_pushinteger(L, value);
    return 1;
}

int pushUInt(lua_State* L, uint32_t value) {
    // The cast keeps the value unsigned, so with a 64-bit lua_Integer 4000000000 arrives as
    // 4000000000, not as a negative number.
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

int pushInt64(lua_State* L, int64_t value) {
    lua_pushinteger(L, value);
    return 1;
}

int pushFloat(lua_State* L, float value) {
    lua_pushnumber(L, value);
    return 1;
}

int pushDouble(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

int pushString(lua_State* L, const char* text) {
    if (text)
        lua_pushstring(L, text);
    else
        lua_pushnil(L);
    return 1;
}

int pushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

int pushFloat2(lua_State* L, float a, float b) {
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    return 2;
}

int pushDouble2(lua_State* L, double a, double b) {
    lua_pushnumber(L, a);
    lua_pushnumber(L, b);
    return 2;
}

int pushInt2(lua_State* L, int64_t packed) {
    uint64_t bits = static_cast<uint64_t>(packed);
    // Takes a 32-bit half as unsigned and subtracts 2^32 when its top bit is set: 0xFFFFFFFF gives
    // 4294967295 - 4294967296 = -1, while 5 stays 5.
    auto signExtend = [](uint32_t half) {
        return static_cast<lua_Integer>(half) - ((half & 0x80000000u) ? (static_cast<lua_Integer>(1) << 32) : 0);
    };
    // The low half is pushed first, so it is the first of the two results.
    lua_pushinteger(L, signExtend(static_cast<uint32_t>(bits)));
    lua_pushinteger(L, signExtend(static_cast<uint32_t>(bits >> 32)));
    return 2;
}

int pushFloat4(lua_State* L, float x, float y, float w, float h) {
    lua_pushnumber(L, x);
    lua_pushnumber(L, y);
    lua_pushnumber(L, w);
    lua_pushnumber(L, h);
    return 4;
}

int popValue(lua_State* L) {
    lua_pop(L, 1);
    return 0;
}

}  // namespace kelo
