// The "spine.skeleton" method table. Each object is a table whose `this` box owns the skeleton: the skeleton goes
// when the box is collected, and release (or the skeleton's end by another road) zeroes the box wherever it is kept.
#include "modules/spine/skeleton_lua.h"

#include <cstring>

#include "engine/log_problem.h"
#include "modules/spine/skeleton.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_held_method.h"
#include "lua/lua_tracked_box.h"

namespace spine {

namespace {

constexpr const char* kClassName = "spine.skeleton";
void CollectSkeleton(lua_State*, Skeleton* skeleton, int) { Skeleton::Destroy(skeleton); }

// Detaches the skeleton from Lua: its box is zeroed wherever it is kept (and can no longer finalise), and its table
// and the object at the index lose `this`.
void DetachObject(lua_State* L, int index, Skeleton* s) {
    index = lua_absindex(L, index);
    if (kelo::pushTrackedValue(L, s, kSkeletonTableValue) == LUA_TTABLE) kelo::clearThis(L, -1);
    lua_pop(L, 1);
    kelo::clearThis(L, index);
    kelo::killTrackedThis(L, s);
}

const char* Str(lua_State* L, int i) { return kelo::getString(L, i); }

// A name the skeleton does not have gives false or nothing; with the engine's diagnostics on, it is named once.
void NoteUnknown(const Skeleton& s, const char* method, const char* kind, const char* name, bool known) {
    if (!known && name && s.RuntimeSkeleton())
        kelo::LogNoteOnce("skeleton: %s: no %s \"%s\" in this skeleton", method, kind, name);
}
bool HasAnimation(const Skeleton& s, const char* name) {
    return !name || !s.RuntimeSkeleton() || spSkeletonData_findAnimation(s.RuntimeSkeleton()->data, name);
}
uint32_t Colour(lua_State* L, int i) { return static_cast<uint32_t>(kelo::getInt(L, i)); }

int update(lua_State* L, Skeleton& s) {
    s.Update(kelo::getFloat(L, 2));
    return 0;
}
int getBound(lua_State* L, Skeleton& s) {
    const kelo::Rect r = s.GetBounds();
    return kelo::pushFloat4(L, r.x, r.y, r.width, r.height);
}
int setAnimation(lua_State* L, Skeleton& s) {
    const char* name = Str(L, 3);
    const bool set = s.SetAnimation(kelo::getInt(L, 2), name, kelo::getBool(L, 4) != 0, kelo::getFloat(L, 5),
                                    kelo::getFloat(L, 6), kelo::getFloat(L, 7));
    if (!set) NoteUnknown(s, "setAnimation", "animation", name, HasAnimation(s, name));
    return kelo::pushBool(L, set);
}
int setSkin(lua_State* L, Skeleton& s) {
    const char* name = Str(L, 2);
    const bool set = s.SetSkin(name);
    if (!set && name && s.RuntimeSkeleton())
        NoteUnknown(s, "setSkin", "skin", name, spSkeletonData_findSkin(s.RuntimeSkeleton()->data, name) != nullptr);
    return kelo::pushBool(L, set);
}
int clearSkin(lua_State* L, Skeleton& s) { return kelo::pushBool(L, s.ClearSkin(Str(L, 2))); }
int setMeshColor(lua_State* L, Skeleton& s) {
    return kelo::pushBool(L, s.SetMeshColor(Str(L, 2), Str(L, 3), Colour(L, 4)));
}
int setSlotColor(lua_State* L, Skeleton& s) { return kelo::pushBool(L, s.SetSlotColor(Str(L, 2), Colour(L, 3))); }
int setSlotDarkColor(lua_State* L, Skeleton& s) {
    return kelo::pushBool(L, s.SetSlotDarkColor(Str(L, 2), Colour(L, 3)));
}
int setSlotBlend(lua_State* L, Skeleton& s) { return kelo::pushBool(L, s.SetSlotBlend(Str(L, 2), kelo::getInt(L, 3))); }
// Unsigned: an opaque colour reads back as the same positive number a script wrote.
int getSlotColor(lua_State* L, Skeleton& s) { return kelo::pushUInt(L, s.GetSlotColor(Str(L, 2))); }
int setSlotScale(lua_State* L, Skeleton& s) {
    return kelo::pushBool(L, s.SetBoneScale(Str(L, 2), kelo::getFloat(L, 3), kelo::getFloat(L, 4)));
}
int setAttachment(lua_State* L, Skeleton& s) { return kelo::pushBool(L, s.SetAttachment(Str(L, 2), Str(L, 3))); }
int delChild(lua_State* L, Skeleton& s) { return kelo::pushInt(L, s.DelChild(Str(L, 2), Str(L, 3))); }
int findChild(lua_State* L, Skeleton& s) { return kelo::pushInt(L, s.FindChild(Str(L, 2), Str(L, 3))); }
int setChild(lua_State* L, Skeleton& s) { return kelo::pushInt(L, s.SetChild(Str(L, 2), kelo::getStackRef(L, 3))); }
int addAnimation(lua_State* L, Skeleton& s) {
    const char* name = Str(L, 3);
    const bool added = s.AddAnimation(kelo::getInt(L, 2), name, kelo::getBool(L, 4) != 0, kelo::getFloat(L, 5));
    if (!added) NoteUnknown(s, "addAnimation", "animation", name, HasAnimation(s, name));
    return kelo::pushBool(L, added);
}
int setMix(lua_State* L, Skeleton& s) {
    const char* from = Str(L, 2);
    const char* to = Str(L, 3);
    s.SetMix(from, to, kelo::getFloat(L, 4));
    NoteUnknown(s, "setMix", "animation", from, HasAnimation(s, from));
    NoteUnknown(s, "setMix", "animation", to, HasAnimation(s, to));
    return 0;
}
int clearTracks(lua_State*, Skeleton& s) {
    s.ClearTracks();
    return 0;
}
int clearTrack(lua_State* L, Skeleton& s) {
    s.ClearTrack(kelo::getInt(L, 2));
    return 0;
}
int enableEvent(lua_State* L, Skeleton& s) {
    const char* name = Str(L, 2);
    s.eventMethod = name ? name : "";
    return 0;
}
int setTimeScale(lua_State* L, Skeleton& s) {
    s.timeScale = kelo::getFloat(L, 2);
    return 0;
}
int release(lua_State* L) {
    auto* s = kelo::Self<Skeleton>(L);
    if (!s) return luaL_error(L, "Release getThis failed.");
    DetachObject(L, 1, s);
    Skeleton::Destroy(s);
    return 0;
}
int getHitTest(lua_State* L, Skeleton& s) {
    return kelo::pushBool(L, s.HitTest(kelo::getFloat(L, 2), kelo::getFloat(L, 3)));
}
int setBoneRotation(lua_State* L, Skeleton& s) {
    return kelo::pushBool(L, s.SetBoneRotation(Str(L, 2), kelo::getFloat(L, 3)));
}
int getBoneRotation(lua_State* L, Skeleton& s) { return kelo::pushFloat(L, s.GetBoneRotation(Str(L, 2))); }
int getBonePosition(lua_State* L, Skeleton& s) {
    const kelo::Point p = s.GetBonePosition(Str(L, 2));
    return kelo::pushFloat2(L, p.x, p.y);
}
int getSlotName(lua_State* L, Skeleton& s) {
    const int32_t i = kelo::getInt(L, 2);
    spSkeleton* sk = s.RuntimeSkeleton();
    if (!sk || i < 1 || i > sk->slotsCount) return kelo::pushString(L, nullptr);
    return kelo::pushString(L, sk->slots[i - 1]->data->name);
}
int setSlotZ(lua_State* L, Skeleton& s) {
    s.SetSlotZ(kelo::getInt(L, 2), kelo::getInt(L, 3));
    return 0;
}
int setFlipX(lua_State* L, Skeleton& s) {
    if (spSkeleton* sk = s.RuntimeSkeleton()) sk->scaleX = kelo::getBool(L, 2) ? -1.0f : 1.0f;
    return 0;
}
int setSlotH(lua_State* L, Skeleton& s) {
    s.SetSlotH(kelo::getInt(L, 2), kelo::getFloat(L, 3));
    return 0;
}
int setClipRect(lua_State* L, Skeleton& s) {
    s.SetClipRect(kelo::getInt(L, 2), kelo::getRectF(L, 3));
    return 0;
}
int setClipColor(lua_State* L, Skeleton& s) {
    s.SetClipColor(kelo::getInt(L, 2), Colour(L, 3));
    return 0;
}
int getAnimationList(lua_State* L, Skeleton& s) {
    spSkeletonData* data = s.RuntimeSkeleton()->data;
    lua_createtable(L, data->animationsCount, 0);
    for (int i = 0; i < data->animationsCount; ++i) {
        lua_pushstring(L, data->animations[i]->name);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
int getEventList(lua_State* L, Skeleton& s) {
    const char* filter = luaL_optstring(L, 2, nullptr);
    lua_newtable(L);
    spSkeletonData* data = s.RuntimeSkeleton()->data;
    lua_Integer n = 0;
    for (int a = 0; a < data->animationsCount; ++a) {
        spAnimation* animation = data->animations[a];
        if (filter && std::strcmp(animation->name, filter) != 0) continue;
        for (int t = 0; t < animation->timelinesCount; ++t) {
            spTimeline* timeline = animation->timelines[t];
            if (timeline->type != SP_TIMELINE_EVENT) continue;
            for (int k = 0; k < timeline->frameCount; ++k) {
                spEvent* event = timeline->events[k];
                lua_createtable(L, 0, 3);
                kelo::pushString(L, event->stringValue);
                lua_setfield(L, -2, "stringValue");
                kelo::pushString(L, event->data->name);
                lua_setfield(L, -2, "name");
                lua_pushstring(L, animation->name);
                lua_setfield(L, -2, "animation");
                lua_rawseti(L, -2, n + k + 1);
            }
            n += timeline->frameCount;
        }
    }
    return 1;
}
int getAnimationTime(lua_State* L, Skeleton& s) {
    spTrackEntry* e = s.CurrentEntry(kelo::getInt(L, 2));
    if (!e) return kelo::pushFloat2(L, 0, 0);
    return kelo::pushFloat2(L, spTrackEntry_getAnimationTime(e), e->animationEnd);
}
int getAnimationLoop(lua_State* L, Skeleton& s) {
    spTrackEntry* e = s.CurrentEntry(kelo::getInt(L, 2));
    return kelo::pushInt(L, e && e->loop ? 1 : 0);
}
int setAnimationTimeScale(lua_State* L, Skeleton& s) {
    if (spTrackEntry* e = s.CurrentEntry(kelo::getInt(L, 2))) e->timeScale = kelo::getFloat(L, 3);
    return 0;
}
int setUpdateWhenRender(lua_State* L, Skeleton& s) {
    s.SetUpdateWhenRender(kelo::getBool(L, 2) != 0);
    return 0;
}
int getUpdateWhenRender(lua_State* L, Skeleton& s) { return kelo::pushBool(L, s.UpdateWhenRender()); }

// A release from a finaliser or a metamethod while a method runs takes effect when the method returns.
template <int (*Fn)(lua_State*, Skeleton&)>
int M(lua_State* L) {
    return kelo::HeldMethod<Skeleton, Fn>(L);
}

const luaL_Reg kMethods[] = {
    {"update", M<update>},
    {"getBound", M<getBound>},
    {"setAnimation", M<setAnimation>},
    {"setSkin", M<setSkin>},
    {"clearSkin", M<clearSkin>},
    {"setMeshColor", M<setMeshColor>},
    {"setSlotColor", M<setSlotColor>},
    {"setSlotDarkColor", M<setSlotDarkColor>},
    {"setSlotBlend", M<setSlotBlend>},
    {"getSlotColor", M<getSlotColor>},
    {"setSlotScale", M<setSlotScale>},
    {"setAttachment", M<setAttachment>},
    {"delChild", M<delChild>},
    {"findChild", M<findChild>},
    {"setChild", M<setChild>},
    {"addAnimation", M<addAnimation>},
    {"setMix", M<setMix>},
    {"clearTracks", M<clearTracks>},
    {"clearTrack", M<clearTrack>},
    {"enableEvent", M<enableEvent>},
    {"setTimeScale", M<setTimeScale>},
    {"release", release},
    {"getHitTest", M<getHitTest>},
    {"setBoneRotation", M<setBoneRotation>},
    {"getBoneRotation", M<getBoneRotation>},
    {"getBonePosition", M<getBonePosition>},
    {"getSlotName", M<getSlotName>},
    {"setSlotZ", M<setSlotZ>},
    {"setFlipX", M<setFlipX>},
    {"setSlotH", M<setSlotH>},
    {"setClipRect", M<setClipRect>},
    {"setClipColor", M<setClipColor>},
    {"getAnimationList", M<getAnimationList>},
    {"getEventList", M<getEventList>},
    {"getAnimationTime", M<getAnimationTime>},
    {"getAnimationLoop", M<getAnimationLoop>},
    {"setAnimationTimeScale", M<setAnimationTimeScale>},
    {"setUpdateWhenRender", M<setUpdateWhenRender>},
    {"getUpdateWhenRender", M<getUpdateWhenRender>},
    {nullptr, nullptr},
};

}  // namespace

void pushSkeletonMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kClassName)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, kMethods, 0);
    }
}

int Skeleton::PushToLua(lua_State* L) {
    lua_newtable(L);
    const int table = lua_gettop(L);
    pushSkeletonMetatable(L);
    lua_setmetatable(L, table);
    kelo::pushOwnedThis<Skeleton, CollectSkeleton>(L, this, kelo::OwnedGc::kOwn, "skeleton");
    lua_pushvalue(L, table);
    lua_setiuservalue(L, -2, kSkeletonTableValue);
    lua_setfield(L, table, "this");
    luaState = kelo::MainThreadOf(L);
    return 1;
}

}  // namespace spine
