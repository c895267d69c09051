#include "modules/spine/particle/node.h"

#include <cmath>

namespace spine {

Node::Node() { localState.id = kelo::NextRenderStateId(); }

void Node::ComputeTransform() {
    const float c = std::cos(rotationX);
    const float s = std::sin(rotationX);
    float* m = localState.matrix;
    m[0] = scaleX * c;
    m[1] = scaleX * s;
    m[2] = 0.0f;
    m[3] = -scaleY * s;
    m[4] = scaleY * c;
    m[5] = 0.0f;
    m[6] = x;
    m[7] = y;
    m[8] = 1.0f;
    localState.colour = colour;
    localState.blendType = static_cast<uint32_t>(blendType);
}

void Node::setScale(float s) { setScaleXY(s, -s); }

void Node::setScaleXY(float sx, float sy) {
    if (scaleX != sx || scaleY != sy) {
        scaleX = sx;
        scaleY = sy;
        dirty = 1;
    }
}

void Node::setPosition(float px, float py) {
    if (x != px || y != py) {
        x = px;
        y = py;
        dirty = 1;
    }
}

void Node::setRotation(float radians) {
    if (rotationX != radians || rotationY != radians) {
        rotationX = radians;
        rotationY = radians;
        dirty = 1;
    }
}

}  // namespace spine
