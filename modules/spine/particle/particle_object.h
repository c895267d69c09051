#pragma once
// The Lua side of particle emitters: spine.buildEmitter and the "spine.particle" objects. An object is a table
// whose `this` box carries the emitter and has a finaliser of its own that deletes it (in practice when the Lua
// state closes, or when an Object element showing it leaves the tree).
#include <lua.hpp>

#include "lua/lua_ref.h"

namespace spine {

class Emitter;

// Class name of the objects' metatable.
inline constexpr const char kParticleClass[] = "spine.particle";

// Puts buildEmitter into the module table at the index, makes the "spine.particle" class and installs the shape
// renderer of particle objects.
void RegisterParticleFunctions(lua_State* L, int moduleTable);

// spine.buildEmitter(config, checkTexture, register, positionType) -> object or nil.
int BuildEmitter(lua_State* L);

// emitter given: T.`this` = a new box of it (with the finaliser when withGc). Null: the box in T.`this` loses its
// finaliser (withGc) and is zeroed, and T.`this` becomes nil.
void setEmitterUserdata(lua_State* L, int index, Emitter* emitter, bool withGc);
// The finaliser: deletes the emitter when the box still holds one.
int emitterUserdataGc(lua_State* L);

// Disarms the object an emitter was pushed as (its destructor calls this).
void ClearEmitterTable(const kelo::LuaRef& link);

}  // namespace spine
