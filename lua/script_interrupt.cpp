#include "lua/script_interrupt.h"

#include <time.h>

#include <atomic>

namespace kelo {

namespace {

// A fixed table of lock-free slots: a signal handler may read it at any moment.
constexpr int kSlots = 32;
std::atomic<lua_State*> g_states[kSlots];
std::atomic<bool> g_interrupted{false};

// A script that returns within this time after the signal is left alone, so a game idling between frames stops at
// the next frame boundary without an error; only a script still running after it is stopped.
constexpr double kGraceSeconds = 0.5;
std::atomic<double> g_signalledAt{0.0};
constexpr int kGraceCount = 1000;  // instructions between looks at the clock while the grace lasts

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);  // async-signal-safe
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Stays set until the host clears it, so a script that catches the error with pcall and loops on cannot escape.
// A count hook fires only inside Lua functions: the message handlers that report the error still run.
void interruptHook(lua_State* L, lua_Debug*) { luaL_error(L, "interrupted!"); }

void graceHook(lua_State* L, lua_Debug* ar) {
    if (Now() - g_signalledAt.load() < kGraceSeconds) return;
    lua_sethook(L, interruptHook, LUA_MASKCOUNT, 1);
    interruptHook(L, ar);
}

void setHook(lua_State* L) { lua_sethook(L, graceHook, LUA_MASKCOUNT, kGraceCount); }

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
    if (!g_interrupted.load()) g_signalledAt.store(Now());
    g_interrupted.store(true);
    for (auto& slot : g_states)
        if (lua_State* L = slot.load()) setHook(L);
}

bool ScriptsInterrupted() { return g_interrupted.load(); }

void ClearScriptInterrupt() {
    g_interrupted.store(false);
    for (auto& slot : g_states)
        if (lua_State* L = slot.load()) lua_sethook(L, nullptr, 0, 0);
}

}  // namespace kelo
