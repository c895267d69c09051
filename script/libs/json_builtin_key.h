#pragma once
// The process-wide Blowfish context of the json module's built-in key (json.bencode / json.bdecode). The key text is
// a build setting (CMake cache variable KELO_JSON_KEY) and never leaves this translation unit.
#include "script/libs/blowfish.h"

namespace kelo {

// Keys the built-in context; runs once (program load calls it; later calls do nothing).
void InitBuiltinBlowfish();

// The keyed built-in context.
const BlowfishContext* BuiltinBlowfish();

}  // namespace kelo
