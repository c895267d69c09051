#pragma once
// The structural items of a clip's timeline: one scene item per timeline, one layer item per layer, one frame item
// per keyframe span, and the span's display items.
#include <cstdint>

#include "engine/engine_std_alloc.h"
#include "engine/movie_data.h"
#include "engine/tree_item.h"

namespace kelo {

class ISymbolSound;
class TreeItemShape;
class TreeItemLayer;
class TreeItemFrame;

class TreeItemScene : public TreeItem {
public:
    // parent = owner = the clip; one layer per layer of the timeline, depth value ~index.
    TreeItemScene(TreeItemMovieClip* clip, Timeline* timeline);
    ~TreeItemScene() override;  // deletes the layers

    void Event(uint32_t type, uint32_t flags, double time) override;

    Timeline* timeline;
    EngineVector<TreeItemLayer*> layers;
    int32_t totalFrames = 0;  // the largest frame count of the layers
};

class TreeItemLayer : public TreeItem {
public:
    // Builds the frames unless the layer's flag bit 0 is set.
    TreeItemLayer(TreeItemScene* scene, LayerData* data, int32_t depth);
    ~TreeItemLayer() override;  // deletes the frames

    void Event(uint32_t type, uint32_t flags, double time) override;

    LayerData* data;
    EngineVector<TreeItemFrame*> frames;
    TreeItemFrame* active = nullptr;
    int32_t frameCount = 0;  // sum of the keyframe durations
    int32_t depth;           // ~index in the timeline: -1, -2, ...
};

// One keyframe span [start, end) of a layer.
class TreeItemFrame : public TreeItem {
public:
    TreeItemFrame(TreeItemLayer* layer, FrameData* first, int32_t start, int32_t end);
    ~TreeItemFrame() override;  // deletes the shapes

    void Event(uint32_t type, uint32_t flags, double time) override;

    int32_t start;
    int32_t end;
    FrameData* first;                             // its elements became the shapes; its label, script, path, sound
    EngineVector<FrameData*> tweenKeyframes;      // following keyframes merged into the span as tween targets
    EngineVector<TreeItemShape*> shapes;          // owned, in element order
    EngineVector<uint32_t> shapeElements;         // index in the first keyframe's elements of each shape
    EngineVector<TreeItemMovieClip*> childClips;  // the clips among the shapes, registered when they enter
    ISymbolSound* sound = nullptr;
    uint32_t soundId = 0;     // 0 = none playing
    uint8_t justEntered = 0;  // set by Enter, cleared when the scene sends Load

private:
    void ApplySpanTween(double time);
};

// Fills the layer's frames and frame count from its keyframes.
void BuildLayerFrames(TreeItemLayer* layer);

// Whether the frame is the one its layer shows.
bool FrameLive(const TreeItemFrame* frame);

// Whether an item a frame placed is still in the frame its layer shows; true for a child added at run time.
bool FramePlaceShown(const TreeItem* item);

// Makes the frame covering n mod total (n when total is 0) active: Leave to the old one, Enter(d - start) to the
// new. Returns the newly active frame, or null when it stayed or none covers the number.
TreeItemFrame* SelectLayerFrame(TreeItemLayer* layer, int32_t n, int32_t total, uint32_t flags);

// The mask handed to a sound's Play for an item owned by `owner`: all bits without owner, 0 under a hidden clip,
// else the sound-enable masks of the owner chain AND-ed (stopping at 0).
uint32_t SoundMask(const TreeItemMovieClip* owner);

}  // namespace kelo
