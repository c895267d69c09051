// Methods of sound items.
#include "script/api/engine_classes.h"

namespace kelo {

const luaL_Reg kSoundMethods[] = {{nullptr, nullptr}};

}  // namespace kelo
