#include "modules/spine/skeleton_emitter.h"

#include "modules/spine/skeleton.h"

namespace spine {

SkeletonEmitter::~SkeletonEmitter() { Skeleton::Destroy(skeleton); }

void SkeletonEmitter::render(const kelo::RenderState&, const kelo::RenderState& ownState,
                             const kelo::RenderState& state, kelo::IRenderer* renderer, int32_t zBase, int32_t) {
    skeleton->SetSlotZ(0, zBase + zOrder);
    skeleton->Draw(ownState, state, renderer);
}

bool SkeletonEmitter::update(float dt) {
    skeleton->Update(dt);
    if (!autoRemove) return false;
    const spAnimationState* state = skeleton->State();
    for (int i = 0; state && i < state->tracksCount; ++i) {
        const spTrackEntry* entry = state->tracks[i];
        if (!entry) continue;
        if (entry->loop || entry->trackTime + entry->animationStart < entry->animationEnd ||
            entry->animationLast >= entry->animationEnd) {
            return true;
        }
    }
    delete this;
    return false;
}

}  // namespace spine
