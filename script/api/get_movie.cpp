// GetMovie, shared by every display-object metatable and "Sound": the object of the movie an item belongs to.
#include "engine/movie_clip.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

int GetMovie(lua_State* L, TreeItem& item) {
    TreeItemMovie* movie = item.movie;
    if (!movie || movie->objectRef <= 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, movie->objectRef);
    return 1;
}

}  // namespace

const luaL_Reg kGetMovieMethods[] = {{"GetMovie", Method<TreeItem, GetMovie>}, {nullptr, nullptr}};

}  // namespace kelo
