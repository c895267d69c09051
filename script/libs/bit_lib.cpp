// The bit32 library of Lua 5.3, offered as `bit`: 32-bit unsigned operations on integers.
#include "script/lua/script_modules.h"

#include <cstdint>

namespace kelo {

namespace {

constexpr int kBits = 32;
constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

uint32_t checkUnsigned(lua_State* L, int arg) {
    return static_cast<uint32_t>(static_cast<lua_Unsigned>(luaL_checkinteger(L, arg)));
}

int pushUnsigned(lua_State* L, uint32_t value) {
    lua_pushinteger(L, static_cast<lua_Integer>(value));
    return 1;
}

uint32_t andAll(lua_State* L) {
    int n = lua_gettop(L);
    uint32_t r = kAllOnes;
    for (int i = 1; i <= n; ++i) r &= checkUnsigned(L, i);
    return r;
}

int band(lua_State* L) { return pushUnsigned(L, andAll(L)); }

int btest(lua_State* L) {
    lua_pushboolean(L, andAll(L) != 0);
    return 1;
}

int bor(lua_State* L) {
    int n = lua_gettop(L);
    uint32_t r = 0;
    for (int i = 1; i <= n; ++i) r |= checkUnsigned(L, i);
    return pushUnsigned(L, r);
}

int bxor(lua_State* L) {
    int n = lua_gettop(L);
    uint32_t r = 0;
    for (int i = 1; i <= n; ++i) r ^= checkUnsigned(L, i);
    return pushUnsigned(L, r);
}

int bnot(lua_State* L) { return pushUnsigned(L, ~checkUnsigned(L, 1)); }

// Positive counts shift left, negative ones right; any count of 32 or more clears every bit. Counts are compared
// rather than negated, so the most negative integer is a valid (huge) count.
int shiftBy(lua_State* L, uint32_t r, lua_Integer count, bool right) {
    bool toRight = right ? count >= 0 : count < 0;
    lua_Unsigned magnitude = count < 0 ? 0u - static_cast<lua_Unsigned>(count) : static_cast<lua_Unsigned>(count);
    if (magnitude >= static_cast<lua_Unsigned>(kBits))
        r = 0;
    else if (toRight)
        r >>= magnitude;
    else
        r <<= magnitude;
    return pushUnsigned(L, r);
}

int lshift(lua_State* L) {
    uint32_t r = checkUnsigned(L, 1);
    return shiftBy(L, r, luaL_checkinteger(L, 2), false);
}

int rshift(lua_State* L) {
    uint32_t r = checkUnsigned(L, 1);
    return shiftBy(L, r, luaL_checkinteger(L, 2), true);
}

int arshift(lua_State* L) {
    uint32_t r = checkUnsigned(L, 1);
    lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || !(r & 0x80000000u)) return shiftBy(L, r, i, true);
    if (i >= kBits)
        r = kAllOnes;
    else
        r = (r >> i) | ~(kAllOnes >> i);
    return pushUnsigned(L, r);
}

int rotate(lua_State* L, lua_Integer count, bool right) {
    uint32_t r = checkUnsigned(L, 1);
    unsigned i = static_cast<unsigned>(static_cast<lua_Unsigned>(count) & (kBits - 1));
    if (right) i = (kBits - i) & (kBits - 1);
    if (i != 0) r = (r << i) | (r >> (kBits - i));
    return pushUnsigned(L, r);
}

int lrotate(lua_State* L) { return rotate(L, luaL_checkinteger(L, 2), false); }

int rrotate(lua_State* L) { return rotate(L, luaL_checkinteger(L, 2), true); }

// Field position and width of extract/replace; the sum is checked without overflowing.
int fieldArgs(lua_State* L, int farg, int* width) {
    lua_Integer f = luaL_checkinteger(L, farg);
    lua_Integer w = luaL_optinteger(L, farg + 1, 1);
    luaL_argcheck(L, 0 <= f, farg, "field cannot be negative");
    luaL_argcheck(L, 0 < w, farg + 1, "width must be positive");
    if (f > kBits || w > kBits - f) luaL_error(L, "trying to access non-existent bits");
    *width = static_cast<int>(w);
    return static_cast<int>(f);
}

uint32_t maskOf(int width) { return width >= kBits ? kAllOnes : ((1u << width) - 1u); }

int extract(lua_State* L) {
    uint32_t r = checkUnsigned(L, 1);
    int w = 0;
    int f = fieldArgs(L, 2, &w);
    return pushUnsigned(L, (r >> f) & maskOf(w));
}

int replace(lua_State* L) {
    uint32_t r = checkUnsigned(L, 1);
    uint32_t v = checkUnsigned(L, 2);
    int w = 0;
    int f = fieldArgs(L, 3, &w);
    uint32_t m = maskOf(w);
    r = (r & ~(m << f)) | ((v & m) << f);
    return pushUnsigned(L, r);
}

const luaL_Reg kBitFunctions[] = {
    {"arshift", arshift}, {"band", band},       {"bnot", bnot},       {"bor", bor},         {"btest", btest},
    {"bxor", bxor},       {"extract", extract}, {"replace", replace}, {"lrotate", lrotate}, {"lshift", lshift},
    {"rrotate", rrotate}, {"rshift", rshift},   {nullptr, nullptr},
};

}  // namespace

int luaopen_bit(lua_State* L) {
    luaL_newlib(L, kBitFunctions);
    return 1;
}

}  // namespace kelo
