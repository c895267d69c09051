#include "engine/tree_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/movie_clip.h"
#include "engine/symbol.h"
#include "engine/tree_root.h"
#include "engine/tree_shape.h"
#include "engine/tween.h"
#include "lua/lua_call.h"

namespace kelo {

namespace {

// Symbols may place each other: a clip whose timeline is already being built further up gets no scenes, and the
// nesting is bounded, so building always ends.
constexpr size_t kMaxBuildNesting = 64;
std::vector<const Timeline*>& BuildStack() {
    static std::vector<const Timeline*> stack;
    return stack;
}

int32_t FrameNumber(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

int32_t AddFrames(int32_t s, uint32_t duration) {
    int64_t sum = static_cast<int64_t>(s) + duration;
    return sum > 2147483647 ? 2147483647 : static_cast<int32_t>(sum);
}

bool SceneAlive(const TreeItemMovieClip* clip, const TreeItemScene* scene) {
    return std::find(clip->scenes.begin(), clip->scenes.end(), scene) != clip->scenes.end();
}

// The chunk name of a clip's frame scripts: its symbol's name, "root" for a clip placed without a symbol.
std::string ChunkName(const TreeItemMovieClip* clip) {
    const Element* e = clip->working.element;
    if (e && e->tag == kTagSymbol) {
        ISymbol* symbol = static_cast<const ElementSymbol*>(e)->symbol;
        if (symbol) {
            const char* name = symbol->record.name;
            return std::string(name, strnlen(name, sizeof(symbol->record.name)));
        }
    }
    return "root";
}

void RunFrameScript(TreeItemScene* scene, TreeItemFrame* frame) {
    const std::string& script = frame->first->script;
    if (script.empty()) return;
    lua_State* L = GetItemLuaState(scene);
    if (!L) return;
    const std::string name = ChunkName(scene->owner);
    DoBuffer(L, script.data(), script.size(), name.c_str());
}

TreeItemShape* BuildElementItem(TreeItemFrame* frame, TreeItemMovieClip* owner, const ElementHolder* holder) {
    const Element* e = holder->element;
    if (e->tag != kTagSymbol) return NewShapeItem(frame, owner, holder);
    ISymbol* symbol = static_cast<const ElementSymbol*>(e)->symbol;
    if (!symbol) return nullptr;  // its id matched no symbol
    const uint32_t type = symbol->GetType();
    if (type == kSymbolImage) return new TreeItemShapeSymbol(frame, owner, holder);
    if (type != kSymbolMovieClip) return nullptr;  // a sound or font placed as a symbol shows nothing
    CBaseSymbolMovieClip* clipSymbol = static_cast<CBaseSymbolMovieClip*>(symbol);
    Timeline* timeline = &clipSymbol->timeline;
    std::vector<const Timeline*>& stack = BuildStack();
    if (stack.size() >= kMaxBuildNesting || std::find(stack.begin(), stack.end(), timeline) != stack.end()) {
        return nullptr;
    }
    TreeItemMovieClip* clip = new TreeItemMovieClip(frame, owner, holder);
    stack.push_back(timeline);
    try {
        clip->BuildScenes(&timeline, 1);
    } catch (...) {
        stack.pop_back();
        delete clip;
        throw;
    }
    stack.pop_back();
    return clip;
}

}  // namespace

bool FrameLive(const TreeItemFrame* frame) { return static_cast<const TreeItemLayer*>(frame->parent)->active == frame; }

bool FramePlaceShown(const TreeItem* item) {
    if (!item->parent || item->parent == item->owner) return true;
    const auto* frame = dynamic_cast<const TreeItemFrame*>(item->parent);
    return !frame || FrameLive(frame);
}

// Scene.

TreeItemScene::TreeItemScene(TreeItemMovieClip* clip, Timeline* shown) : TreeItem(clip, clip), timeline(shown) {
    for (size_t i = 0; i < timeline->layers.size(); ++i) {
        if (!timeline->layers[i]) continue;
        TreeItemLayer* layer = new TreeItemLayer(this, timeline->layers[i], ~static_cast<int32_t>(i));
        layers.push_back(layer);
        totalFrames = std::max(totalFrames, layer->frameCount);
    }
}

TreeItemScene::~TreeItemScene() {
    for (TreeItemLayer* layer : layers) delete layer;
}

void TreeItemScene::Event(uint32_t type, uint32_t flags, double time) {
    TreeItemMovieClip* clip = owner;
    if (type == kEventEnter) {
        for (size_t i = layers.size(); i-- > 0;) {
            SelectLayerFrame(layers[i], FrameNumber(time), totalFrames, flags);
            if (!SceneAlive(clip, this)) return;
        }
    } else if (type == kEventAdvance || type == kEventLoad) {
        const int32_t n = FrameNumber(clip && clip->playState ? clip->playState->frame : 0.0);
        for (size_t i = layers.size(); i-- > 0;) {
            SelectLayerFrame(layers[i], n, totalFrames, flags);
            if (!SceneAlive(clip, this)) return;
        }
        for (size_t i = layers.size(); i-- > 0;) {
            TreeItemFrame* frame = layers[i]->active;
            if (!frame || !frame->justEntered) continue;
            frame->justEntered = 0;
            frame->Event(kEventLoad, flags, 0.0);
            if (!SceneAlive(clip, this)) return;
            // The frame may have left during its Load (a handler jumped): its script belongs to the span shown.
            if (layers[i]->active != frame) continue;
            RunFrameScript(this, frame);
            if (!SceneAlive(clip, this)) return;
        }
        if (clip && clip->removed) return;
    }
    for (size_t i = layers.size(); i-- > 0;) {
        layers[i]->Event(type, flags, time);
        // A Leave runs to its end, also in a scene its clip let go (a symbol change leaves the old scenes out of
        // the clip's list); any other event stops with the scene.
        if (type != kEventLeave && clip && !SceneAlive(clip, this)) return;
    }
}

// Layer.

TreeItemLayer::TreeItemLayer(TreeItemScene* scene, LayerData* layerData, int32_t depthValue)
    : TreeItem(scene, scene->owner), data(layerData), depth(depthValue) {
    if (!(data->record.flags & kLayerNotBuilt)) BuildLayerFrames(this);
}

TreeItemLayer::~TreeItemLayer() {
    for (TreeItemFrame* frame : frames) delete frame;
}

void TreeItemLayer::Event(uint32_t type, uint32_t flags, double time) {
    TreeItemFrame* frame = active;
    if (!frame) return;
    switch (type) {
        case kEventLeave:
            active = nullptr;
            frame->Event(kEventLeave, flags, 0.0);
            break;
        case kEventAdvance:
            frame->Event(kEventAdvance, flags, time - frame->start);
            break;
        case kEventAlign:
            frame->Event(kEventAlign, flags, time);
            break;
        default:
            break;
    }
}

// Frame.

TreeItemFrame::TreeItemFrame(TreeItemLayer* layer, FrameData* firstKeyframe, int32_t first_frame, int32_t end_frame)
    : TreeItem(layer, layer->owner), start(first_frame), end(end_frame), first(firstKeyframe) {}

TreeItemFrame::~TreeItemFrame() {
    for (TreeItemShape* shape : shapes) delete shape;
}

void TreeItemFrame::Event(uint32_t type, uint32_t flags, double time) {
    switch (type) {
        case kEventEnter:
            justEntered = 1;
            // An item's Enter makes its Lua object, and that allocation may run a finaliser that changes the clip's
            // symbol or moves the clip: once the frame has left, its other items stay out of the clip's lists.
            for (size_t i = 0; i < shapes.size(); ++i) {
                shapes[i]->Event(kEventEnter, flags, time);
                if (!FrameLive(this)) return;
            }
            break;
        case kEventLeave:
            childClips.clear();
            for (size_t i = 0; i < shapes.size(); ++i) shapes[i]->Event(kEventLeave, flags, 0.0);
            if (sound && soundId != 0) sound->Stop(static_cast<int32_t>(soundId));
            soundId = 0;
            break;
        case kEventLoad:
            for (size_t i = 0; i < shapes.size(); ++i) {
                shapes[i]->Event(kEventLoad, flags, 0.0);
                if (!FrameLive(this)) return;
            }
            if (sound) {
                if (soundId != 0) sound->Stop(static_cast<int32_t>(soundId));
                soundId = static_cast<uint32_t>(sound->Play(first->record.sound, SoundMask(owner)));
            }
            break;
        case kEventAdvance:
            if (!tweenKeyframes.empty()) ApplySpanTween(time);
            for (size_t i = 0; i < childClips.size(); ++i) childClips[i]->Event(kEventAdvance, flags, time);
            break;
        case kEventAlign:
            for (size_t i = 0; i < shapes.size(); ++i) shapes[i]->Event(kEventAlign, flags, time);
            break;
        default:
            break;
    }
}

void TreeItemFrame::ApplySpanTween(double time) {
    const size_t n = tweenKeyframes.size();
    auto keyframe = [&](size_t i) { return i == 0 ? first : tweenKeyframes[i - 1]; };
    float t = static_cast<float>(time);
    size_t segment = 0;
    float d = static_cast<float>(first->record.duration);
    while (segment < n && t >= d) {
        t -= d;
        ++segment;
        d = static_cast<float>(keyframe(segment)->record.duration);
    }
    const bool held = segment == n;
    FrameData* startKeyframe = keyframe(segment);
    FrameData* endKeyframe = held ? tweenKeyframes[n - 1] : tweenKeyframes[segment];
    const float fraction = held ? 0.0f : t / d;

    // Each shape pairs with the elements of its own index in the start and end keyframes; a shape whose index one
    // of them lacks is left alone.
    // Scratch kept between calls: every tweening frame of every clip passes here each tick. Nothing below calls
    // back into another span tween while the lists are in use.
    static std::vector<ElementHolder*> targets, starts, ends;
    targets.clear();
    starts.clear();
    ends.clear();
    for (size_t i = 0; i < shapes.size() && i < shapeElements.size(); ++i) {
        const size_t e = shapeElements[i];
        if (e >= startKeyframe->elements.size() || e >= endKeyframe->elements.size()) continue;
        targets.push_back(&shapes[i]->working);
        starts.push_back(startKeyframe->elements[e]);
        ends.push_back(endKeyframe->elements[e]);
    }
    ApplyTween(startKeyframe->record, targets.data(), targets.size(), starts.data(), starts.size(), ends.data(),
               ends.size(), first->path.data(), first->path.size(), fraction);
    if (held && t > 0.0f) {
        // The held values went into elements whose items stay as they were: the next update of any of them, a
        // position's alone included, takes the element's values again.
        for (TreeItemShape* shape : shapes) shape->valuesKept = 0;
        return;
    }
    for (size_t i = 0; i < shapes.size(); ++i) {
        TreeItemShape* shape = shapes[i];
        shape->transformDirty = 1;
        shape->ApplyAlign();
        shape->UpdateTransform();
    }
}

// Building and selection.

void BuildLayerFrames(TreeItemLayer* layer) {
    int32_t s = 0;
    TreeItemFrame* open = nullptr;
    for (FrameData* keyframe : layer->data->frames) {
        if (!keyframe) continue;
        const uint32_t duration = keyframe->record.duration;
        const bool hasElements = !keyframe->elements.empty();
        if (open && hasElements) {
            open->tweenKeyframes.push_back(keyframe);
            open->end = AddFrames(open->end, duration);
        } else {
            TreeItemFrame* frame = new TreeItemFrame(layer, keyframe, s, AddFrames(s, duration));
            layer->frames.push_back(frame);
            ISymbol* sound = keyframe->record.sound.sound;
            if (sound && sound->GetType() == kSymbolSound) frame->sound = static_cast<ISymbolSound*>(sound);
            for (size_t i = 0; i < keyframe->elements.size(); ++i) {
                const ElementHolder* holder = keyframe->elements[i];
                if (!holder || !holder->element || holder->element->display == kDisplayNotBuilt) continue;
                TreeItemShape* item = BuildElementItem(frame, layer->owner, holder);
                if (!item) continue;
                item->depth += layer->depth;
                frame->shapes.push_back(item);
                frame->shapeElements.push_back(static_cast<uint32_t>(i));
            }
            open = frame;
        }
        s = AddFrames(s, duration);
        if (keyframe->record.tweenType == 0 || !hasElements) open = nullptr;
    }
    layer->frameCount = s;
}

TreeItemFrame* SelectLayerFrame(TreeItemLayer* layer, int32_t n, int32_t total, uint32_t flags) {
    const int32_t d = total != 0 ? n % total : n;
    TreeItemFrame* found = nullptr;
    for (TreeItemFrame* frame : layer->frames) {
        if (frame->start <= d && d < frame->end) {
            found = frame;
            break;
        }
    }
    if (found && found == layer->active) return nullptr;
    if (TreeItemFrame* old = layer->active) {
        layer->active = nullptr;
        old->Event(kEventLeave, flags, 0.0);
        // A handler run by the Leave selected a frame itself: that selection stands.
        if (layer->active) return nullptr;
    }
    if (!found) return nullptr;
    layer->active = found;
    found->Event(kEventEnter, flags, static_cast<double>(d - found->start));
    return found;
}

uint32_t SoundMask(const TreeItemMovieClip* owner) {
    if (!owner) return 0xFFFFFFFFu;
    if (owner->working.element && owner->working.element->display == kDisplayHidden) return 0;
    uint32_t mask = 0xFFFFFFFFu;
    for (const TreeItemMovieClip* clip = owner; clip && mask != 0; clip = clip->owner) mask &= clip->soundEnableMask;
    return mask;
}

}  // namespace kelo
