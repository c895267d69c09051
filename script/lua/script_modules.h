#pragma once
// Openers of the modules a script state offers. Each pushes its module table and returns 1.
#include <lua.hpp>

// Debian's LuaSocket and lua-zlib (their installed headers do not compile on their own).
extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_zlib(lua_State* L);
}

namespace kelo {

int luaopen_bit(lua_State* L);       // Lua 5.3's bit32 under the name `bit`
int luaopen_struct(lua_State* L);    // pack, unpack, size
int luaopen_md5_core(lua_State* L);  // sum, exor, crypt, decrypt
int luaopen_json(lua_State* L);
int luaopen_xml(lua_State* L);
int luaopen_physics(lua_State* L);  // modules/physics
int luaopen_sys(lua_State* L);
// LuaSocket's core with the TCP client methods receive2 and send2 added (again on every call).
int luaopen_socket_core_ex(lua_State* L);
int luaopen_astar(lua_State* L);    // clearance path finding (modules/nav)
int luaopen_astar2(lua_State* L);   // tile-grid path finding and field of view (modules/nav)
int luaopen_grid(lua_State* L);     // uniform-grid spatial index (modules/nav)
int luaopen_spine(lua_State* L);    // skeletal animation (modules/spine)
int luaopen_dungeon(lua_State* L);  // dungeon generator (modules/dungeon)

}  // namespace kelo
