// The `spine` Lua module: skeletons built from a skeleton file and an atlas, the time step of every registered
// object, and skeleton data loaded and released ahead of use.
#include "script/lua/script_modules.h"

#include "lua/lua_state.h"
#include "modules/spine/kelo_spine_renderer.h"
#include "modules/spine/particle/base_emitter.h"
#include "modules/spine/particle/particle_object.h"
#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_data_cache.h"
#include "modules/spine/skeleton_lua.h"
#include "platform/render/shape_renderer_factory.h"

namespace kelo {

namespace {

constexpr size_t kErrorSize = 1024;

// Only the boolean true counts.
bool IsTrue(lua_State* L, int index) { return lua_isboolean(L, index) && lua_toboolean(L, index); }

int buildSkeleton(lua_State* L) {
    const char* skeletonJson = luaL_checkstring(L, 1);
    const char* atlas = luaL_checkstring(L, 2);
    // Argument 3, the scale, is not used: skeleton data is always read at scale 1.
    const bool registered = IsTrue(L, 4);
    if (kelo::LuaStateClosing(L)) {
        lua_pushnil(L);
        lua_pushliteral(L, "the script state is closing");
        return 2;
    }
    char error[kErrorSize] = "";
    auto* skeleton = new spine::Skeleton;
    if (!skeleton->Load(skeletonJson, atlas, error, sizeof error)) {
        spine::Skeleton::Destroy(skeleton);
        lua_pushnil(L);
        lua_pushstring(L, error);
        return 2;
    }
    skeleton->PushToLua(L);
    if (registered) skeleton->SetRegistered(true);
    return 1;
}

int advanceTime(lua_State* L) {
    const float dt = static_cast<float>(luaL_checknumber(L, 1));
    spine::Skeleton::UpdateAll(dt);
    spine::BaseEmitter::UpdateAll(dt);
    return 0;
}

int loadSkeletonData(lua_State* L) {
    const char* skeletonJson = luaL_checkstring(L, 1);
    const char* atlas = luaL_checkstring(L, 2);
    char error[kErrorSize] = "";
    if (SkeletonDataCache::Acquire(skeletonJson, atlas, error, sizeof error, SkeletonDataCache::kScript)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    lua_pushboolean(L, 0);
    lua_pushstring(L, error);
    return 2;
}

int releaseSkeletonData(lua_State* L) {
    SkeletonDataCache::ReleaseByName(luaL_checkstring(L, 1));
    return 0;
}

// In the module table's order; buildEmitter joins through RegisterParticleFunctions.
const luaL_Reg kFunctions[] = {
    {"buildSkeleton", buildSkeleton},
    {"advanceTime", advanceTime},
    {"loadSkeletonData", loadSkeletonData},
    {"releaseSkeletonData", releaseSkeletonData},
    {nullptr, nullptr},
};

}  // namespace

int luaopen_spine(lua_State* L) {
    luaL_checkversion(L);
    // The class exists from the first opening, so its methods can be reached before any skeleton is made.
    spine::pushSkeletonMetatable(L);
    lua_pop(L, 1);
    // Skeletons shown by Object elements draw through their own renderer.
    ShapeRendererMakers makers = GetShapeRendererMakers();
    makers.skeleton = NewKeloSpineRenderer;
    SetShapeRendererMakers(makers);
    lua_createtable(L, 0, 5);
    luaL_setfuncs(L, kFunctions, 0);
    spine::RegisterParticleFunctions(L, -1);
    return 1;
}

}  // namespace kelo
