#include "modules/spine/particle/emitter_registry.h"

#include <algorithm>

#include "modules/spine/particle/base_emitter.h"

namespace spine {

std::vector<BaseEmitter*>& EmitterRegistry() {
    // Never destroyed: emitters that outlive static destruction may still leave it.
    static auto* registry = new std::vector<BaseEmitter*>();
    return *registry;
}

void BaseEmitter::SetRegistered(bool registered) {
    std::vector<BaseEmitter*>& list = EmitterRegistry();
    if (registered) {
        list.push_back(this);
        return;
    }
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) list.erase(it);
}

void BaseEmitter::UpdateAll(float dt) {
    std::vector<BaseEmitter*>& list = EmitterRegistry();
    // The length is read again after every update. A node that removed itself leaves its successor in its place,
    // which is updated next rather than skipped.
    size_t i = 0;
    while (i < list.size()) {
        BaseEmitter* node = list[i];
        node->update(dt);
        if (i < list.size() && list[i] == node) ++i;
    }
}

}  // namespace spine
