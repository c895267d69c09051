// The Lua class "physics": the methods of a world object.
#include "modules/physics/world_methods.h"

#include "modules/physics/physics_body.h"
#include "modules/physics/joint_definitions.h"
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_world.h"
#include "modules/physics/world_queries.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

int SetGravity(lua_State* L, World& self) {
    b2Vec2 g(getFloat(L, 2), getFloat(L, 3));
    if (!finite(g))
        Refuse("SetGravity refused: non-finite value");
    else
        self.world()->SetGravity(g);
    return 0;
}

int GetGravity(lua_State* L, World& self) {
    b2Vec2 g = self.world()->GetGravity();
    return pushFloat2(L, g.x, g.y);
}

int SetScale(lua_State* L, World&) {
    getFloat(L, 2);  // no unit scale: lengths go to Box2D as given
    return 0;
}

int GetScale(lua_State* L, World&) { return pushFloat(L, 1.0f); }

int CreateBody(lua_State* L) {
    World* self = Self<World>(L);
    if (!self) return luaL_error(L, "CreateBody getThis failed.");
    BodySpec spec = readBodyDef(L, 2);
    Body* body = self->CreateBody(spec);
    if (!body) return 0;
    return body->PushToLua(L);
}

int DestroyBody(lua_State* L, World& self) {
    Body* body = Self<Body>(L, 2);
    if (!body) {
        Refuse("DestroyBody refused: not a live body");
        return 0;
    }
    self.DestroyBody(L, body);
    return 0;
}

int CreateJoint(lua_State* L) {
    World* self = Self<World>(L);
    if (!self) return luaL_error(L, "CreateJoint getThis failed.");
    const int top = lua_gettop(L);
    // Everything is read before anything is built, so a Lua error while reading leaks nothing.
    JointSpec spec = readJointDef(L, 2);
    Joint* joint = self->CreateJoint(spec);
    lua_settop(L, top);
    if (!joint) return 0;
    return joint->PushToLua(L);
}

int DestroyJoint(lua_State* L, World& self) {
    Joint* joint = Self<Joint>(L, 2);
    if (!joint) {
        Refuse("DestroyJoint refused: not a live joint");
        return 0;
    }
    self.DestroyJoint(joint);
    return 0;
}

int Release(lua_State* L) {
    World* self = Self<World>(L);
    if (!self) return luaL_error(L, "Release getThis failed.");
    if (World::Release(L, self) && lua_type(L, 1) == LUA_TTABLE) clearThis(L, 1);
    return 0;
}

int Step(lua_State* L, World& self) {
    self.Step(L, getFloat(L, 2), getInt(L, 3), getInt(L, 4));
    return 0;
}

// A name that is neither a string nor a number switches the callback off.
void setName(lua_State* L, std::string& name) {
    const char* text = getString(L, 2);
    name = text ? text : "";
}

int SetBeginContactMessage(lua_State* L, World& self) {
    setName(L, self.beginContactName);
    return 0;
}

int SetEndContactMessage(lua_State* L, World& self) {
    setName(L, self.endContactName);
    return 0;
}

int SetPreSolveMessage(lua_State* L, World& self) {
    setName(L, self.preSolveName);
    return 0;
}

int SetPostSolveMessage(lua_State* L, World& self) {
    setName(L, self.postSolveName);
    return 0;
}

int DrawDebugData(lua_State* L, World& self) {
    DrawDebugData(L, self, 2, getInt(L, 5));
    return 0;
}

int QueryAABB(lua_State* L, World& self) {
    QueryAABB(L, self, 2, getAABB(L, 3));
    return 0;
}

int RayCast(lua_State* L, World& self) {
    RayCast(L, self, 2, getVec2(L, 3), getVec2(L, 4));
    return 0;
}

const luaL_Reg kWorldMethods[] = {
    {"SetGravity", Method<World, SetGravity>},
    {"GetGravity", Method<World, GetGravity>},
    {"SetScale", Method<World, SetScale>},
    {"GetScale", Method<World, GetScale>},
    {"CreateBody", CreateBody},
    {"DestroyBody", Method<World, DestroyBody>},
    {"CreateJoint", CreateJoint},
    {"DestroyJoint", Method<World, DestroyJoint>},
    {"Release", Release},
    {"Step", Method<World, Step>},
    {"DrawDebugData", Method<World, DrawDebugData>},
    {"QueryAABB", Method<World, QueryAABB>},
    {"RayCast", Method<World, RayCast>},
    {"SetBeginContactMessage", Method<World, SetBeginContactMessage>},
    {"SetEndContactMessage", Method<World, SetEndContactMessage>},
    {"SetPreSolveMessage", Method<World, SetPreSolveMessage>},
    {"SetPostSolveMessage", Method<World, SetPostSolveMessage>},
    {nullptr, nullptr},
};

}  // namespace

void pushWorldMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kWorldClass)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, kWorldMethods, 0);
    }
}

int World::PushToLua(lua_State* L) {
    lua_createtable(L, 0, 1);
    pushWorldMetatable(L);
    lua_setmetatable(L, -2);
    pushThis(L, this);
    lua_setfield(L, -2, "this");
    bindLuaRef(self_, L, -1);
    return 1;
}

}  // namespace kelo::physics
