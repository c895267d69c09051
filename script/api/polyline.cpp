// Methods of polyline shapes.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kPolylineMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
