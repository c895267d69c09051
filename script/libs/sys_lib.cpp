#include "script/lua/script_modules.h"

namespace kelo {

// The sys functions arrive with the sys library; until then the global exists and is empty.
int luaopen_sys(lua_State* L)
{
    lua_newtable(L);
    return 1;
}

}  // namespace kelo
