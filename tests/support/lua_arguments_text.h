#pragma once
// The arguments of a C function called from Lua as text, as print shows them (tostring, metamethods included),
// joined by single spaces: for test functions that note what scripts hand them.
#include <string>

#include <lua.hpp>

namespace kelo_test {

inline std::string ArgumentsText(lua_State* L) {
    std::string line;
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i) {
        line += std::string(i > 1 ? " " : "") + luaL_tolstring(L, i, nullptr);
        lua_pop(L, 1);
    }
    return line;
}

}  // namespace kelo_test
