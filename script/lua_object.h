#pragma once
// The Lua side of a native engine object: a table whose field `this` holds an 8-byte full userdata carrying the
// native pointer. The box's user value holds a private light tag, so a foreign userdata (a socket, a file) is never
// taken for an engine object.
#include <lua.hpp>

namespace kelo {

// Pushes a new `this` box for the pointer (no metatable, no finaliser; owners that need one set their own).
void pushThisBox(lua_State* L, void* native);

// The pointer of the engine box at the index, or null when the value is not one.
void* toThisBox(lua_State* L, int index);

// Native pointer of the object at the index: the box itself, or the box in its field "this" (ordinary indexed
// read, metamethods included). Null for nil, light userdata, foreign userdata, a released object or any other field
// value; values that cannot be indexed raise Lua's ordinary indexing error. The stack is left as it was.
void* getThis(lua_State* L, int index);

}  // namespace kelo
