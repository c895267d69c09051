// dungeon.concatInt8 and splitInt8: byte strings to and from tables indexed from 0.
#include <string>

#include "modules/dungeon/dungeon_lua.h"
#include "lua/lua_args.h"

namespace kelo {

int dungeonConcatInt8(lua_State* L) {
    if (!lua_istable(L, 1)) {
        lua_pushliteral(L, "");
        return 1;
    }
    // Index 0 is read as well as 1..n: {[0]=7, 8, 9} has raw length 2 and gives three bytes.
    lua_Unsigned n = lua_rawlen(L, 1);
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (lua_Unsigned i = 0; i <= n; ++i) {
        lua_rawgeti(L, 1, static_cast<lua_Integer>(i));
        // Only the low eight bits are kept, so 300 gives 44 and -1 gives 255.
        char byte = static_cast<char>(getInt64(L, -1) & 0xFF);
        lua_pop(L, 1);
        luaL_addchar(&buffer, byte);
    }
    luaL_pushresult(&buffer);
    return 1;
}

int dungeonSplitInt8(lua_State* L) {
    size_t length = 0;
    const char* bytes = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    // Key 0 goes outside the array part, hence length-1 array slots; strings of 2^24 bytes or more
    // get no preallocation.
    lua_createtable(L, length > 0 && length < (1u << 24) ? static_cast<int>(length - 1) : 0, 1);
    for (size_t i = 0; i < length; ++i) {
        lua_pushinteger(L, static_cast<int8_t>(bytes[i]));
        lua_rawseti(L, -2, static_cast<lua_Integer>(i));
    }
    return 1;
}

}  // namespace kelo
