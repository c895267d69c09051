// Input through the clip tree: each event goes to a clip's capture handler, then to its child clips from the
// topmost down, then to its bubble handler, until a handler returns true. Handlers may remove, reorder, hide or
// jump the clips being walked: deletions wait for the end of the walk (TreeWalk), the child walk runs over a copy
// of the input list and re-checks membership, and a clip that left the tree during a call stops its walk.
#include <algorithm>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/tree_root.h"

namespace kelo {

namespace {

Point Transform(const float* m, const Point& p) {
    return Point{m[0] * p.x + m[3] * p.y + m[6], m[1] * p.x + m[4] * p.y + m[7]};
}

// Left and top edges inside, right and bottom outside.
bool InRect(const Rect& r, const Point& p) {
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

bool IsHidden(const TreeItemShape* item) {
    return item->working.element && item->working.element->display == kDisplayHidden;
}

const ElementSymbol* SymbolRecordOf(const TreeItemShape* item) {
    const Element* element = item->working.element;
    if (!element || element->tag != kTagSymbol || element->length < sizeof(ElementSymbol)) return nullptr;
    return static_cast<const ElementSymbol*>(element);
}

TreeItemRoot* RootOf(const TreeItem* item) { return item->movie ? item->movie->root : nullptr; }

// The handler context of one clip's dispatch, and whether the clip is still on the stage after a call out.
class ClipDispatch {
public:
    explicit ClipDispatch(TreeItemMovieClip* clip) : clip_(clip), wasLive_(clip->live) {
        pushed_ = PushHandlerContext(clip);
        L_ = pushed_ ? GetItemLuaState(clip) : nullptr;
    }
    ~ClipDispatch() {
        if (pushed_) PopHandlerContext(clip_);
    }
    ClipDispatch(const ClipDispatch&) = delete;
    ClipDispatch& operator=(const ClipDispatch&) = delete;

    lua_State* L() const { return L_; }
    bool Left() const { return wasLive_ && !clip_->live; }

private:
    TreeWalk walk_;  // first: deletions wait until the context is popped
    TreeItemMovieClip* clip_;
    uint8_t wasLive_;
    bool pushed_ = false;
    lua_State* L_ = nullptr;
};

// Children of the input list, topmost first. `send` returns true to stop (event handled or the clip left).
template <class Send>
bool WalkChildren(TreeItemMovieClip* clip, bool skipHidden, Send send) {
    if (clip->inputList.empty()) return false;
    const EngineVector<TreeItemMovieClip*> snapshot(clip->inputList.begin(), clip->inputList.end());
    // Where the snapshot's entries now sit in the live list: handlers may add or take out children, which shifts the
    // rest by the same amount, so one search per change keeps the walk linear however many children there are.
    ptrdiff_t shift = 0;
    for (size_t i = snapshot.size(); i-- > 0;) {
        TreeItemMovieClip* child = snapshot[i];
        const auto& live = clip->inputList;
        const ptrdiff_t at = ptrdiff_t(i) + shift;
        if (at < 0 || at >= ptrdiff_t(live.size()) || live[size_t(at)] != child) {
            const auto found = std::find(live.begin(), live.end(), child);
            if (found == live.end()) continue;  // left or removed meanwhile
            shift = (found - live.begin()) - ptrdiff_t(i);
        }
        if (child->removed || (skipHidden && IsHidden(child))) continue;
        if (send(child)) return true;
    }
    return false;
}

const struct {
    int32_t bit;
    const char* handler;
} kPointerHandlers[] = {
    {kPointerMove, "onMouseMove"},
    {kPointerDown, "onMouseDown"},
    {kPointerUp, "onMouseUp"},
    {kPointerWheel, "onWheel"},
};

// Key and accelerometer events: the clip's capture pass, then its children (each with their own passes), then its
// bubble pass; a handled event, or the clip leaving the tree in a handler, ends the walk.
template <typename Event, typename Call, typename Forward>
void CaptureWalkBubble(TreeItemMovieClip* clip, ClipDispatch& dispatch, Event& event, Call call, Forward forward) {
    if (clip->eventCapture) {
        call(true);
        if (event.handled || dispatch.Left()) return;
    } else if (event.handled) {
        return;
    }
    const bool stopped = WalkChildren(clip, false, [&](TreeItemMovieClip* child) {
        forward(child);
        return event.handled || dispatch.Left();
    });
    if (stopped) return;
    if (clip->inputEnabled) call(false);
}

}  // namespace

bool TreeItemMovieClip::HitTest(Point& point) {
    point = Transform(InverseMatrix(), point);
    if (InRect(localRect, point)) return true;
    for (size_t i = inputList.size(); i-- > 0;) {
        TreeItemMovieClip* child = inputList[i];
        if (child->removed || IsHidden(child)) continue;
        Point local = point;
        if (child->HitTest(local)) return true;
    }
    return false;
}

void TreeItemMovieClip::MouseEvent(TouchEvent& event) {
    if (inputEnabled != 1) return;
    TreeItemRoot* root = RootOf(this);
    if (!root || event.slot < 0 || event.slot >= kPointerSlotCount) return;
    const int32_t slot = static_cast<int32_t>(event.slot);
    const PointerState pointer = root->ReadPointer(slot);
    const Point position =
        Transform(InverseMatrix(), owner ? owner->pointerPositions[slot] : Point{pointer.x, pointer.y});
    pointerPositions[slot] = position;

    bool inside = InRect(localRect, position);
    if (inside) {
        const ElementSymbol* symbol = SymbolRecordOf(this);
        if (symbol && (symbol->clipX != 0.0f || symbol->clipY != 0.0f || symbol->clipWidth != 0.0f ||
                       symbol->clipHeight != 0.0f)) {
            inside = InRect(Rect{symbol->clipX, symbol->clipY, symbol->clipWidth, symbol->clipHeight}, position);
        }
    }
    if (!inside && mouseCaptureCount <= 0) return;

    ClipDispatch dispatch(this);
    // Every handler of a set bit runs and stores its result; false when the clip left the tree meanwhile.
    auto callHandlers = [&](bool phase) {
        const TreeItemMovieClip* holder = root->MouseLockHolder();
        if (holder && holder != this) return true;
        lua_State* L = dispatch.L();
        for (const auto& h : kPointerHandlers) {
            if (!(event.bits & h.bit)) continue;
            bool handled = false;
            if (L) {
                handled = h.bit == kPointerWheel
                              ? CallWheelHandler(L, -1, h.handler, position.x, position.y, slot, phase, pointer.wheel)
                              : CallMouseHandler(L, -1, h.handler, position.x, position.y, slot, phase);
            }
            event.handled = handled ? 1 : 0;
            if (dispatch.Left()) return false;
        }
        return true;
    };

    if (eventCapture == 1) {
        if (event.handled) return;
        if (!callHandlers(true)) return;
    }
    if (event.handled) return;
    const bool stopped = WalkChildren(this, true, [&](TreeItemMovieClip* child) {
        child->MouseEvent(event);
        return event.handled || dispatch.Left();
    });
    if (stopped) return;
    if (inputEnabled) callHandlers(false);
}

void TreeItemMovieClip::KeyEvent(kelo::KeyEvent& event) {
    if (inputEnabled != 1 || IsHidden(this)) return;
    ClipDispatch dispatch(this);
    const char* handler = event.down ? "onKeyDown" : "onKeyUp";
    auto call = [&](bool phase) {
        lua_State* L = dispatch.L();
        event.handled = (L && CallKeyHandler(L, -1, handler, event.keyCode, phase)) ? 1 : 0;
    };
    CaptureWalkBubble(this, dispatch, event, call, [&](TreeItemMovieClip* child) { child->KeyEvent(event); });
}

void TreeItemMovieClip::Accelerate(AccelEvent& event) {
    if (inputEnabled != 1 || IsHidden(this)) return;
    ClipDispatch dispatch(this);
    auto call = [&](bool phase) {
        lua_State* L = dispatch.L();
        event.handled = (L && CallAccelerateHandler(L, -1, "onAccelerate", event.x, event.y, event.z, phase)) ? 1 : 0;
    };
    CaptureWalkBubble(this, dispatch, event, call, [&](TreeItemMovieClip* child) { child->Accelerate(event); });
}

void TreeItemMovieClip::SetMouseCapture(bool on) {
    if (on ? mouseCaptureCount != 0 : mouseCaptureCount < 1) return;
    const int32_t change = on ? 1 : -1;
    for (TreeItemMovieClip* clip = this; clip; clip = clip->owner) clip->mouseCaptureCount += change;
}

Point TreeItemMovieClip::GetMousePos(int64_t n, bool refresh) {
    // Any number names a slot: negative ones wrap like the positive ones instead of indexing before the array.
    const int32_t slot = static_cast<int32_t>(((n % kPointerSlotCount) + kPointerSlotCount) % kPointerSlotCount);
    if (!refresh) return pointerPositions[slot];
    Point source;
    if (owner) {
        source = owner->pointerPositions[slot];
    } else if (TreeItemRoot* root = RootOf(this)) {
        const PointerState pointer = root->ReadPointer(slot);
        source = Point{pointer.x, pointer.y};
    }
    pointerPositions[slot] = Transform(InverseMatrix(), source);
    return pointerPositions[slot];
}

bool TreeItemMovieClip::GetMouseDown(int64_t n) {
    TreeItemRoot* root = RootOf(this);
    if (!root || n < 0 || n >= kPointerSlotCount) return false;
    return root->ReadPointer(n).down != 0;
}

bool TreeItemMovieClip::GetKeyDown(int64_t key) {
    TreeItemRoot* root = RootOf(this);
    return root && root->ReadKeyDown(key);
}

}  // namespace kelo
