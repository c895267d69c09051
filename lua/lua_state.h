#pragma once
// What the holder of a script state does with it after creation (the script layer creates it): script paths and
// closing.
#include <lua.hpp>

namespace kelo {

// Appends the template ";" + directory + "/?.lua" to package.path (one per script directory of the player).
void AppendPackagePath(lua_State* L, const char* directory);

// Closes the held state (if any), taking it off the interruptible states, and sets the holder to null.
void CloseLuaState(lua_State*& holder);

// True once CloseLuaState has begun closing the state. Finalisers still run then, but Lua gives no finaliser to an
// object made meanwhile: a native object boxed then would never be collected, so makers refuse to make one.
bool LuaStateClosing(lua_State* L);

}  // namespace kelo
