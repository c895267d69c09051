#include "script/script_modules.h"

namespace kelo {

// Empty stand-ins until the json and xml modules land; they keep the state's layout complete.
int luaopen_json(lua_State* L)
{
    lua_newtable(L);
    return 1;
}

int luaopen_xml(lua_State* L)
{
    lua_newtable(L);
    return 1;
}

}  // namespace kelo
