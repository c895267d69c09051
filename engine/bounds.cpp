#include "engine/bounds.h"

#include <algorithm>
#include <cstring>

#include "engine/element_state.h"
#include "engine/movie_data.h"
#include "engine/rect_math.h"
#include "engine/symbol.h"

namespace kelo {

namespace {

constexpr float kBoundsFar = 100000.0f;

// Timelines being measured, outermost first. Movie-clip symbols may place each other (or
// themselves) from a file, so the walk refuses to enter a timeline already on this path.
constexpr int kMaxTimelineDepth = 32;
// Elements measured by one outermost call. Shared (not cyclic) nesting can still multiply the
// work exponentially with depth; past this budget nested timelines read as empty.
constexpr unsigned long kMaxElementVisits = 1u << 20;

thread_local const Timeline* t_measuring[kMaxTimelineDepth];
thread_local int t_depth = 0;
thread_local unsigned long t_visits = 0;

// Keeps the timeline on the measuring path for the scope.
struct MeasuringScope {
    explicit MeasuringScope(const Timeline* t) { t_measuring[t_depth++] = t; }
    ~MeasuringScope() { --t_depth; }
    MeasuringScope(const MeasuringScope&) = delete;
    MeasuringScope& operator=(const MeasuringScope&) = delete;
};

Rect EmptyTimelineBounds() { return Rect{kBoundsFar, kBoundsFar, -2.0f * kBoundsFar, -2.0f * kBoundsFar}; }

// Box spanning (0, 0) and the given points.
Rect SpanFromOrigin(const float* xs, const float* ys, size_t n) {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        minX = std::min(minX, xs[i]);
        maxX = std::max(maxX, xs[i]);
        minY = std::min(minY, ys[i]);
        maxY = std::max(maxY, ys[i]);
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

template <typename T>
const T* As(const Element& e) {
    // The record must be long enough for the tag's fields.
    return e.length >= sizeof(T) ? static_cast<const T*>(&e) : nullptr;
}

Rect SymbolRect(const ElementSymbol& e) {
    if (e.symbol != nullptr && e.clipWidth <= 0.0f && e.clipHeight <= 0.0f) {
        // A movie-clip symbol answers with GetTimelineBounds of its timeline.
        return e.symbol->GetBounds();
    }
    return Rect{0.0f, 0.0f, e.clipWidth, e.clipHeight};
}

Rect PolylineRect(const ElementPolyline& e, const ExtraBytes& extra) {
    // The point count comes from the file; only points present in the extra bytes count.
    const size_t n = std::min<size_t>(e.pointCount, extra.size() / (2 * sizeof(float)));
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (size_t i = 0; i < n; ++i) {
        float p[2];
        std::memcpy(p, extra.data() + i * sizeof(p), sizeof(p));
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

}  // namespace

Rect GetElementRect(const ElementHolder& holder) {
    const Element* e = holder.element;
    if (e == nullptr) return Rect{};
    switch (e->tag) {
        case kTagSymbol:
            if (auto* s = As<ElementSymbol>(*e)) return SymbolRect(*s);
            break;
        case kTagCircle:
            if (auto* c = As<ElementCircle>(*e)) {
                return Rect{-c->radius, -c->radius, 2.0f * c->radius, 2.0f * c->radius};
            }
            break;
        case kTagLabel:
            if (auto* l = As<ElementLabel>(*e)) return SpanFromOrigin(&l->width, &l->height, 1);
            break;
        case kTagLine:
            if (auto* l = As<ElementLine>(*e)) return SpanFromOrigin(&l->endX, &l->endY, 1);
            break;
        case kTagRectangle:
            if (auto* r = As<ElementRectangle>(*e)) return SpanFromOrigin(&r->width, &r->height, 1);
            break;
        case kTagTriangle:
            if (auto* t = As<ElementTriangle>(*e)) {
                const float xs[2] = {t->x1, t->x2};
                const float ys[2] = {t->y1, t->y2};
                return SpanFromOrigin(xs, ys, 2);
            }
            break;
        case kTagPolyline:
            if (auto* p = As<ElementPolyline>(*e)) return PolylineRect(*p, holder.extra);
            break;
        default:
            break;
    }
    return Rect{};
}

Rect GetElementBounds(const RenderState* parent, const ElementHolder& holder) {
    RenderState state;
    if (holder.element != nullptr) {
        ComputeElementState(parent, *holder.element, state);
    } else if (parent != nullptr) {
        state = *parent;
    }
    return TransformRect(state.matrix, GetElementRect(holder));
}

Rect GetTimelineBounds(const Timeline& timeline) {
    if (t_depth >= kMaxTimelineDepth || (t_depth > 0 && t_visits > kMaxElementVisits)) {
        return EmptyTimelineBounds();
    }
    for (int i = 0; i < t_depth; ++i) {
        if (t_measuring[i] == &timeline) return EmptyTimelineBounds();
    }
    if (t_depth == 0) t_visits = 0;
    const MeasuringScope scope(&timeline);

    float minX = kBoundsFar, minY = kBoundsFar, maxX = -kBoundsFar, maxY = -kBoundsFar;
    for (const LayerData* layer : timeline.layers) {
        if (layer == nullptr) continue;
        for (const FrameData* frame : layer->frames) {
            if (frame == nullptr) continue;
            for (const ElementHolder* holder : frame->elements) {
                if (holder == nullptr) continue;
                ++t_visits;
                const Rect r = GetElementBounds(nullptr, *holder);
                minX = std::min(minX, r.x);
                minY = std::min(minY, r.y);
                maxX = std::max(maxX, r.x + r.width);
                maxY = std::max(maxY, r.y + r.height);
            }
        }
    }
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

}  // namespace kelo
