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

// T.`this` = a new box owning the emitter: the emitter goes when the box is collected. The box keeps T, and the
// registry keeps neither, so an emitter no script reaches any more is collected.
void setEmitterUserdata(lua_State* L, int index, Emitter* emitter);

// Disarms the object an emitter was pushed as (its destructor calls this): its box is zeroed wherever it is kept
// and its table's `this` is unset.
void ClearEmitterTable(lua_State* L, Emitter* emitter);

}  // namespace spine
