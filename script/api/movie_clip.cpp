// Methods of movie clips and movies.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kMovieClipMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
