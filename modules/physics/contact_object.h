#pragma once
// The contact object a contact callback receives: a "physics.contact" userdata holding the b2Contact. Its payload is
// zeroed when the callback returns, so a script that keeps it reaches nothing.
#include <box2d/box2d.h>
#include <lua.hpp>

namespace kelo::physics {

// Pushes the class's metatable with its 14 methods, made on first use in the state.
void pushContactMetatable(lua_State* L);
// Pushes a new contact object; returns its payload for invalidateContact.
b2Contact** pushContact(lua_State* L, b2Contact* contact);
inline void invalidateContact(b2Contact** payload) { *payload = nullptr; }
// The contact of a contact object at the index, or null (another value, or a contact whose callback returned).
b2Contact* toContact(lua_State* L, int index);

}  // namespace kelo::physics
