#include "engine/tree_shape.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "engine/bounds.h"
#include "engine/context.h"
#include "engine/element_state.h"
#include "engine/engine_alloc.h"
#include "engine/item_lua_object.h"
#include "engine/matrix3.h"
#include "engine/movie_clip.h"
#include "engine/rect_math.h"
#include "engine/shape_renderer.h"
#include "engine/tree_root.h"

namespace kelo {

uint32_t TreeItemShape::stateIdCounter = 0;

namespace {

// The instance name of an element (a 32-byte field that the file may leave unterminated). The whole field is
// copied, a fixed size: what follows the name's end is never read.
void ElementName(const Element* e, char (&out)[33]) {
    static_assert(sizeof(e->name) == 32, "names are 32 bytes");
    if (e) {
        std::memcpy(out, e->name, sizeof(e->name));
    } else {
        out[0] = '\0';
    }
    out[32] = '\0';
}

// Items whose destructor reads nothing of the working element.
bool DestroysAsPlainShape(const TreeItemShape& item) {
    const std::type_info& kind = typeid(item);
    return kind == typeid(TreeItemShapeSymbol) || kind == typeid(TreeItemShape) || kind == typeid(TreeItemShapeLabel) ||
           kind == typeid(TreeItemShapePolyLine);
}

const RenderState& IdentityState() {
    static const RenderState identity;
    return identity;
}

// GrowClipBounds past a clip whose local rectangle grew.
void GrowClipBoundsFrom(TreeItemMovieClip* clip) {
    for (;;) {
        if (!clip->owner || !clip->working.element || clip->working.element->display == kDisplayNoBounds) {
            clip->boundsPending = 1;
            return;
        }
        clip->bounds = TransformRect(clip->localState.matrix, clip->localRect);
        clip->boundsPending = 0;
        const Rect& grow = clip->bounds;
        clip = clip->owner;
        if (clip->messageFilter & kFlagFixedBounds) return;
        if (!UnionRect(clip->localRect, grow)) return;
    }
}

}  // namespace

TreeItemShape::TreeItemShape(TreeItem* parent_item, TreeItemMovieClip* owner_clip, const ElementHolder* source)
    : TreeItem(parent_item, owner_clip) {
    shape = this;
    // An item's copies keep the source's tag for good, so each is only ever copied over in place (CopyElement). The
    // working copy, which every frame reads, has a block of its own, placed so that its fields past the common header
    // (a symbol's symbol and clip rectangle) start a cache line: what a draw reads of the header (tag to display) lies
    // in the line before them, what a move reads (position to R offset) in the two before. The original, read only
    // when the item is reset, lies elsewhere, so that a frame's pass over many items does not stream it in as well.
    const Element* from = source ? source->element : nullptr;
    const uint32_t length = from ? GetElementLength(from->tag) : 0;
    if (length != 0) {
        auto* first = static_cast<Element*>(EngineAlloc(length));
        auto* work = static_cast<Element*>(EngineAllocLineAligned(length, sizeof(Element)));
        if (first && work) {
            std::memcpy(first, from, length);
            std::memcpy(work, from, length);
            original.element = first;
            working.element = work;
        } else {
            EngineFree(first);
            EngineFree(work);
        }
    }
    if (source && !source->extra.empty()) {
        original.extra = source->extra;
        working.extra = source->extra;
    }
    localState.id = stateIdCounter + 1;
    concatStateId = stateIdCounter + 2;
    stateIdCounter += 2;
    if (IContext* context = GetContext()) renderer = context->NewShapeRenderer(&working);
}

TreeItemShape::~TreeItemShape() {
    if (renderer) renderer->Release();
    // The copies' blocks (see the constructor): no arena holds them.
    EngineFree(original.element);
    EngineFree(working.element);
    original.element = nullptr;
    working.element = nullptr;
}

void TreeItemShape::RefreshDirtyRenderer() {
    if (!renderer) {
        IContext* context = GetContext();
        renderer = context ? context->NewShapeRenderer(&working) : nullptr;
        if (!renderer) return;
    }
    renderer->Update(&working);
    rendererDirty = 0;
}

Rect TreeItemShape::GetRendererRect() {
    RefreshRenderer();
    return renderer ? renderer->GetBounds(&working) : Rect{};
}

uint32_t TreeItemShape::ApplyAlign() {
    const Element* o = original.element;
    Element* w = working.element;
    if (!o || !w) return 0;
    const uint32_t flags = o->alignFlags;
    if (flags == 0) return 0;
    Point offset;
    if (IContext* context = GetContext()) offset = context->GetViewportOffset();
    if (flags & kAlignRight) {
        w->x = o->x + offset.x * (o->alignX + 1.0f);
    } else if (flags & kAlignCenterX) {
        w->x = o->x + offset.x * 0.5f * (o->alignX + 1.0f);
    }
    if (flags & kAlignBottom) {
        w->y = o->y + offset.y * (o->alignY + 1.0f);
    } else if (flags & kAlignCenterY) {
        w->y = o->y + offset.y * 0.5f * (o->alignY + 1.0f);
    }
    transformDirty = 1;
    return flags;
}

void TreeItemShape::SettleBounds() {
    if (!boundsPending) return;
    bounds = TransformRect(localState.matrix, localRect);
    boundsPending = 0;
}

void TreeItemShape::ComputeWholeLocalMatrix() {
    const Element& e = *working.element;
    const float* m = localState.matrix;
    LinearPart& part = linearPart;
    const bool untransformed = ComputeElementMatrix(e, localState);
    std::memcpy(part.inputs, &e.scaleX, 5 * sizeof(float));
    std::memcpy(part.inputs + 5, &e.originX, 2 * sizeof(float));
    std::memcpy(part.outputs, m, 6 * sizeof(float));
    std::memcpy(part.outputs + 6, m + 8, sizeof(float));
    part.untransformed = untransformed ? 1 : 0;
    part.valid = 1;
}

Rect TreeItemShape::BoxBounds() {
    const float* m = localState.matrix;
    const Rect& r = localRect;
    CornerExtents& corners = cornerExtents;
    // The key is m0, m1, m3, m4 and the rectangle, compared where they lie.
    static_assert(sizeof(Rect) == 4 * sizeof(float), "a rectangle is its four floats");
    if (!corners.valid || std::memcmp(m, corners.key, 2 * sizeof(float)) != 0 ||
        std::memcmp(m + 3, corners.key + 2, 2 * sizeof(float)) != 0 ||
        std::memcmp(&r, corners.key + 4, sizeof(Rect)) != 0) {
        corners.extents = LinearBoxExtents(m, r.x, r.y, r.x + r.width, r.y + r.height);
        const float key[8] = {m[0], m[1], m[3], m[4], r.x, r.y, r.width, r.height};
        std::memcpy(corners.key, key, sizeof(key));
        corners.finite = FiniteExtents(corners.extents) ? 1 : 0;
        corners.valid = 1;
    }
    Rect out;
    if (corners.finite && TranslateFiniteExtents(corners.extents, m[6], m[7], out)) return out;
    return TransformRect(m, r);
}

// In line: with nothing but reads and prefetches, a call of its own would be found to have no effect and dropped.
[[gnu::always_inline]] inline void TreeItemShape::AskForItemsAhead(bool positionOnly) {
    // The element of an item is read through the item's first line, asked for at the farther distance earlier.
    constexpr size_t kItemsAhead = 8, kElementsAhead = 4;
    const DepthList<TreeItemShape>& list = owner->displayList;
    const size_t at = displayIndex;
    if (at >= list.size() || list[at] != this) return;
    if (at + kItemsAhead < list.size()) {
        const TreeItemShape* item = list[at + kItemsAhead];
        __builtin_prefetch(item);
        __builtin_prefetch(&item->transformDirty);
        __builtin_prefetch(&item->localRect);
    }
    if (at + kElementsAhead < list.size()) {
        // The line of the values and the origin only when this move read it: a script moving plain sprites by
        // their position moves the next ones alike.
        if (const Element* e = list[at + kElementsAhead]->working.element) {
            __builtin_prefetch(&e->x);
            if (!positionOnly) __builtin_prefetch(&e->offsetR);
        }
    }
}

void TreeItemShape::UpdateTransform() {
    if (!transformDirty || !working.element) return;
    const bool untransformed = UntransformedBits(*working.element);
    const bool keepValues = transformDirty == kPositionMoved && valuesKept;
    if (displayIndex != kNoDisplayIndex && owner) AskForItemsAhead(keepValues && untransformed);  // not new
    ComputeLocalMatrix(untransformed, keepValues);
    valuesKept = 1;
    TouchGeometry();
    const Rect r = LocalBounds();
    if (!SameRect(r, bounds)) {
        bounds = r;
        // GrowClipBounds, its first step here: a moving item's owner mostly holds it already.
        if (owner && working.element->display != kDisplayNoBounds && !(owner->messageFilter & kFlagFixedBounds) &&
            UnionRect(owner->localRect, bounds)) {
            GrowClipBoundsFrom(owner);
        }
    }
    transformDirty = 0;
}

bool TreeItemShape::HitTest(Point& point) {
    float inverse[9];
    InvertMatrix3(inverse, localState.matrix);
    const float x = point.x, y = point.y;
    point.x = inverse[0] * x + inverse[3] * y + inverse[6];
    point.y = inverse[1] * x + inverse[4] * y + inverse[7];
    return point.x >= localRect.x && point.x < localRect.x + localRect.width && point.y >= localRect.y &&
           point.y < localRect.y + localRect.height;
}

void TreeItemShape::RenderWith(IRenderer* frameRenderer, const Rect& view, int32_t pass, int32_t span,
                               const Rect* extent) {
    if (!working.element || working.element->display == kDisplayHidden || !renderer) return;
    SettleBounds();
    const Rect& cull = extent ? *extent : bounds;
    if (std::max(cull.x, view.x) > std::min(cull.x + cull.width, view.x + view.width)) return;
    if (std::max(cull.y, view.y) > std::min(cull.y + cull.height, view.y + view.height)) return;
    // Made for this call alone: nothing else reads an item's combined state, and keeping it would dirty a line of
    // the item every draw. ConcatRenderState writes every field, so none is given a default first.
    union UnsetState {
        UnsetState() {}
        RenderState state;
    } unset;
    RenderState& concat = unset.state;
    ConcatRenderState(owner ? &owner->concatState : nullptr, localState, concat);
    concat.id = concatStateId;
    RefreshRenderer();
    if (!renderer) return;
    const RenderState* world = &IdentityState();
    if (owner) world = owner->worldClip ? &owner->worldClip->concatState : &owner->concatState;
    renderer->Render(*world, concat, &working, frameRenderer, pass, span);
}

void TreeItemShape::Render(uint32_t, IRenderer* frameRenderer, const Rect& view) {
    RenderWith(frameRenderer, view, 0, 0);
}

bool TreeItemShape::Enter(bool keepObject, int nameIndex) {
    if (!working.element || entered) return false;
    entered = 1;
    SettleBounds();
    localRect = GetElementRect(working);
    ApplyAlign();
    UpdateTransform();
    if (owner) owner->InsertByDepth(this);
    char name[33];
    ElementName(working.element, name);
    lua_State* L = GetItemLuaState(this);
    if (!name[0] || !L) return false;
    const bool kept =
        CreateLuaObject(L, owner, this, name, ShapeClassName(working.element->tag), keepObject, nameIndex);
    if (entered && !dying) return kept;
    // Making the object allocates, and an allocation is a call out: a finaliser it ran took the item or left it
    // (its owner cleared, removed or moved), before the object was in its owner's table. The object goes too.
    if (kept) lua_pop(L, 1);
    if (owner) {
        RemoveLuaObject(L, -1, this, name);
        if (entered) owner->RemoveFromDisplayList(this);
    }
    entered = 0;
    return false;
}

void TreeItemShape::Event(uint32_t type, uint32_t, double) {
    if (!working.element) return;
    switch (type) {
        case kEventEnter:
            Enter(false);
            break;
        case kEventLeave: {
            // Always whole: a Leave also restores the working element of an item that never entered.
            entered = 0;
            // Found by its key whatever its name now is: a tween may have emptied or changed the working name.
            char name[33], originalName[33];
            ElementName(working.element, name);
            ElementName(original.element, originalName);
            RemoveLuaObject(GetItemLuaState(this), -1, this, name, originalName);
            if (owner) owner->RemoveFromDisplayList(this);
            // An item taken for deletion never enters again and no script reaches it: its working copy goes with it
            // as it is, unless its destructor reads it (an image's texture, an object's reference).
            if (!dying || !DestroysAsPlainShape(*this)) CopyElement(&working, &original);
            transformDirty = 1;
            bounds = Rect{};
            if (renderer) {
                renderer->Reset();
                rendererDirty = 1;
            }
            break;
        }
        case kEventAlign:
            if (ApplyAlign() != 0) {
                SettleBounds();
                localRect = GetElementRect(working);
                UpdateTransform();
            }
            break;
        default:
            break;
    }
}

TreeItemShape* TreeItemShape::Clone() { return new TreeItemShape(parent, owner, &working); }

TreeItemShape* NewShapeItem(TreeItem* parent, TreeItemMovieClip* owner, const ElementHolder* source) {
    if (!source || !source->element) return nullptr;
    switch (source->element->tag) {
        case kTagCircle:
        case kTagLine:
        case kTagTriangle:
        case kTagRectangle:
            return new TreeItemShape(parent, owner, source);
        case kTagImage:
            return new TreeItemShapeImage(parent, owner, source);
        case kTagPolyline:
        case kTagObject:
            return new TreeItemShapePolyLine(parent, owner, source);
        case kTagSymbol:
            return new TreeItemShapeSymbol(parent, owner, source);
        case kTagLabel:
            return new TreeItemShapeLabel(parent, owner, source);
        default:
            return nullptr;
    }
}

void GrowClipBounds(TreeItemMovieClip* clip, const Rect& rect) {
    if (!clip || (clip->messageFilter & kFlagFixedBounds) || !UnionRect(clip->localRect, rect)) return;
    GrowClipBoundsFrom(clip);
}

void GrowClipDrawnExtent(TreeItemMovieClip* clip, const Rect& rect) {
    Rect grow = rect;
    while (clip) {
        if (clip->messageFilter & kFlagFixedBounds) return;
        if (!clip->drawnExtentValid) {
            clip->drawnExtent = grow;
            clip->drawnExtentValid = 1;
        } else if (!UnionRect(clip->drawnExtent, grow)) {
            return;
        }
        if (!clip->owner || !clip->working.element || clip->working.element->display == kDisplayNoBounds) return;
        grow = TransformRect(clip->localState.matrix, clip->drawnExtent);
        clip = clip->owner;
    }
}

const char* ShapeClassName(uint32_t tag) {
    switch (tag) {
        case kTagCircle:
            return "Circle";
        case kTagLabel:
            return "Label";
        case kTagLine:
            return "Line";
        case kTagSymbol:
            return "Symbol";
        case kTagTriangle:
            return "Triangle";
        case kTagRectangle:
            return "Rectangle";
        case kTagImage:
            return "Image";
        case kTagPolyline:
            return "Polyline";
        case kTagObject:
            return "Object";
        default:
            return "Unknown";
    }
}

}  // namespace kelo
