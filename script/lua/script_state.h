#pragma once
// Creation of the one Lua state of a player; lua/lua_state.h closes it.
#include <lua.hpp>

#include "lua/lua_state.h"  // closing the state

namespace kelo {

// The complete state, with an empty stack: trimmed standard libraries, the global modules, the preloads, the
// built-in chunk, the engine metatables and globals, `sys`, and no way to find a module by name.
lua_State* CreateScriptState();

// The first steps of CreateScriptState: the state with its trimmed libraries, the global modules bit, struct, json
// and zlib, and the preloads "socket.core", "mime.core" and "md5.core".
lua_State* NewLuaState();

}  // namespace kelo
