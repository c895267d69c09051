#pragma once
// Stopping scripts from a signal handler. Every script state registers itself while it lives; InterruptScripts sets
// a hook on each that, once a short grace has passed, raises "interrupted!" at every instruction, so even a script
// looping for ever returns to the engine, whose protected calls drop the error, while scripts that return in time
// (the host stops at the next frame boundary) see nothing. It only sets hooks, which Lua allows from a signal
// handler.
#include <lua.hpp>

namespace kelo {

void RegisterInterruptibleState(lua_State* L);
void UnregisterInterruptibleState(lua_State* L);

// Async-signal-safe.
void InterruptScripts();
// True from InterruptScripts until ClearScriptInterrupt. Async-signal-safe.
bool ScriptsInterrupted();
// Removes the hooks again, so that shutdown handlers run as usual. Main thread only.
void ClearScriptInterrupt();

}  // namespace kelo
