// Methods of movies only: their symbol library.
#include <cstring>
#include <lua.hpp>

#include "engine/movie_clip.h"
#include "engine/symbol.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

// Positions and keys are unsigned: a negative number names no symbol.
uint32_t Index(lua_State* L, int index) { return static_cast<uint32_t>(getInt(L, index)); }

int AddSymbolToLibrary(lua_State* L, TreeItemMovie& movie) {
    const char* file = getString(L, 2);
    const char* name = getString(L, 3);
    return pushUInt(L, movie.AddSymbolToLibrary(name, file, getBool(L, 4) != 0));
}

int DelSymbolFromLibrary(lua_State* L, TreeItemMovie& movie) {
    return pushBool(L, movie.DelSymbolFromLibrary(Index(L, 2)));
}

int ChangeSymbolFromLibrary(lua_State* L, TreeItemMovie& movie) {
    return pushBool(L, movie.ChangeSymbolFromLibrary(Index(L, 2), getString(L, 3)));
}

int DuplicateSymbol(lua_State* L, TreeItemMovie& movie) {
    return pushBool(L, movie.DuplicateSymbol(getString(L, 2), getString(L, 3)));
}

int ChangeChildSymbol(lua_State* L, TreeItemMovie& movie) {
    return pushBool(L, movie.ChangeChildSymbol(getString(L, 2), getString(L, 3), getString(L, 4)));
}

int GetSymbolNameFromLibrary(lua_State* L, TreeItemMovie& movie) {
    const ISymbol* symbol = movie.GetSymbolFromLibrary(Index(L, 2));
    if (!symbol) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, symbol->record.name, strnlen(symbol->record.name, sizeof(symbol->record.name)));
    return 1;
}

int GetSymbolIdx(lua_State* L, TreeItemMovie& movie) { return pushInt(L, movie.GetSymbolIdx(getString(L, 2))); }

int GetSymbolCount(lua_State* L, TreeItemMovie& movie) { return pushUInt(L, movie.GetSymbolCount()); }

int AcquireSymbol(lua_State* L, TreeItemMovie& movie) { return pushBool(L, movie.AcquireSymbol(Index(L, 2))); }

int AcquireSymbolsInTime(lua_State* L, TreeItemMovie& movie) {
    return pushUInt(L, movie.AcquireSymbolsInTime(Index(L, 2), getDouble(L, 3)));
}

int InvalidateSymbol(lua_State* L, TreeItemMovie& movie) { return pushBool(L, movie.InvalidateSymbol(Index(L, 2))); }

int ReloadSymbols(lua_State* L, TreeItemMovie& movie) {
    movie.ReloadSymbols(getString(L, 2), getString(L, 3));
    return 0;
}

int InvalidateSymbols(lua_State* L, TreeItemMovie& movie) {
    movie.InvalidateSymbols(getString(L, 2), getString(L, 3));
    return 0;
}

template <int (*Fn)(lua_State*, TreeItemMovie&)>
constexpr lua_CFunction MovieM = Method<TreeItemMovie, Fn>;

// String arguments at these places are converted before the movie is taken: converting a number allocates, and an
// allocation may run a finaliser that removes the movie.
template <int (*Fn)(lua_State*, TreeItemMovie&), int... kIndex>
constexpr lua_CFunction MovieS = MethodStringsFirst<TreeItemMovie, Fn, kIndex...>;

}  // namespace

const luaL_Reg kMovieLibraryMethods[] = {
    {"AddSymbolToLibrary", MovieS<AddSymbolToLibrary, 2, 3>},
    {"DelSymbolFromLibrary", MovieM<DelSymbolFromLibrary>},
    {"ChangeSymbolFromLibrary", MovieS<ChangeSymbolFromLibrary, 3>},
    {"DuplicateSymbol", MovieS<DuplicateSymbol, 2, 3>},
    {"ChangeChildSymbol", MovieS<ChangeChildSymbol, 2, 3, 4>},
    {"GetSymbolNameFromLibrary", MovieM<GetSymbolNameFromLibrary>},
    {"GetSymbolIdx", MovieS<GetSymbolIdx, 2>},
    {"GetSymbolCount", MovieM<GetSymbolCount>},
    {"AcquireSymbol", MovieM<AcquireSymbol>},
    {"AcquireSymbolsInTime", MovieM<AcquireSymbolsInTime>},
    {"InvalidateSymbol", MovieM<InvalidateSymbol>},
    {"ReloadSymbols", MovieS<ReloadSymbols, 2, 3>},
    {"InvalidateSymbols", MovieS<InvalidateSymbols, 2, 3>},
    {nullptr, nullptr},
};

}  // namespace kelo
