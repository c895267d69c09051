// Methods of items placed from a library symbol: symbol shapes, movie clips and movies.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kSymbolMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
