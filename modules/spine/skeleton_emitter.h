#pragma once
// A child skeleton kept on a parent skeleton's slot. It owns its skeleton, advances it with the parent and draws
// it in the slot's place; with auto-remove it goes once no track has anything left to play.
#include "modules/spine/particle/base_emitter.h"

namespace spine {

class Skeleton;

class SkeletonEmitter : public BaseEmitter {
public:
    explicit SkeletonEmitter(Skeleton* skeleton) : skeleton(skeleton) {}
    ~SkeletonEmitter() override;

    void render(const kelo::RenderState& parentState, const kelo::RenderState& ownState, const kelo::RenderState& state,
                kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ) override;
    bool update(float dt) override;

    Skeleton* skeleton;  // owned
};

}  // namespace spine
