// Methods of movies only: their symbol library.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kMovieLibraryMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
