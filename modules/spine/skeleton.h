#pragma once
// One animated skeleton as scripts see it: a runtime skeleton on cached data, its animation state with a mix
// table of its own, a clipper, and the engine's additions (time scale, the Lua event method, per-slot z and
// clip-height offsets, two clip rectangles with colours, update-when-render, and per-slot lists of child nodes).
//
// Lifetime: a skeleton may be asked to go (release, its finaliser) while the runtime is inside one of its calls
// that deliver events to Lua (update, setAnimation, clearTracks, ...). It then goes when that outermost call
// returns; until then it is out of the registry, its Lua object is detached and it delivers no further events.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/render_state.h"
#include "modules/spine/particle/slot_children.h"
#include "modules/spine/runtime/spine_runtime.h"
#include "platform/render/skeleton_batch.h"
#include "lua/lua_ref.h"
#include "lua/lua_tracked_box.h"

namespace kelo {
class IRenderer;
}

namespace spine {

class BaseEmitter;

// The user value of a skeleton's box that holds its table.
constexpr int kSkeletonTableValue = kelo::kOwnedBoxValue;

class Skeleton {
public:
    // Track indices a script may use; others change nothing.
    static constexpr int32_t kMaxTrack = 255;
    // Animations one track may start within one call of the skeleton (update, setAnimation, ...).
    static constexpr int32_t kMaxTrackStarts = 64;

    Skeleton();
    virtual ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    // Deletes the skeleton now, or when the outermost runtime call running on it returns.
    static void Destroy(Skeleton* skeleton);

    bool Load(const char* skeletonJson, const char* atlas, char* error, size_t errorSize);
    void InitState();
    void SetRegistered(bool registered);
    // Every registered skeleton in registry order; ignored when called from inside another UpdateAll.
    static void UpdateAll(float dt);
    // Ignored while this skeleton is inside a runtime call (from one of its own event handlers).
    void Update(float dt);

    // Pushes a new Lua object of class "spine.skeleton" and links the skeleton to it.
    int PushToLua(lua_State* L);

    bool SetAnimation(int32_t track, const char* name, bool loop, float startTime, float mixDuration, float timeScale);
    bool AddAnimation(int32_t track, const char* name, bool loop, float delay);
    void SetMix(const char* from, const char* to, float duration);
    void ClearTracks();
    void ClearTrack(int32_t track);
    // The current entry of a track, null for an empty track or an index out of range.
    spTrackEntry* CurrentEntry(int32_t track) const;

    bool SetSkin(const char* name);
    bool ClearSkin(const char* name);
    bool SetAttachment(const char* slotName, const char* attachmentName);

    uint32_t GetSlotColor(const char* name) const;
    bool SetSlotColor(const char* slotName, uint32_t colour);
    bool SetSlotDarkColor(const char* slotName, uint32_t colour);
    bool SetMeshColor(const char* slotName, const char* attachmentName, uint32_t colour);
    bool SetSlotBlend(const char* slotName, int32_t mode);
    bool SetBoneScale(const char* boneName, float sx, float sy);
    bool SetBoneRotation(const char* boneName, float degrees);
    float GetBoneRotation(const char* boneName) const;

    kelo::Point GetBonePosition(const char* name) const;
    kelo::Rect GetBounds() const;
    bool HitTest(float x, float y) const;

    void SetSlotZ(int32_t index, int32_t z);
    void SetSlotH(int32_t index, float h);
    void SetClipRect(int32_t index, const kelo::Rect& rect);
    void SetClipColor(int32_t index, uint32_t colour);
    void SetUpdateWhenRender(bool on);

    void OnAnimationEvent(spEventType type, spTrackEntry* entry, spEvent* event);

    // Slot children (child skeletons and particle emitters placed on slots); see skeleton_slot_children.cpp.
    int32_t SetChild(const char* slotName, kelo::LuaStackRef description);
    int32_t FindChild(const char* slotName, const char* key);
    int32_t DelChild(const char* slotName, const char* key);

    // Draws into the textured batch (skeleton_drawing.cpp).
    void Draw(const kelo::RenderState& parentState, const kelo::RenderState& ownState, kelo::IRenderer* renderer);

    // Observers and the state the drawing and the bindings read.
    spSkeleton* RuntimeSkeleton() const { return skeleton_; }
    spAnimationState* State() const { return state_; }
    spSkeletonClipping* Clipper() const { return clipper_; }
    bool Busy() const { return busy_ > 0; }
    bool Doomed() const { return doomed_; }
    int32_t SlotZ(int32_t index) const { return slotZ_[static_cast<size_t>(index)]; }
    float SlotH(int32_t index) const { return slotH_[static_cast<size_t>(index)]; }
    const kelo::Rect& ClipRect(int i) const { return clipRect_[i]; }
    uint32_t ClipColour(int i) const { return clipColour_[i]; }
    bool UpdateWhenRender() const { return updateWhenRender_ != 0; }
    int32_t DrawCounter() const { return drawCounter_; }
    // Null until the skeleton is loaded.
    spine::SlotChildren* Children() { return children_.get(); }

    float timeScale = 1.0f;
    // Main thread of the state holding the skeleton's box (null when it has none); the box keeps the skeleton's
    // table, which event calls look up through the box's record.
    lua_State* luaState = nullptr;
    std::string eventMethod;

    // Holds the skeleton while a script method runs: a Destroy meanwhile (a finaliser of a collection step, an
    // argument's metamethod) waits for the last Drop, which then deletes it (false: do not touch it any more).
    void Hold() { ++held_; }
    bool Drop();
    void Drop(lua_State*) { Drop(); }  // as a held method ends it

private:
    // Runs a runtime call that may deliver events; false when the skeleton went during it (do not touch it then).
    template <class F>
    bool Guarded(F&& f);
    // Whether an event of the track reaches Lua. An event method that sets an animation on START queues another
    // START in the same call, without end: a track starts at most kMaxTrackStarts animations in one outermost
    // call, and past that none of its events is delivered until the call returns (reported once).
    bool TakeTrackEvent(int32_t track, spEventType type);

    // Slot-child hooks of update, draw and destruction (skeleton_slot_children.cpp).
    void UpdateSlotChildren(float dt);
    void DrawSlotChildren(int32_t slotIndex, const kelo::RenderState& parentState, const kelo::RenderState& slotState,
                          const float* boneMatrix, kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ);
    void DeleteSlotChildren();

    spSlot* FindSlot(const char* name) const;
    void DrawSlots(const kelo::RenderState& parentState, const kelo::RenderState& ownState, kelo::IRenderer* renderer,
                   const SkeletonBatch::ClipRecord* records, int recordCount);

    kelo::Rect clipRect_[2];
    uint32_t clipColour_[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint8_t updateWhenRender_ = 0;
    int32_t drawCounter_ = 0;
    spSkeletonClipping* clipper_ = nullptr;
    spSkeleton* skeleton_ = nullptr;
    spAnimationState* state_ = nullptr;
    std::unique_ptr<spine::SlotChildren> children_;
    std::vector<int32_t> slotZ_;
    std::vector<float> slotH_;
    int32_t busy_ = 0;
    int32_t held_ = 0;
    // Outermost calls so far, and per track the animations started in the one under way.
    struct TrackStarts {
        uint32_t call = 0;
        int32_t count = 0;
    };
    uint32_t call_ = 0;
    std::vector<TrackStarts> trackStarts_;
    bool loopReported_ = false;
    bool doomed_ = false;
    bool registered_ = false;
};

// Event type names by runtime event type.
extern const char* const kAnimationEventNames[6];

}  // namespace spine
