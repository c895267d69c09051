#pragma once
// A node that updates and draws itself: a particle emitter, or a child skeleton on a slot. Top-level emitters are
// drawn by their Object element through Visit; slot children by their parent skeleton, after their slot.
#include <cstdint>

#include "engine/render_state.h"
#include "modules/spine/particle/node.h"

namespace kelo {
class IRenderer;
}

namespace spine {

class SlotChildren;

class BaseEmitter : public Node {
public:
    BaseEmitter();
    // Leaves the parent's slot lists, so deleting a child by any road keeps them consistent.
    virtual ~BaseEmitter();

    // parentState: the state of the space the node lives in (the item's world clip, or the parent skeleton's slot);
    // ownState: the item's (or slot's) state; state: ownState combined with the node's local state.
    virtual void render(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                        const kelo::RenderState& state, kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ);
    // False when finished. A finished node with auto-remove set has deleted itself before returning.
    virtual bool update(float dt) = 0;
    virtual int32_t getZOrder() const;
    virtual void setZOrder(int32_t z);

    // Joins (appends, duplicates allowed) or leaves (first occurrence) the registry spine.advanceTime drives.
    void SetRegistered(bool registered);
    static void UpdateAll(float dt);

    // Draws a top-level node: its local state combined with ownState.
    void Visit(const kelo::RenderState& parentState, const kelo::RenderState& ownState, kelo::IRenderer* renderer,
               int32_t zBase, int32_t slotZ);

    SlotChildren* parent = nullptr;  // the slot lists of the parent skeleton; null unless a slot child
    float skeletonMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // written by the parent's draw
    uint8_t autoRemove = 0;
    int32_t zOrder = 0;
};

}  // namespace spine
