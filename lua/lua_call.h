#pragma once
// Calls from the engine into Lua: stack bookkeeping, the message handler and chunk running. Errors of chunks and
// handlers never propagate into the engine.
#include <cstddef>
#include <cstdint>
#include <lua.hpp>

namespace kelo {

// Scope guard around one protected call: pushes the message handler (the global `traceback` when it is a function,
// else LuaErrorHandler) and pops exactly one value when it ends, so the caller first removes every result and
// error value above the handler.
class LuaTraceback {
public:
    explicit LuaTraceback(lua_State* state);
    ~LuaTraceback();
    LuaTraceback(const LuaTraceback&) = delete;
    LuaTraceback& operator=(const LuaTraceback&) = delete;
    int index() const { return handler_; }

private:
    int32_t handler_;
    lua_State* L_;
};

// Default message handler. Logs the error value (string or number) and a traceback; after the fifth call of the
// process it logs "Error handler stopped." once and nothing from then on. Returns no value.
int LuaErrorHandler(lua_State* L);
// Calls of LuaErrorHandler so far in this process (the count only grows).
int32_t LuaErrorCount();

// Loads and runs a chunk with no arguments and no results under a LuaTraceback guard; load errors are logged,
// run-time errors reach the handler. The stack ends as it began.
void DoBuffer(lua_State* L, const char* buffer, size_t length, const char* chunkName);
void DoString(lua_State* L, const char* text, const char* chunkName);

}  // namespace kelo
