// Methods of label shapes.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kLabelMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
