// Methods of image shapes.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kImageMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
