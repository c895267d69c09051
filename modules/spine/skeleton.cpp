#include "modules/spine/skeleton.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/log_problem.h"
#include "modules/spine/skeleton_data_cache.h"
#include "modules/spine/skeleton_registry.h"
#include "lua/lua_call.h"
#include "lua/lua_object.h"
#include "lua/lua_tracked_box.h"
#include "lua/script_log.h"

namespace spine {

const char* const kAnimationEventNames[6] = {"START", "INTERRUPT", "END", "COMPLETE", "DISPOSE", "EVENT"};

namespace {

bool g_updatingAll = false;

void AnimationListener(spAnimationState* state, spEventType type, spTrackEntry* entry, spEvent* event) {
    if (auto* skeleton = static_cast<Skeleton*>(state->rendererObject)) skeleton->OnAnimationEvent(type, entry, event);
}

void SetColour(spColor& c, uint32_t colour) {
    c.r = static_cast<float>((colour >> 16) & 255) / 255.0f;
    c.g = static_cast<float>((colour >> 8) & 255) / 255.0f;
    c.b = static_cast<float>(colour & 255) / 255.0f;
    c.a = static_cast<float>(colour >> 24) / 255.0f;
}

uint32_t ColourByte(float f) {
    const float v = f * 255.0f;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<uint32_t>(v);
}

// Bounds and hit tests share one scratch buffer that grows to the largest attachment met.
std::vector<float>& Scratch() {
    static std::vector<float>* scratch = new std::vector<float>(1000);
    return *scratch;
}

// World vertices of a region or mesh attachment into the scratch buffer (x, y pairs); the float count, 0 for
// any other attachment or a mesh without vertices.
int WorldVertices(spSlot* slot) {
    spAttachment* a = slot->attachment;
    if (!a || !spSlot_isPosed(slot)) return 0;  // bones its skin does not bring: not drawn
    std::vector<float>& out = Scratch();
    if (a->type == SP_ATTACHMENT_REGION) {
        spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(a), slot, out.data(), 0, 2);
        return 8;
    }
    if (a->type == SP_ATTACHMENT_MESH || a->type == SP_ATTACHMENT_LINKED_MESH) {
        auto* v = reinterpret_cast<spVertexAttachment*>(a);
        const int n = v->worldVerticesLength;
        if (n <= 0) return 0;
        if (out.size() < static_cast<size_t>(n)) out.resize(static_cast<size_t>(n));
        spVertexAttachment_computeWorldVertices(v, slot, 0, n, out.data(), 0, 2);
        return n;
    }
    return 0;
}

bool ValidTrack(int32_t track) { return track >= 0 && track <= Skeleton::kMaxTrack; }

}  // namespace

Skeleton::Skeleton() : slotZ_(1, 0), slotH_(1, 0.0f) {}

Skeleton::~Skeleton() {
    auto& registry = SkeletonRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    DeleteSlotChildren();
    // A skeleton whose load failed has no state, clipper or runtime skeleton. The cache reference goes last:
    // everything above reads the shared data.
    spSkeletonData* data = skeleton_ ? skeleton_->data : nullptr;
    if (state_) {
        state_->listener = nullptr;
        state_->rendererObject = nullptr;
        spAnimationStateData* mixes = state_->data;
        spAnimationState_dispose(state_);
        spAnimationStateData_dispose(mixes);
    }
    spSkeletonClipping_dispose(clipper_);
    spSkeleton_dispose(skeleton_);
    if (data) SkeletonDataCache::Release(data);
    if (luaState) {
        // A box kept anywhere goes dead, and the table the skeleton was made with loses its `this`.
        if (kelo::pushTrackedValue(luaState, this, kSkeletonTableValue) == LUA_TTABLE) kelo::clearThis(luaState, -1);
        lua_pop(luaState, 1);
        kelo::killTrackedThis(luaState, this);
    }
}

void Skeleton::Destroy(Skeleton* skeleton) {
    if (!skeleton || skeleton->doomed_) return;
    if (skeleton->busy_ > 0 || skeleton->held_ > 0) {
        skeleton->doomed_ = true;
        auto& registry = SkeletonRegistry();
        registry.erase(std::remove(registry.begin(), registry.end(), skeleton), registry.end());
        return;
    }
    delete skeleton;
}

template <class F>
bool Skeleton::Guarded(F&& f) {
    if (busy_ == 0) ++call_;  // an outermost call: the tracks' counts of started animations begin again
    ++busy_;
    f();
    if (--busy_ == 0 && held_ == 0 && doomed_) {
        delete this;
        return false;
    }
    return !doomed_;
}

bool Skeleton::Drop() {
    if (--held_ == 0 && busy_ == 0 && doomed_) {
        delete this;
        return false;
    }
    return !doomed_;
}

bool Skeleton::Load(const char* skeletonJson, const char* atlas, char* error, size_t errorSize) {
    spSkeletonData* data = SkeletonDataCache::Acquire(skeletonJson, atlas, error, errorSize);
    if (!data) return false;
    skeleton_ = spSkeleton_create(data);
    skeleton_->scaleY = -1.0f;
    InitState();
    return true;
}

void Skeleton::InitState() {
    clipper_ = spSkeletonClipping_create();
    state_ = spAnimationState_create(spAnimationStateData_create(skeleton_->data));
    state_->rendererObject = this;
    state_->listener = AnimationListener;
    const size_t n = static_cast<size_t>(skeleton_->slotsCount);
    slotZ_.assign(n + 1, 0);
    slotH_.assign(n + 1, 0.0f);
    children_ = std::make_unique<spine::SlotChildren>(skeleton_, static_cast<int32_t>(n));
}

void Skeleton::SetRegistered(bool on) {
    auto& registry = SkeletonRegistry();
    if (on) {
        if (!doomed_) registry.push_back(this);
        return;
    }
    auto it = std::find(registry.begin(), registry.end(), this);
    if (it != registry.end()) registry.erase(it);
}

void Skeleton::UpdateAll(float dt) {
    if (g_updatingAll) return;
    g_updatingAll = true;
    auto& registry = SkeletonRegistry();
    for (size_t i = 0; i < registry.size(); ++i) registry[i]->Update(dt);
    g_updatingAll = false;
}

void Skeleton::Update(float dt) {
    if (busy_ > 0 || doomed_ || !skeleton_) return;
    if (updateWhenRender_) {
        if (--drawCounter_ < 0) return;
    }
    const float d = dt * timeScale;
    const bool alive = Guarded([&] {
        spAnimationState_update(state_, d);
        spAnimationState_apply(state_, skeleton_);
        spSkeleton_update(skeleton_, d);
        spSkeleton_updateWorldTransform(skeleton_, SP_PHYSICS_UPDATE);
        UpdateSlotChildren(d);
    });
    (void)alive;
}

bool Skeleton::SetAnimation(int32_t track, const char* name, bool loop, float startTime, float mixDuration,
                            float timeScaleOfEntry) {
    if (!skeleton_ || doomed_ || !ValidTrack(track) || !name || !*name) return false;
    spAnimation* animation = spSkeletonData_findAnimation(skeleton_->data, name);
    if (!animation) return false;
    spTrackEntry* entry = nullptr;
    // The entry is adjusted only while the skeleton lives; an entry replaced by a handler is left alone.
    const bool alive = Guarded([&] { entry = spAnimationState_setAnimation(state_, track, animation, loop); });
    if (!alive) return entry != nullptr;
    if (!entry || CurrentEntry(track) != entry) return entry != nullptr;
    if (mixDuration > 0)
        entry->mixDuration = mixDuration;
    else if (mixDuration < 0)
        entry->mixDuration = 0;
    if (timeScaleOfEntry > 0) entry->timeScale = timeScaleOfEntry;
    if (startTime < 0) startTime = entry->animationEnd + startTime;
    if (startTime > 0) {
        entry->trackTime = startTime;
        entry->nextAnimationLast = startTime;
        entry->nextTrackLast = startTime;
    }
    return true;
}

bool Skeleton::AddAnimation(int32_t track, const char* name, bool loop, float delay) {
    if (!skeleton_ || doomed_ || !ValidTrack(track)) return false;
    spAnimation* animation = spSkeletonData_findAnimation(skeleton_->data, name);
    if (!animation) return false;
    spTrackEntry* entry = nullptr;
    Guarded([&] { entry = spAnimationState_addAnimation(state_, track, animation, loop, delay); });
    return entry != nullptr;
}

void Skeleton::SetMix(const char* from, const char* to, float duration) {
    if (!state_) return;
    spAnimationStateData* mixes = state_->data;
    if (!from && !to) {
        mixes->defaultMix = duration;
    } else if (from) {
        spAnimationStateData_setMixByName(mixes, from, to, duration);
    } else {
        spAnimation* target = spSkeletonData_findAnimation(skeleton_->data, to);
        if (!target) return;
        for (int i = 0; i < skeleton_->data->animationsCount; ++i) {
            spAnimation* a = skeleton_->data->animations[i];
            if (std::strcmp(a->name, to) != 0) spAnimationStateData_setMix(mixes, a, target, duration);
        }
    }
}

void Skeleton::ClearTracks() {
    if (!state_ || doomed_) return;
    Guarded([&] { spAnimationState_clearTracks(state_); });
}

void Skeleton::ClearTrack(int32_t track) {
    if (!state_ || doomed_ || !ValidTrack(track)) return;
    Guarded([&] { spAnimationState_clearTrack(state_, track); });
}

spTrackEntry* Skeleton::CurrentEntry(int32_t track) const {
    if (!state_ || track < 0 || track >= state_->tracksCount) return nullptr;
    return state_->tracks[track];
}

bool Skeleton::SetSkin(const char* name) {
    if (!skeleton_) return false;
    if (!name && skeleton_->skin) {
        for (int i = 0; i < skeleton_->slotsCount; ++i) {
            spSlot* slot = skeleton_->slots[i];
            const char* setup = slot->data->attachmentName;
            if (setup && spSkin_getAttachment(skeleton_->skin, i, setup)) spSlot_setAttachment(slot, nullptr);
        }
    }
    // The skin goes first, whatever the name: an unknown one leaves the skeleton without a skin (its attachments
    // stay where they are).
    skeleton_->skin = nullptr;
    return spSkeleton_setSkinByName(skeleton_, name) != 0;
}

bool Skeleton::ClearSkin(const char* name) {
    if (!skeleton_) return false;
    spSkin* skin = spSkeletonData_findSkin(skeleton_->data, name);
    if (!skin) return false;
    for (int i = 0; i < skeleton_->slotsCount; ++i) {
        spSlot* slot = skeleton_->slots[i];
        const char* setup = slot->data->attachmentName;
        if (setup && spSkin_getAttachment(skin, i, setup)) spSlot_setAttachment(slot, nullptr);
    }
    return true;
}

bool Skeleton::SetAttachment(const char* slotName, const char* attachmentName) {
    if (!skeleton_) return false;
    if (slotName) return spSkeleton_setAttachment(skeleton_, slotName, attachmentName) != 0;
    if (!attachmentName) return false;
    for (int i = 0; i < skeleton_->slotsCount; ++i) {
        if (spAttachment* a = spSkeleton_getAttachmentForSlotIndex(skeleton_, i, attachmentName)) {
            spSlot_setAttachment(skeleton_->slots[i], a);
            return true;
        }
    }
    return false;
}

spSlot* Skeleton::FindSlot(const char* name) const {
    return skeleton_ && name ? spSkeleton_findSlot(skeleton_, name) : nullptr;
}

uint32_t Skeleton::GetSlotColor(const char* name) const {
    if (!skeleton_ || !name) return 0;
    for (int i = 0; i < skeleton_->slotsCount; ++i) {
        spSlot* slot = skeleton_->slots[i];
        if (std::strcmp(slot->data->name, name) == 0 ||
            (slot->attachment && std::strcmp(slot->attachment->name, name) == 0)) {
            const spColor& c = slot->color;
            return ColourByte(c.a) << 24 | ColourByte(c.r) << 16 | ColourByte(c.g) << 8 | ColourByte(c.b);
        }
    }
    return 0;
}

bool Skeleton::SetSlotColor(const char* slotName, uint32_t colour) {
    if (!skeleton_) return false;
    if (!slotName) {
        SetColour(skeleton_->color, colour);
        return true;
    }
    spSlot* slot = FindSlot(slotName);
    if (!slot) return false;
    SetColour(slot->color, colour);
    return true;
}

bool Skeleton::SetSlotDarkColor(const char* slotName, uint32_t colour) {
    spSlot* slot = FindSlot(slotName);
    if (!slot || !slot->darkColor) return false;
    SetColour(*slot->darkColor, colour);
    return true;
}

bool Skeleton::SetMeshColor(const char* slotName, const char* attachmentName, uint32_t colour) {
    if (!skeleton_ || !slotName || !attachmentName) return false;
    spAttachment* a = spSkeleton_getAttachmentForSlotName(skeleton_, slotName, attachmentName);
    if (!a) return false;
    if (a->type == SP_ATTACHMENT_MESH || a->type == SP_ATTACHMENT_LINKED_MESH)
        SetColour(reinterpret_cast<spMeshAttachment*>(a)->color, colour);
    return true;
}

bool Skeleton::SetSlotBlend(const char* slotName, int32_t mode) {
    spSlot* slot = FindSlot(slotName);
    if (!slot) return false;
    slot->data->blendMode = mode;  // shared data: every skeleton of the same files changes
    return true;
}

bool Skeleton::SetBoneScale(const char* boneName, float sx, float sy) {
    if (!skeleton_) return false;
    spBone* bone = boneName ? spSkeleton_findBone(skeleton_, boneName) : skeleton_->root;
    if (!bone) return false;
    bone->scaleX = sx;
    bone->scaleY = sy;
    return true;
}

bool Skeleton::SetBoneRotation(const char* boneName, float degrees) {
    spBone* bone = skeleton_ && boneName ? spSkeleton_findBone(skeleton_, boneName) : nullptr;
    if (!bone) return false;
    bone->rotation = degrees;
    return true;
}

float Skeleton::GetBoneRotation(const char* boneName) const {
    spBone* bone = skeleton_ && boneName ? spSkeleton_findBone(skeleton_, boneName) : nullptr;
    return bone ? bone->rotation : 0.0f;
}

kelo::Point Skeleton::GetBonePosition(const char* name) const {
    kelo::Point p;
    if (!skeleton_ || !name) return p;
    bool found = false;
    for (int i = 0; i < skeleton_->slotsCount; ++i) {
        spSlot* slot = skeleton_->slots[i];
        if (slot->attachment && std::strcmp(slot->attachment->name, name) == 0) {
            if (slot->attachment->type == SP_ATTACHMENT_POINT) {
                auto* point = reinterpret_cast<spPointAttachment*>(slot->attachment);
                spBone_localToWorld(slot->bone, point->x, point->y, &p.x, &p.y);
                found = true;
            }
        } else if (std::strcmp(slot->bone->data->name, name) == 0 || std::strcmp(slot->data->name, name) == 0) {
            spBone_localToWorld(slot->bone, 0, 0, &p.x, &p.y);
            found = true;
        }
    }
    // Exports name a slot's attachment after its bone, which hides the bone from the slots; and a bone may have no
    // slot at all. Such a name is still the bone's.
    if (!found) {
        if (spBone* bone = spSkeleton_findBone(skeleton_, name)) spBone_localToWorld(bone, 0, 0, &p.x, &p.y);
    }
    return p;
}

kelo::Rect Skeleton::GetBounds() const {
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    for (int i = 0; skeleton_ && i < skeleton_->slotsCount; ++i) {
        const int n = WorldVertices(skeleton_->slots[i]);
        const float* v = Scratch().data();
        for (int k = 0; k + 1 < n; k += 2) {
            minX = std::min(minX, v[k]);
            maxX = std::max(maxX, v[k]);
            minY = std::min(minY, v[k + 1]);
            maxY = std::max(maxY, v[k + 1]);
        }
    }
    if (minX > maxX) return kelo::Rect{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    return kelo::Rect{minX, minY, maxX - minX, maxY - minY};
}

bool Skeleton::HitTest(float px, float py) const {
    for (int i = 0; skeleton_ && i < skeleton_->slotsCount; ++i) {
        const int n = WorldVertices(skeleton_->slots[i]);
        if (n < 2) continue;
        const float* v = Scratch().data();
        float minX = v[0], maxX = v[0], minY = v[1], maxY = v[1];
        for (int k = 2; k + 1 < n; k += 2) {
            minX = std::min(minX, v[k]);
            maxX = std::max(maxX, v[k]);
            minY = std::min(minY, v[k + 1]);
            maxY = std::max(maxY, v[k + 1]);
        }
        if (minX <= px && px < maxX && minY <= py && py < maxY) return true;
    }
    return false;
}

void Skeleton::SetSlotZ(int32_t index, int32_t z) {
    if (index >= 0 && static_cast<size_t>(index) < slotZ_.size()) slotZ_[static_cast<size_t>(index)] = z;
}

void Skeleton::SetSlotH(int32_t index, float h) {
    if (index >= 0 && static_cast<size_t>(index) < slotH_.size()) slotH_[static_cast<size_t>(index)] = h;
}

void Skeleton::SetClipRect(int32_t index, const kelo::Rect& rect) {
    if (index == 0 || index == 1) clipRect_[index] = rect;
}

void Skeleton::SetClipColor(int32_t index, uint32_t colour) {
    if (index == 0 || index == 1) clipColour_[index] = colour;
}

void Skeleton::SetUpdateWhenRender(bool on) {
    updateWhenRender_ = on ? 1 : 0;
    drawCounter_ = 0;
}

namespace {

// One event call: self[method](self, track, animation, type, event name, loop, event string).
struct EventCall {
    const void* skeleton;
    const char* method;
    int32_t track;
    const char* animation;
    const char* type;
    const char* eventName;
    int32_t loop;
    const char* eventString;
};

void pushNameOrNil(lua_State* L, const char* name) {
    if (name)
        lua_pushstring(L, name);
    else
        lua_pushnil(L);
}

// Runs inside lua_pcall: the method is looked up with an ordinary read, so a class table that raises for a method
// not (yet) defined fails here, is reported like an error of the method, and never crosses the runtime's frames
// (or Guarded, which would leave the skeleton busy for good).
int eventCallBody(lua_State* L) {
    const auto* call = static_cast<const EventCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (kelo::pushTrackedValue(L, call->skeleton, kSkeletonTableValue) != LUA_TTABLE) return 0;
    // The name as a Lua string of its own: a raising or re-entrant lookup may change the skeleton's.
    lua_pushstring(L, call->method);
    lua_pushvalue(L, 2);
    if (lua_gettable(L, 1) != LUA_TFUNCTION) {
        // A misspelt name would otherwise switch the events off without a word.
        kelo::LogProblemOnce(
            "skeleton: enableEvent(\"%s\"): the skeleton's table has no method of that name, so its events are not "
            "delivered",
            lua_tostring(L, 2));
        return 0;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, call->track);
    pushNameOrNil(L, call->animation);
    lua_pushstring(L, call->type);
    pushNameOrNil(L, call->eventName);
    lua_pushinteger(L, call->loop);
    pushNameOrNil(L, call->eventString);
    lua_call(L, 7, 1);
    return 0;
}

}  // namespace

bool Skeleton::TakeTrackEvent(int32_t track, spEventType type) {
    if (static_cast<size_t>(track) >= trackStarts_.size()) trackStarts_.resize(static_cast<size_t>(track) + 1);
    TrackStarts& starts = trackStarts_[static_cast<size_t>(track)];
    if (starts.call != call_) starts = TrackStarts{call_, 0};
    if (starts.count > kMaxTrackStarts) return false;
    if (type != SP_ANIMATION_START || ++starts.count <= kMaxTrackStarts) return true;
    if (!loopReported_) {
        loopReported_ = true;
        char line[256];
        std::snprintf(line, sizeof(line),
                      "skeleton: track %d started more than %d animations in one call (event method '%.40s'); its "
                      "events are not delivered until the call returns",
                      static_cast<int>(track), kMaxTrackStarts, eventMethod.c_str());
        kelo::ScriptLog(line);
    }
    return false;
}

void Skeleton::OnAnimationEvent(spEventType type, spTrackEntry* entry, spEvent* event) {
    if (doomed_ || type < 0 || type > 5 || !((0x29 >> type) & 1) || !entry) return;
    if (entry->trackIndex < 0 || entry->trackIndex >= state_->tracksCount || state_->tracks[entry->trackIndex] != entry)
        return;
    if (eventMethod.empty() || !luaState) return;
    if (!TakeTrackEvent(entry->trackIndex, type)) return;
    lua_State* L = luaState;
    if (!lua_checkstack(L, 12)) return;
    const bool keyed = type == SP_ANIMATION_EVENT && event;
    // The name is read once, by the lookup, before any script runs (which may change it with enableEvent).
    const EventCall call{this,
                         eventMethod.c_str(),
                         entry->trackIndex,
                         entry->animation ? entry->animation->name : nullptr,
                         kAnimationEventNames[type],
                         keyed && event->data ? event->data->name : nullptr,
                         entry->loop ? 1 : 0,
                         keyed ? event->stringValue : nullptr};
    const int top = lua_gettop(L);
    {
        kelo::LuaTraceback handler(L);
        lua_pushcfunction(L, eventCallBody);
        lua_pushlightuserdata(L, const_cast<EventCall*>(&call));
        if (lua_pcall(L, 1, 0, handler.index()) != LUA_OK) lua_pop(L, 1);  // the handler's value
    }
    lua_settop(L, top);
}

}  // namespace spine
