// Methods of every display object: movie clips, movies and shapes.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kDisplayObjectMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
