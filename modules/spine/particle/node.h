#pragma once
// The transform part shared by emitters and slot children: position, scale, rotation, colour and blend type, and
// the local render state made from them when they change.
#include <cstdint>

#include "engine/engine_alloc.h"
#include "engine/render_state.h"

namespace spine {

class Node : public kelo::KeloObject {
public:
    Node();

    // Local matrix = scale, then rotate, then translate; the local state's colour and blend type follow the node.
    void ComputeTransform();

    // (s, -s): the node draws in the engine's y-up frame.
    void setScale(float s);
    void setScaleXY(float sx, float sy);
    void setPosition(float x, float y);
    void setRotation(float radians);  // each setter marks the node dirty only when a value changes

    float x = 0.0f, y = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float rotationX = 0.0f, rotationY = 0.0f;  // kept equal
    uint32_t colour = 0xFFFFFFFFu;
    int32_t blendType = 0;
    kelo::RenderState localState;
    uint8_t dirty = 1;
};

}  // namespace spine
