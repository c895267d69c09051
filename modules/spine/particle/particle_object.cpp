#include "modules/spine/particle/particle_object.h"

#include "engine/context.h"
#include "engine/log_problem.h"
#include "modules/spine/particle/emitter.h"
#include "modules/spine/particle/kelo_particle_renderer.h"
#include "platform/render/shape_renderer_factory.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_state.h"
#include "lua/lua_tracked_box.h"

namespace spine {

namespace {

// The box's user value holding the emitter's table.
constexpr int kEmitterTableValue = kelo::kOwnedBoxValue;

void CollectEmitter(lua_State*, Emitter* emitter, int) { delete emitter; }

int Release(lua_State*, Emitter& self) {
    self.Release();
    return 0;
}

int Reset(lua_State*, Emitter& self) {
    self.Reset();
    return 0;
}

int Stop(lua_State*, Emitter& self) {
    self.Stop();
    return 0;
}

int Update(lua_State* L, Emitter& self) { return kelo::pushInt(L, self.update(kelo::getFloat(L, 2)) ? 1 : 0); }

int SetScale(lua_State* L, Emitter& self) {
    self.setScale(kelo::getFloat(L, 2));
    return 0;
}

int SetRotation(lua_State* L, Emitter& self) {
    self.setRotation(kelo::getFloat(L, 2));
    return 0;
}

int SetPosition(lua_State* L, Emitter& self) {
    self.setPosition(kelo::getFloat(L, 2), kelo::getFloat(L, 3));
    return 0;
}

int SetZOrder(lua_State* L, Emitter& self) {
    self.setZOrder(kelo::getInt(L, 2));
    return 0;
}

int SetSmoothStart(lua_State* L, Emitter& self) {
    self.setSmoothStart(kelo::getFloat(L, 2));
    return 0;
}

int GetParticleCount(lua_State* L, Emitter& self) { return kelo::pushUInt(L, self.getParticleCount()); }

int IsActive(lua_State* L, Emitter& self) { return kelo::pushBool(L, self.IsActive()); }

const luaL_Reg kMethods[] = {
    {"release", kelo::Method<Emitter, Release>},
    {"reset", kelo::Method<Emitter, Reset>},
    {"stop", kelo::Method<Emitter, Stop>},
    {"update", kelo::Method<Emitter, Update>},
    {"setScale", kelo::Method<Emitter, SetScale>},
    {"setRotation", kelo::Method<Emitter, SetRotation>},
    {"setPosition", kelo::Method<Emitter, SetPosition>},
    {"setZOrder", kelo::Method<Emitter, SetZOrder>},
    {"setSmoothStart", kelo::Method<Emitter, SetSmoothStart>},
    {"getParticleCount", kelo::Method<Emitter, GetParticleCount>},
    {"isActive", kelo::Method<Emitter, IsActive>},
    {nullptr, nullptr},
};

void PushClassMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kParticleClass)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, kMethods, 0);
    }
}

kelo::IShapeRenderer* NewParticleRenderer(kelo::ElementHolder*) { return new KeloParticleRenderer(); }

}  // namespace

void setEmitterUserdata(lua_State* L, int index, Emitter* emitter) {
    index = lua_absindex(L, index);
    kelo::pushOwnedThis<Emitter, CollectEmitter>(L, emitter, kelo::OwnedGc::kOwn, "particle emitter");
    lua_pushvalue(L, index);
    lua_setiuservalue(L, -2, kEmitterTableValue);
    lua_setfield(L, index, "this");
}

void ClearEmitterTable(lua_State* L, Emitter* emitter) {
    if (!L || !lua_checkstack(L, 6)) return;
    if (kelo::pushTrackedValue(L, emitter, kEmitterTableValue) == LUA_TTABLE) kelo::clearThis(L, -1);
    lua_pop(L, 1);
    kelo::killTrackedThis(L, emitter);
}

int Emitter::PushToLua(lua_State* L) {
    lua_newtable(L);
    PushClassMetatable(L);
    lua_setmetatable(L, -2);
    setEmitterUserdata(L, -1, this);
    luaState = kelo::MainThreadOf(L);
    return 1;
}

int BuildEmitter(lua_State* L) {
    const char* config = luaL_checkstring(L, 1);
    const bool checkTexture = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    const bool registered = lua_isboolean(L, 3) && lua_toboolean(L, 3);
    const int32_t positionType = lua_isnoneornil(L, 4) ? 0 : kelo::getInt(L, 4);
    if (kelo::LuaStateClosing(L)) {
        lua_pushnil(L);
        return 1;
    }
    const char* failure = "";
    Emitter* emitter = Emitter::Create(config, checkTexture, &failure);
    if (!emitter) {
        // The script only sees nil; the reason goes to the log, once.
        kelo::LogProblem("LoadParticle:%s: %s", config, failure);
        lua_pushnil(L);
        return 1;
    }
    if (kelo::IContext* context = kelo::GetContext()) context->Log("LoadParticle:%s", config);
    emitter->PushToLua(L);
    if (registered) emitter->SetRegistered(true);
    emitter->autoRemove = 0;
    emitter->setPositionType(positionType);
    return 1;
}

void RegisterParticleFunctions(lua_State* L, int moduleTable) {
    moduleTable = lua_absindex(L, moduleTable);
    // The class exists from the first opening, so its methods can be reached before any emitter is made.
    PushClassMetatable(L);
    lua_pop(L, 1);
    lua_pushcfunction(L, BuildEmitter);
    lua_setfield(L, moduleTable, "buildEmitter");
    ShapeRendererMakers makers = GetShapeRendererMakers();
    makers.particle = NewParticleRenderer;
    SetShapeRendererMakers(makers);
}

}  // namespace spine
