/*
 * Builds scene-tree data in code. Each Make function allocates a node with new, fills it, and sets
 * the record's count field from the vector it just filled, so counts and children agree. MakeRect
 * and MakeSymbolHolder specialise MakeHolder, and keyframes, layers and timelines each wrap the
 * level below.
 */
#include "tests/support/tree_fixtures.h"

namespace kelo {

ElementHolder* MakeHolder(uint32_t tag) {
    auto* holder = new ElementHolder;
    holder->element = NewElement(tag);
    return holder;
}

ElementHolder* MakeRect(float x, float y, float width, float height) {
    ElementHolder* holder = MakeHolder(kTagRectangle);
    auto* e = static_cast<ElementRectangle*>(holder->element);
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    return holder;
}

FrameData* MakeKeyframe(uint32_t duration, uint32_t tweenType, std::initializer_list<ElementHolder*> elements) {
    auto* frame = new FrameData;
    frame->record.duration = duration;
    frame->record.tweenType = tweenType;
    for (ElementHolder* holder : elements) frame->elements.push_back(holder);
    // The count is taken after the loop, so it matches however many holders were passed, including
    // none.
    frame->record.elementCount = static_cast<uint32_t>(frame->elements.size());
    return frame;
}

FrameData* MakeKeyframe(uint32_t duration, uint32_t tweenType, size_t count) {
    FrameData* frame = MakeKeyframe(duration, tweenType, {});
    // Rectangles are appended after the empty start and elementCount is set again. For example,
    // count 3 gives three 10 x 10 rectangles at x = 0, 1 and 2, with elementCount 3.
    for (size_t i = 0; i < count; ++i) frame->elements.push_back(MakeRect(static_cast<float>(i), 0, 10, 10));
    frame->record.elementCount = static_cast<uint32_t>(count);
    return frame;
}

LayerData* MakeLayer(std::initializer_list<FrameData*> keyframes) {
    auto* layer = new LayerData;
    for (FrameData* frame : keyframes) layer->frames.push_back(frame);
    layer->record.keyframeCount = static_cast<uint32_t>(layer->frames.size());
    return layer;
}

Timeline* MakeTimeline(std::initializer_list<LayerData*> layers) {
    auto* timeline = new Timeline;
    for (LayerData* layer : layers) timeline->layers.push_back(layer);
    timeline->record.layerCount = static_cast<uint32_t>(timeline->layers.size());
    return timeline;
}

ElementHolder* MakeSymbolHolder(ISymbol* symbol) {
    ElementHolder* holder = MakeHolder(kTagSymbol);
    static_cast<ElementSymbol*>(holder->element)->symbol = symbol;
    return holder;
}

}  // namespace kelo
