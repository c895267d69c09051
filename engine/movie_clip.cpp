// Movie-clip playback: the clip's events (Enter, Leave, Load, Align, Advance), the frame step, jumps, the transform
// with camera and viewport, and the deferred deletion that keeps tree walks safe from the scripts they run.
#include "engine/movie_clip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lua.hpp>

#include "engine/element_state.h"
#include "engine/frame_draw.h"
#include "engine/item_lua_object.h"
#include "engine/matrix3.h"
#include "engine/movie_data.h"
#include "engine/rect_math.h"
#include "engine/symbol.h"
#include "engine/tile_map.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "lua/lua_call.h"
#include "lua/lua_object.h"

namespace kelo {

namespace {

// Walk depth and the items whose deletion waits for the outermost walk to end.
int g_walkDepth = 0;
EngineVector<TreeItem*>& Graveyard() {
    static EngineVector<TreeItem*>* graveyard = new EngineVector<TreeItem*>();
    return *graveyard;
}

void DeleteItem(void* item) { delete static_cast<TreeItem*>(item); }
void DeleteTileMap(void* map) { delete static_cast<TileMap*>(map); }

// During a frame's draw the items wait further, until the frame is flushed (FrameDraw).
void FlushGraveyard() {
    EngineVector<TreeItem*>& graveyard = Graveyard();
    // Destructors may defer nothing further (no walk is under way), but take items one at a time all the same.
    while (!graveyard.empty()) {
        TreeItem* item = graveyard.back();
        graveyard.pop_back();
        if (FrameDraw::Open()) {
            FrameDraw::FreeAfterFlush(DeleteItem, item);
        } else {
            delete item;
        }
    }
}

template <class List, class Item>
bool EraseFrom(List& list, Item* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

template <class List, class Item>
bool Contains(const List& list, Item* item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Sends the event to each item of a snapshot of the list that is still in the list when its turn comes: handlers
// may add to the list or take items out (and items taken out may already be gone).
template <class List, class F>
void ForEachStillListed(List& list, F&& visit) {
    if (list.empty()) return;
    const EngineVector<typename List::value_type> snapshot(list.begin(), list.end());
    for (size_t i = 0; i < snapshot.size(); ++i) {
        // Unchanged lists (the common case) answer without a search.
        const bool listed = (list.size() == snapshot.size() && list[i] == snapshot[i]) || Contains(list, snapshot[i]);
        if (listed) visit(snapshot[i]);
    }
}

constexpr Rect kEmptyGrowRect{100000.0f, 100000.0f, -200000.0f, -200000.0f};

bool IsIdentity(const Point& scale, float rotation, const Point& translation) {
    return scale.x == 1.0f && scale.y == 1.0f && rotation == 0.0f && translation.x == 0.0f && translation.y == 0.0f;
}

// The integer part of a frame position, bounded so that it always fits the play state's int32 fields.
double FrameTarget(double value) {
    if (!(value == value) || value < 0.0) return 0.0;
    if (value > 2147483647.0) return 2147483647.0;
    return std::trunc(value);
}

int32_t StartFrameOf(double frame) {
    if (!(frame == frame)) return 0;
    if (frame >= 2147483647.0) return 2147483647;
    if (frame <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(frame);
}

// Frames per update of the player root's movie for its current delta time; 0 when it cannot step.
double RootStep(const TreeItemMovieClip* clip) {
    TreeItemRoot* root = clip->movie ? clip->movie->root : nullptr;
    if (!root) return 0.0;
    const MovieData* data = root->GetMovieData();
    const double rate = data ? static_cast<double>(data->header.frameRate) : static_cast<double>(kDefaultFrameRate);
    const double scale = data ? static_cast<double>(data->header.timeScale) : static_cast<double>(kDefaultTimeScale);
    const double step = root->deltaTime * rate / scale;
    return std::isfinite(step) && step > 0.0 ? step : 0.0;
}

double RootDelta(const TreeItemMovieClip* clip) {
    TreeItemRoot* root = clip->movie ? clip->movie->root : nullptr;
    return root ? root->deltaTime : 0.0;
}

// The class function name of the clip's symbol (32-byte field, not necessarily terminated).
void ClassName(const ElementSymbol* element, char (&out)[33]) {
    out[0] = 0;
    if (!element || !element->symbol) return;
    const char* name = element->symbol->record.className;
    const size_t n = strnlen(name, sizeof(element->symbol->record.className));
    std::memcpy(out, name, n);
    out[n] = 0;
}

}  // namespace

// Deferred deletion.

TreeWalk::TreeWalk() : outer_(g_walkDepth++) {}

TreeWalk::~TreeWalk() {
    g_walkDepth = outer_;
    if (outer_ == 0) FlushGraveyard();
}

bool TreeWalk::Active() { return g_walkDepth > 0; }

void TreeWalk::Settle() {
    if (g_walkDepth == 0) return;
    g_walkDepth = 0;
    FlushGraveyard();
}

bool TakeForDeletion(TreeItem* item) {
    if (!item || item->dying) return false;
    item->dying = 1;
    return true;
}

void DestroyTreeItem(TreeItem* item) {
    if (!item || item->dying == 2) return;
    item->dying = 2;
    if (g_walkDepth > 0) {
        Graveyard().push_back(item);
    } else if (FrameDraw::Open()) {
        FrameDraw::FreeAfterFlush(DeleteItem, item);
    } else {
        delete item;
    }
}

// Frame step.

bool StepFrame(PlayState* state, bool& ended, int32_t totalFrames) {
    const double step = state->step;
    if (!state->playing) {
        state->accumulator -= step;
        return state->accumulator < step;
    }
    if (state->accumulator < step) return true;
    if (state->playFlags & kPlayStopOnFirst) {
        state->frame = state->startFrame;
        return true;
    }
    state->frame = state->nextFrame;
    state->nextFrame += std::min(state->accumulator, step);
    const double total = static_cast<double>(totalFrames);
    if (state->frame >= total) {
        if (state->playFlags & kPlayOnce) {
            state->frame = state->nextFrame = total - step;
        } else {
            state->frame = 0.0;
            state->nextFrame -= total;
        }
        ended = true;
    }
    state->accumulator -= step;
    return state->accumulator < step;
}

// Construction.

TreeItemMovieClip::TreeItemMovieClip(TreeItem* parent_item, TreeItemMovieClip* owner_clip, const ElementHolder* source)
    : TreeItemShapeSymbol(parent_item, owner_clip, source), playState(new PlayState()) {
    concatState.id = concatStateId;
}

TreeItemMovieClip::~TreeItemMovieClip() {
    delete playState;
    for (TreeItemScene* scene : scenes) delete scene;
    // Children are deleted by Leave or Clear; a clip destroyed without leaving still frees what it owns.
    for (TreeItem* child : children) delete child;
    for (TreeItemShape* item : drawingItems) delete item;
    delete tileMap;
}

const ElementSymbol* TreeItemMovieClip::SymbolElement() const {
    const Element* e = working.element;
    if (!e || e->tag != kTagSymbol || e->length < sizeof(ElementSymbol)) return nullptr;
    return static_cast<const ElementSymbol*>(e);
}

void TreeItemMovieClip::DiscardScenes() {
    EngineVector<TreeItemScene*> old;
    old.swap(scenes);
    for (TreeItemScene* scene : old) DestroyTreeItem(scene);
}

TreeItemShape* TreeItemMovieClip::Clone() {
    TreeItemMovieClip* clip = new TreeItemMovieClip(parent, owner, &working);
    EngineVector<Timeline*> timelines;
    for (TreeItemScene* scene : scenes) timelines.push_back(scene->timeline);
    clip->BuildScenes(timelines.data(), timelines.size());
    return clip;
}

// Transform.

void TreeItemMovieClip::UpdateTransform() {
    if (!renderer || !working.element) return;
    if (!transformDirty && !cameraDirty && !viewportDirty) return;
    ComputeLocalMatrix(UntransformedBits(*working.element), false);
    if (viewportDirty) {
        viewportActive = IsIdentity(viewportScale, viewportRotation, viewportTranslation) ? 0 : 1;
        if (viewportActive) {
            const float c = std::cos(viewportRotation), s = std::sin(viewportRotation);
            float* m = viewportMatrix;
            m[0] = viewportScale.x * c;
            m[1] = viewportScale.x * s;
            m[2] = 0.0f;
            m[3] = -viewportScale.y * s;
            m[4] = viewportScale.y * c;
            m[5] = 0.0f;
            m[6] = viewportTranslation.x;
            m[7] = viewportTranslation.y;
            m[8] = 1.0f;
        }
        viewportDirty = 0;
    }
    if (cameraDirty) {
        cameraActive = IsIdentity(cameraScale, cameraRotation, cameraTranslation) ? 0 : 1;
        if (cameraActive) {
            const float c = std::cos(cameraRotation), s = std::sin(cameraRotation);
            const float a = 1.0f / cameraScale.x, b = 1.0f / cameraScale.y;
            const float tx = cameraTranslation.x, ty = cameraTranslation.y;
            float* m = cameraMatrix;
            m[0] = a * c;
            m[1] = -b * s;
            m[2] = 0.0f;
            m[3] = a * s;
            m[4] = b * c;
            m[5] = 0.0f;
            m[6] = -a * (tx * c + ty * s);
            m[7] = b * (tx * s - ty * c);
            m[8] = 1.0f;
        }
        cameraDirty = 0;
    }
    if (viewportActive) MultiplyMatrix3(localState.matrix, localState.matrix, viewportMatrix);
    if (cameraActive) MultiplyMatrix3(localState.matrix, localState.matrix, cameraMatrix);
    TouchGeometry();
    bounds = LocalBounds();
    boundsPending = 0;
    if (owner) GrowClipBounds(owner, bounds);
    if (owner && drawnExtentValid && working.element->display != kDisplayNoBounds) {
        GrowClipDrawnExtent(owner, TransformRect(localState.matrix, drawnExtent));
    }
    inverseDirty = 1;
    transformDirty = 0;
}

const float* TreeItemMovieClip::InverseMatrix() {
    // The local matrix changes only in the transform update, which marks this stale.
    if (inverseDirty) {
        InvertMatrix3(inverseMatrix, localState.matrix);
        inverseDirty = 0;
    }
    return inverseMatrix;
}

// Events.

void TreeItemMovieClip::Event(uint32_t type, uint32_t flags, double time) {
    if (!working.element) return;
    TreeWalk walk;
    const uint32_t f = flags | messageFilter;
    switch (type) {
        case kEventEnter:
            Enter(f, time);
            break;
        case kEventLeave:
            Leave(f);
            break;
        case kEventLoad:
            Load(f);
            break;
        case kEventAlign:
            Align(f);
            break;
        case kEventAdvance:
            Advance(f);
            break;
        default:
            break;
    }
}

void TreeItemMovieClip::Register() {
    if (parent && parent != owner) {
        // Built from a frame: the frame forwards Advance to its clips.
        TreeItemFrame* frame = dynamic_cast<TreeItemFrame*>(parent);
        if (frame && !Contains(frame->childClips, this)) frame->childClips.push_back(this);
    } else if (owner && !Contains(owner->childClips, this)) {
        owner->childClips.push_back(this);
    }
}

void TreeItemMovieClip::Unregister() {
    if (parent && parent != owner) {
        if (TreeItemFrame* frame = dynamic_cast<TreeItemFrame*>(parent)) EraseFrom(frame->childClips, this);
    } else if (owner) {
        EraseFrom(owner->childClips, this);
    }
}

void TreeItemMovieClip::Enter(uint32_t flags, double time) {
    // Entered already: its frame entered again under a handler (see TreeItem::entered). Or still leaving: a handler
    // of a child's Leave moved the clip's owner, whose frame lists the clip still.
    if (live || leaving) return;
    lua_State* L = GetItemLuaState(this);
    TreeItemMovie* self_movie = movie == this ? static_cast<TreeItemMovie*>(this) : nullptr;
    char name[kInstanceNameSize + 1];
    CopyInstanceName(working.element, name);

    // 1. The object, re-using the table still stored under the clip's key.
    if (L) {
        PushLuaObject(L, owner, this, name, self_movie ? "movie" : "MovieClip", !self_movie);
        // Making the object allocates, and an allocation is a call out: a finaliser it runs may have taken this clip
        // (its owner cleared), left its owner, left the frame that placed it (its owner's symbol changed), or
        // entered the clip itself through a frame. The clip enters only when it still is to; an object made for a
        // clip that is going goes with it.
        if (owner && (dying || live || !owner->live || !FramePlaceShown(this))) {
            lua_pop(L, 1);
            if (!live) RemoveLuaObject(L, -1, this, name);
            return;
        }
        if (!owner) {
            lua_pushglobaltable(L);
            lua_pushstring(L, name[0] ? name : "game");
            lua_pushvalue(L, -3);
            lua_rawset(L, -3);
            lua_pop(L, 1);
        }
        if (self_movie) {
            if (self_movie->objectRef > 0) luaL_unref(L, LUA_REGISTRYINDEX, self_movie->objectRef);
            self_movie->objectRef = luaL_ref(L, LUA_REGISTRYINDEX);
        } else {
            lua_pop(L, 1);
        }
    }

    // 2-3. Placement and the owner's lists.
    ApplyAlign();
    UpdateTransform();
    if (owner) owner->InsertChildClip(this);

    // 4. The play state from the element.
    const ElementSymbol* element = SymbolElement();
    const double first = element ? static_cast<double>(element->firstFrame) : 1.0;
    playState->Reset();
    playState->frame = (first - 1.0) + time;
    playState->nextFrame = playState->frame + 1.0;
    playState->startFrame = StartFrameOf(playState->frame);
    playState->playFlags = element ? element->playFlags : 0;
    live = 1;

    // 5. Where Advance reaches it.
    Register();

    // 6. The children; the clip's rectangle grows with what enters.
    const bool pushed = PushHandlerContext(this);
    SettleBounds();
    localRect = kEmptyGrowRect;
    drawnExtentValid = 0;
    const double frame = playState->frame;
    ForEachStillListed(children, [&](TreeItem* child) { child->Event(kEventEnter, flags, frame); });
    if (live) {
        if (TreeItemScene* scene = CurrentScene()) scene->Event(kEventEnter, flags, frame);
    }
    bounds = TransformRect(localState.matrix, localRect);
    boundsPending = 0;
    if (owner) GrowClipBounds(owner, bounds);
    if (pushed) PopHandlerContext(this);
}

void TreeItemMovieClip::Load(uint32_t flags) {
    if (!live) return;
    const bool pushed = PushHandlerContext(this);
    lua_State* L = pushed ? GetItemLuaState(this) : nullptr;
    ForEachStillListed(children, [&](TreeItem* child) {
        if (live) child->Event(kEventLoad, flags, 0.0);
    });
    if (live) {
        if (TreeItemScene* scene = CurrentScene()) scene->Event(kEventLoad, flags, 0.0);
    }
    if (live && L) {
        char className[33];
        ClassName(SymbolElement(), className);
        // A script may have replaced the clip's entry with something that is not a table: the class function then
        // gets nothing (its error would otherwise be raised outside any protected call).
        if (className[0]) {
            if (lua_istable(L, -1)) {
                CallClassFunction(L, -1, className);
            } else {
                LuaErrorHandler(L);
            }
        }
        if (live && !(flags & kFlagNoOnLoad)) CallHandler(L, -1, "onLoad");
    }
    if (pushed) PopHandlerContext(this);
}

void TreeItemMovieClip::Leave(uint32_t flags) {
    if (!live) return;
    live = 0;
    const bool pushed = PushHandlerContext(this);
    lua_State* L = pushed ? GetItemLuaState(this) : nullptr;
    // A clip that enters again starts without a map, like its message filter and sound mask. The map may be the one
    // being drawn (a label between its rows asked a script): it goes once the frame is flushed.
    FrameDraw::FreeAfterFlush(DeleteTileMap, tileMap);
    tileMap = nullptr;
    Unregister();
    if (owner) {
        owner->RemoveFromDisplayList(this);
        childClips.clear();
        char name[kInstanceNameSize + 1], originalName[kInstanceNameSize + 1];
        CopyInstanceName(working.element, name);
        CopyInstanceName(original.element, originalName);
        RemoveLuaObject(L, -4, this, name, originalName);
    }
    leaving = 1;
    ForEachStillListed(children, [&](TreeItem* child) { child->Event(kEventLeave, flags, 0.0); });
    if (TreeItemScene* scene = CurrentScene()) scene->Event(kEventLeave, flags, 0.0);
    const EngineVector<TreeItem*> gone(children.begin(), children.end());
    children.clear();
    childClips.clear();
    for (TreeItem* child : gone) DestroyTreeItem(child);
    leaving = 0;
    ClearCanvas();
    if (movie && movie->root) movie->root->ReleaseMouseLock(this);
    CopyElement(&working, &original);
    transformDirty = 1;
    eventCapture = 0;
    if (mouseCaptureCount != 0) {
        for (TreeItemMovieClip* clip = this; clip; clip = clip->owner) clip->mouseCaptureCount -= 1;
        mouseCaptureCount = 0;
    }
    soundEnableMask = 0xFFFFFFFFu;
    spriteMode = 0;
    worldParent = 0;
    worldClip = nullptr;
    inputEnabled = 1;
    messageFilter = 0;
    playState->Reset();
    if (L && !(flags & kFlagNoOnUnload)) CallHandler(L, -1, "onUnload");
    if (pushed) PopHandlerContext(this);
}

void TreeItemMovieClip::Align(uint32_t flags) {
    ApplyAlign();
    UpdateTransform();
    const bool pushed = PushHandlerContext(this);
    lua_State* L = pushed ? GetItemLuaState(this) : nullptr;
    if (L) CallHandler(L, -1, "onAlign");
    ForEachStillListed(children, [&](TreeItem* child) { child->Event(kEventAlign, flags, 0.0); });
    if (TreeItemScene* scene = CurrentScene()) scene->Event(kEventAlign, flags, 0.0);
    if (L) CallHandler(L, -1, "onPostAlign");
    if (pushed) PopHandlerContext(this);
}

void TreeItemMovieClip::Advance(uint32_t flags) {
    if (!live || spriteMode || working.element->display == kDisplayHidden) return;
    const bool pushed = PushHandlerContext(this);
    lua_State* L = pushed ? GetItemLuaState(this) : nullptr;
    for (int repeat = 0; repeat < kMaxAdvanceRepeats; ++repeat) {
        PlayState* ps = playState;
        ps->jumped = 0;
        const double step = RootStep(this);
        if (step <= 0.0) break;
        ps->step = step;
        ps->accumulator += step * ps->frameSpeed;
        if (ps->accumulator >= step) {
            for (int steps = 0;; ++steps) {
                if (steps == kMaxFrameSteps) {
                    // Time the clip cannot catch up with is dropped.
                    ps->accumulator = 0.0;
                    break;
                }
                const double f = static_cast<float>(ps->frame);
                const bool wasPlaying = ps->playing != 0;
                AdvanceChildren(kEventAdvance, flags, f);
                if (!live) break;
                int32_t total = 0;
                if (TreeItemScene* scene = CurrentScene()) {
                    scene->Event(kEventAdvance, flags, f);
                    total = scene->totalFrames;
                }
                if (!live) break;
                if (L && !(flags & kFlagNoOnEnterFrame) && !removed) {
                    CallHandlerWithNumber(L, -1, "onEnterFrame", RootDelta(this));
                    if (!live) break;
                }
                bool ended = false;
                const bool done = StepFrame(ps, ended, total);
                const ElementSymbol* element = SymbolElement();
                const bool stays = element && (element->playFlags & kPlayStopOnFirst);
                if (L && !(flags & kFlagNoOnEndScene) && wasPlaying && total > 1 && !stays && (ended || !ps->playing)) {
                    CallHandler(L, -1, "onEndScene");
                    if (!live) break;
                }
                if (done) break;
            }
        }
        if (!live || !ps->jumped) break;
    }
    playState->jumped = 0;
    if (pushed) PopHandlerContext(this);
}

// Children.

void TreeItemMovieClip::AdvanceChildren(uint32_t type, uint32_t flags, double time) {
    TreeWalk walk;
    ForEachStillListed(childClips, [&](TreeItemMovieClip* clip) {
        if (clip->removed) {
            EraseFrom(childClips, clip);
            RemoveSound(clip);
        } else {
            clip->Event(type, flags, time);
        }
    });
}

bool TreeItemMovieClip::RemoveSound(TreeItem* item) {
    if (!item || !Contains(children, item) || !TakeForDeletion(item)) return false;
    TreeWalk walk;
    TreeItemMovieClip* clip = AsMovieClip(item);
    item->Event(kEventLeave, clip ? clip->messageFilter : messageFilter, 0.0);
    EraseFrom(children, item);
    if (clip) EraseFrom(childClips, clip);
    DestroyTreeItem(item);
    return true;
}

void TreeItemMovieClip::ClearCanvas() {
    EngineVector<TreeItemShape*> items;
    items.swap(drawingItems);
    for (TreeItemShape* item : items) DestroyTreeItem(item);
}

// Jumps.

void TreeItemMovieClip::Jump(bool run, double target, bool play) {
    PlayState* ps = playState;
    if (ps->frame != target || ps->nextFrame != target) {
        ps->frame = ps->nextFrame = target;
        ps->jumped = 1;
    }
    ps->playing = play ? 1 : 0;
    if (!run) return;
    Event(kEventAdvance, messageFilter | kFlagNoOnEnterFrame, playState->frame);
}

void TreeItemMovieClip::GotoAndPlay(bool run, float frame) {
    Jump(run, FrameTarget(static_cast<double>(frame) - 1.0), true);
}

void TreeItemMovieClip::GotoAndStop(bool run, float frame) {
    Jump(run, FrameTarget(static_cast<double>(frame) - 1.0), false);
}

namespace {

// Start of the first frame item of the scene whose first keyframe carries the label; -1 for none.
int64_t FindLabel(const TreeItemScene* scene, const char* label) {
    if (!scene || !label) return -1;
    const size_t length = std::strlen(label);
    for (const TreeItemLayer* layer : scene->layers) {
        for (const TreeItemFrame* frame : layer->frames) {
            const char* text = frame->first->record.label;
            const size_t n = strnlen(text, sizeof(frame->first->record.label));
            if (n == length && std::memcmp(text, label, n) == 0) return frame->start;
        }
    }
    return -1;
}

}  // namespace

void TreeItemMovieClip::GotoAndPlayLabel(const char* label, bool run) {
    const int64_t start = FindLabel(CurrentScene(), label);
    if (start >= 0) Jump(run, static_cast<double>(start), true);
}

void TreeItemMovieClip::GotoAndStopLabel(const char* label, bool run) {
    const int64_t start = FindLabel(CurrentScene(), label);
    if (start >= 0) Jump(run, static_cast<double>(start), false);
}

// Symbols by name.

ISymbol* TreeItemMovieClip::FindSymbol(TreeItem* item, const char* name) {
    if (!item || !item->movie || !name || !name[0]) return nullptr;
    TreeItemMovie* m = item->movie;
    if (ISymbol* cached = m->CacheLookup(name)) return cached;
    MovieData* data = m->GetMovieData();
    if (!data) return nullptr;
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < data->symbols.size(); ++i) {
        ISymbol* symbol = data->symbols[i];
        if (!symbol) continue;
        const char* own = symbol->record.name;
        const size_t n = strnlen(own, sizeof(symbol->record.name));
        const bool exact = n == length && std::memcmp(own, name, n) == 0;
        const bool suffix =
            n > length && own[n - length - 1] == '/' && std::memcmp(own + n - length, name, length) == 0;
        if (exact || suffix) {
            m->CacheInsert(name, symbol);
            m->cache[TreeItemMovie::CacheSlotOf(name)].index = i;
            return symbol;
        }
    }
    return nullptr;
}

}  // namespace kelo
