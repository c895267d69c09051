#include "modules/spine/particle/base_emitter.h"

#include "modules/spine/particle/slot_children.h"

namespace spine {

BaseEmitter::BaseEmitter() = default;

BaseEmitter::~BaseEmitter() {
    SetRegistered(false);
    if (parent) parent->Forget(this);
}

void BaseEmitter::render(const kelo::RenderState&, const kelo::RenderState&, const kelo::RenderState&, kelo::IRenderer*,
                         int32_t, int32_t) {}

int32_t BaseEmitter::getZOrder() const { return zOrder; }
void BaseEmitter::setZOrder(int32_t z) { zOrder = z; }

void BaseEmitter::Visit(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                        kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ) {
    if (dirty) {
        ComputeTransform();
        dirty = 0;
    }
    kelo::RenderState state;
    kelo::ConcatRenderState(&ownState, localState, state);
    state.id = kelo::NextRenderStateId();
    render(parentState, ownState, state, renderer, zBase, slotZ);
}

}  // namespace spine
