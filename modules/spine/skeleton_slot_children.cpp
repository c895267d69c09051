// Slot children: child skeletons and particle emitters kept in per-slot lists under string keys, updated by their
// skeleton's update and drawn after their slot.
#include <cmath>
#include <cstring>
#include <string>

#include "modules/spine/particle/emitter.h"
#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_emitter.h"
#include "lua/lua_args.h"
#include "lua/lua_protected.h"

namespace spine {

namespace {

// Pre-advance of a child emitter: steps of 1/60 s, at most ten minutes' worth.
constexpr float kPreAdvanceStep = 0.016666668f;
constexpr int64_t kMaxPreAdvanceSteps = 60 * 600;

// The description table's keys, read with ordinary indexed reads (metamethods apply); nil gives the default.
struct ChildDescription {
    bool hasKey = false;
    std::string key;
    bool hasSkeleton = false, hasAtlas = false, hasParticle = false, hasSkin = false, hasAni = false;
    std::string skeleton, atlas, particle, skin, ani, attachmentSlot, attachment;
    bool hasAttachmentSlot = false, hasAttachment = false;
    int32_t track = 0;
    bool loop = false;
    bool noremove = false;
    float t = 0.0f;
    float x = 0.0f, y = 0.0f;
    int32_t positionType = 0;
    float scale = 1.0f;
    float rotation = 0.0f;
    float dt = 0.0f;
    int32_t zOrder = 0;
};

bool ReadString(lua_State* L, int table, const char* name, std::string& out) {
    lua_getfield(L, table, name);
    size_t length = 0;
    const char* s = lua_isnil(L, -1) ? nullptr : kelo::getString(L, -1, &length);
    if (s) out.assign(s, length);
    lua_pop(L, 1);
    return s != nullptr;
}

template <class T, class Read>
void ReadValue(lua_State* L, int table, const char* name, T& out, Read read) {
    lua_getfield(L, table, name);
    if (!lua_isnil(L, -1)) out = static_cast<T>(read(L, -1));
    lua_pop(L, 1);
}

// Fills d in place: a metamethod that raises half-way leaves what was read in d, which the caller's frame owns.
void ReadDescription(lua_State* L, int table, ChildDescription& d) {
    d.hasKey = ReadString(L, table, "key", d.key);
    d.hasSkeleton = ReadString(L, table, "skeleton", d.skeleton);
    d.hasAtlas = ReadString(L, table, "atlas", d.atlas);
    d.hasParticle = ReadString(L, table, "particle", d.particle);
    d.hasSkin = ReadString(L, table, "skin", d.skin);
    d.hasAni = ReadString(L, table, "ani", d.ani);
    ReadValue(L, table, "track", d.track, kelo::getInt);
    ReadValue(L, table, "loop", d.loop, kelo::getBool);
    ReadValue(L, table, "noremove", d.noremove, kelo::getBool);
    ReadValue(L, table, "t", d.t, kelo::getFloat);
    ReadValue(L, table, "x", d.x, kelo::getFloat);
    ReadValue(L, table, "y", d.y, kelo::getFloat);
    ReadValue(L, table, "positionType", d.positionType, kelo::getInt);
    ReadValue(L, table, "scale", d.scale, kelo::getFloat);
    ReadValue(L, table, "rotation", d.rotation, kelo::getFloat);
    ReadValue(L, table, "dt", d.dt, kelo::getFloat);
    ReadValue(L, table, "zOrder", d.zOrder, kelo::getInt);
    d.hasAttachmentSlot = ReadString(L, table, "attachmentSlot", d.attachmentSlot);
    d.hasAttachment = ReadString(L, table, "attachment", d.attachment);
}

// Under RunProtected: the description (argument 2) into the ChildDescription of argument 1.
int readDescriptionBody(lua_State* L) {
    ReadDescription(L, 2, *static_cast<ChildDescription*>(lua_touserdata(L, 1)));
    return 0;
}

}  // namespace

int32_t Skeleton::SetChild(const char* slotName, kelo::LuaStackRef description) {
    lua_State* L = description.L;
    if (!children_ || !L || !lua_istable(L, description.index) || !lua_checkstack(L, 4)) return 0;
    int32_t result = 0;
    bool failed = false;
    for (int32_t k = 0; k < children_->SlotCount(); ++k) {
        if (!children_->SlotMatches(k, slotName)) continue;
        ChildDescription d;
        lua_pushvalue(L, description.index);
        if (kelo::RunProtected(L, readDescriptionBody, &d, 1, 0) != LUA_OK) {
            failed = true;  // the error value stays on the top
            break;
        }
        if (!d.hasKey && !slotName) {
            children_->Delete(k, nullptr, 0);
            result = k + 1;
            continue;
        }
        const std::string key = d.hasKey ? d.key : std::string(slotName);
        if (children_->Position(k, key.data(), key.size())) return k + 1;

        if (d.hasSkeleton && d.hasAtlas) {
            char error[1024] = "";
            auto* child = new Skeleton;
            if (child->Load(d.skeleton.c_str(), d.atlas.c_str(), error, sizeof error)) {
                spSkeleton* runtime = child->RuntimeSkeleton();
                if (d.hasSkin) {
                    runtime->skin = nullptr;
                    spSkeleton_setSkinByName(runtime, d.skin.c_str());
                }
                if (d.hasAni) child->SetAnimation(d.track, d.ani.c_str(), d.loop, d.t, 0.0f, 0.0f);
                if (d.hasAttachmentSlot && d.hasAttachment) {
                    spSkeleton_setAttachment(runtime, d.attachmentSlot.c_str(), d.attachment.c_str());
                }
                auto* node = new SkeletonEmitter(child);
                children_->Add(k, key, node);
                node->autoRemove = !(d.loop || d.noremove);
                node->setScaleXY(d.scale, d.scale);
                node->setRotation(d.rotation);
                node->setPosition(d.x, d.y);
                child->Update(0.0f);
                node->setZOrder(d.zOrder);
                result = k + 1;
            } else {
                Skeleton::Destroy(child);
            }
        }
        if (d.hasParticle) {
            if (Emitter* emitter = Emitter::Create(d.particle.c_str(), false)) {
                children_->Add(k, key, emitter);
                emitter->autoRemove = !d.loop;
                emitter->setScale(d.scale);
                emitter->setRotation(d.rotation);
                emitter->setPosition(d.x, d.y);
                emitter->setPositionType(d.positionType);
                emitter->setZOrder(d.zOrder);
                const float steps = std::floor(d.dt * 60.0f);
                const int64_t n = steps >= static_cast<float>(kMaxPreAdvanceSteps) ? kMaxPreAdvanceSteps
                                  : steps >= 1.0f                                  ? static_cast<int64_t>(steps)
                                                                                   : 0;
                for (int64_t i = 0; i < n; ++i) {
                    if (!emitter->update(kPreAdvanceStep)) break;  // finished (gone when auto-removing)
                }
                result = k + 1;
            }
        }
    }
    // A metamethod's error is the method's, raised once the strings of this frame that held its values are gone.
    if (failed) lua_error(L);
    return result;
}

int32_t Skeleton::FindChild(const char* slotName, const char* key) {
    return children_ ? children_->Find(slotName, key, key ? std::strlen(key) : 0) : 0;
}

int32_t Skeleton::DelChild(const char* slotName, const char* key) {
    return children_ ? children_->DeleteMatching(slotName, key, key ? std::strlen(key) : 0) : 0;
}

void Skeleton::UpdateSlotChildren(float dt) {
    if (children_) children_->Update(dt);
}

void Skeleton::DrawSlotChildren(int32_t slotIndex, const kelo::RenderState& parentState,
                                const kelo::RenderState& slotState, const float* boneMatrix, kelo::IRenderer* renderer,
                                int32_t zBase, int32_t slotZ) {
    if (!children_) return;
    const std::vector<spine::SlotChildren::Entry>& list = children_->List(slotIndex);
    for (size_t i = 0; i < list.size(); ++i) {
        BaseEmitter* child = list[i].node;
        if (child->dirty) {
            child->ComputeTransform();
            child->dirty = 0;
        }
        kelo::RenderState local = child->localState;
        kelo::MultiplyMatrix3(local.matrix, child->localState.matrix, boneMatrix);
        std::memcpy(child->skeletonMatrix, local.matrix, sizeof(child->skeletonMatrix));
        kelo::RenderState out;
        kelo::ConcatRenderState(&slotState, local, out);
        out.id = kelo::NextRenderStateId();
        child->render(parentState, slotState, out, renderer, zBase, slotZ);
    }
}

void Skeleton::DeleteSlotChildren() { children_.reset(); }

}  // namespace spine
