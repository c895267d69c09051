/*
 * Copies bytes into a Lua string under lua_pcall, so a failed allocation returns a status instead
 * of jumping past the caller.
 */
#include "lua/lua_protected.h"

namespace kelo {

namespace {

struct BytesJob {
    const void* bytes;
    size_t count;
};

// Argument 1 is the light userdata RunProtected pushed, pointing at the caller's job.
int PushBytes(lua_State* L) {
    const auto* job = static_cast<const BytesJob*>(lua_touserdata(L, 1));
    lua_pushlstring(L, static_cast<const char*>(job->bytes), job->count);
    return 1;
}

}  // namespace

int PushBytesProtected(lua_State* L, const void* bytes, size_t count) {
    BytesJob job{bytes, count};
    return RunProtected(L, PushBytes, &job, 0, 1);
}

}  // namespace kelo
