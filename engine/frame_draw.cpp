#include "engine/frame_draw.h"

#include <utility>

#include "engine/engine_std_alloc.h"

namespace kelo {

namespace {

struct WaitingFree {
    void (*free)(void*);
    void* object;
};

EngineVector<WaitingFree>& Waiting() {
    static EngineVector<WaitingFree>* waiting = new EngineVector<WaitingFree>();
    return *waiting;
}

}  // namespace

FrameDraw::FrameDraw() {
    if (depth_ == 0) Settle();
    ++depth_;
}

FrameDraw::~FrameDraw() {
    if (depth_ > 0) --depth_;
}

void FrameDraw::FreeAfterFlush(void (*free)(void*), void* object) {
    if (!object || !free) return;
    if (depth_ > 0) {
        Waiting().push_back(WaitingFree{free, object});
    } else {
        free(object);
    }
}

void FrameDraw::Settle() {
    depth_ = 0;
    EngineVector<WaitingFree>& waiting = Waiting();
    if (waiting.empty()) return;
    // In the order they were freed; what a free frees in turn goes at once (no draw is open).
    EngineVector<WaitingFree> now;
    now.swap(waiting);
    for (const WaitingFree& w : now) w.free(w.object);
}

}  // namespace kelo
