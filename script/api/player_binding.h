#pragma once
// What the engine globals and the bindings use to reach the player of a Lua state, and where loadfile reads the
// resource packages from.
#include <cstdint>
#include <lua.hpp>

#include "engine/context.h"

namespace kelo {

class CKeloPlayer;

// getThis of the global `player`; null when there is none. The stack is left as it was.
CKeloPlayer* getPlayer(lua_State* L);

// TextInputCallback of sys.addTextInput (user data: the Lua state): queues (id, the field's text) on the state's
// player, delivered later to the global onInputText.
void onTextInputDone(void* user_data, int32_t id);

// The resource packages as loadfile sees them. The platform layer installs its package reader; without one no
// package counts as mounted.
struct ScriptPackageSource {
    bool (*mounted)() = nullptr;
    // A malloc'd block holding the whole entry (released with free), or null when no package has the name.
    void* (*read)(const char* name, uint32_t* size) = nullptr;
};
void SetScriptPackageSource(const ScriptPackageSource& source);

}  // namespace kelo
