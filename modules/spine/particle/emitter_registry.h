#pragma once
// The emitters spine.advanceTime updates, in registration order. It owns nothing: an emitter leaves it when it goes.
#include <vector>

namespace spine {

class BaseEmitter;

std::vector<BaseEmitter*>& EmitterRegistry();

}  // namespace spine
