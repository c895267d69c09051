// Methods of items placed from a library symbol: symbol shapes, movie clips and movies.
#include <lua.hpp>

#include "engine/movie_clip.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

int ChangeSymbol(lua_State* L, TreeItemShapeSymbol& item) {
    const char* name = luaL_checkstring(L, 2);
    // A clip's new scenes find the clip's object at index 1, the method's self.
    TreeItemMovieClip::ChangeSymbol(&item, name);
    return 0;
}

}  // namespace

const luaL_Reg kSymbolMethods[] = {
    {"ChangeSymbol", Method<TreeItemShapeSymbol, ChangeSymbol>},
    {nullptr, nullptr},
};

}  // namespace kelo
