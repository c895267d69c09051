#include "lua/script_interrupt.h"

#include <atomic>

namespace kelo {

namespace {

// A fixed table of lock-free slots: a signal handler may read it at any moment.
constexpr int kSlots = 32;
std::atomic<lua_State*> g_states[kSlots];
std::atomic<bool> g_interrupted{false};

// Stays set until the host clears it, so a script that catches the error with pcall and loops on cannot escape.
// A count hook fires only inside Lua functions: the message handlers that report the error still run.
void interruptHook(lua_State* L, lua_Debug*) { luaL_error(L, "interrupted!"); }

void setHook(lua_State* L) { lua_sethook(L, interruptHook, LUA_MASKCOUNT, 1); }

}  // namespace

void RegisterInterruptibleState(lua_State* L) {
    if (!L) return;
    for (auto& slot : g_states) {
        lua_State* empty = nullptr;
        if (slot.compare_exchange_strong(empty, L)) {
            if (g_interrupted.load()) setHook(L);
            return;
        }
    }
}

void UnregisterInterruptibleState(lua_State* L) {
    if (!L) return;
    for (auto& slot : g_states) {
        lua_State* expected = L;
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

void InterruptScripts() {
    g_interrupted.store(true);
    for (auto& slot : g_states)
        if (lua_State* L = slot.load()) setHook(L);
}

void ClearScriptInterrupt() {
    g_interrupted.store(false);
    for (auto& slot : g_states)
        if (lua_State* L = slot.load()) lua_sethook(L, nullptr, 0, 0);
}

}  // namespace kelo
