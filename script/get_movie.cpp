// GetMovie, shared by every display-object metatable and "Sound": the object of the movie an item belongs to.
#include "engine/movie_clip.h"
#include "script/engine_methods.h"
#include "script/lua_binding.h"

namespace kelo {

namespace {

int GetMovie(lua_State* L) {
    auto* item = static_cast<TreeItem*>(getThis(L, 1));
    if (!item) return 0;
    TreeItemMovie* movie = item->movie;
    if (!movie || movie->objectRef <= 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, movie->objectRef);
    return 1;
}

}  // namespace

const luaL_Reg kGetMovieMethods[] = {{"GetMovie", GetMovie}, {nullptr, nullptr}};

}  // namespace kelo
