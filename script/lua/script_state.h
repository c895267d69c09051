#pragma once
// Creation and closing of the one Lua state of a player.
#include <lua.hpp>

namespace kelo {

// The complete state, with an empty stack: trimmed standard libraries, the global modules, the preloads, the
// built-in chunk, the engine metatables and globals, `sys`, and no way to find a module by name.
lua_State* CreateScriptState();

// The first steps of CreateScriptState: the state with its trimmed libraries, the global modules bit, struct, json
// and zlib, and the preloads "socket.core", "mime.core" and "md5.core".
lua_State* NewLuaState();

// Appends the template ";" + directory + "/?.lua" to package.path (one per script directory of the player).
void AppendPackagePath(lua_State* L, const char* directory);

// Closes the held state (if any) and sets the holder to null.
void CloseLuaState(lua_State*& holder);

}  // namespace kelo
