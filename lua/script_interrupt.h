#pragma once
// Stopping scripts from a signal handler. Every script state registers itself while it lives; InterruptScripts sets
// a hook on each that raises "interrupted!" at the next instruction, so even a script looping for ever returns to
// the engine, whose protected calls drop the error. It only sets hooks, which Lua allows from a signal handler.
#include <lua.hpp>

namespace kelo {

void RegisterInterruptibleState(lua_State* L);
void UnregisterInterruptibleState(lua_State* L);

// Async-signal-safe.
void InterruptScripts();
// Removes the hooks again, so that shutdown handlers run as usual. Main thread only.
void ClearScriptInterrupt();

}  // namespace kelo
