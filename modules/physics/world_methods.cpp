// The Lua class "physics": the methods of a world object.
#include "modules/physics/world_methods.h"

#include "modules/physics/physics_body.h"
#include "modules/physics/joint_definitions.h"
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_world.h"
#include "modules/physics/world_queries.h"
#include "modules/physics/lua_object_release.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_tracked_box.h"

namespace kelo::physics {

namespace {

// Box2D runs each solver pass that many times per island and step: a huge count would hold the game for hours.
int clampIterations(int count) { return count < 0 ? 0 : count > kMaxStepIterations ? kMaxStepIterations : count; }

int SetGravity(lua_State* L, World& self) {
    b2Vec2 g(getFloat(L, 2), getFloat(L, 3));
    if (!bounded(g))
        Refuse("SetGravity refused: non-finite value or one beyond 1e9");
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
    if (!Self<World>(L)) return luaL_error(L, "CreateBody getThis failed.");
    // Reading may run Lua (metamethods, finalisers) that releases the world: it is looked up again afterwards, and
    // held from then on, as every method holds it: a finaliser run by an allocation that makes the body's table may
    // release the world or destroy the body, which then waits until the table is returned.
    BodySpec spec = readBodyDef(L, 2);
    World* self = Self<World>(L);
    if (!self) return 0;
    HoldUntilReturn(L, self);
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
    if (!Self<World>(L)) return luaL_error(L, "CreateJoint getThis failed.");
    const int top = lua_gettop(L);
    // Everything is read before anything is built, so a Lua error while reading leaks nothing. Reading may run Lua
    // that releases the world: it is looked up again afterwards, and held while the joint and its table are made.
    JointSpec spec = readJointDef(L, 2);
    World* self = Self<World>(L);
    if (!self) {
        lua_settop(L, top);
        return 0;
    }
    HoldUntilReturn(L, self);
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
    // A held world's objects keep their tables until it goes.
    if (World::Release(L, self) == World::Released::Now && lua_type(L, 1) == LUA_TTABLE) clearThis(L, 1);
    return 0;
}

int Step(lua_State* L, World& self) {
    self.Step(L, getFloat(L, 2), clampIterations(getInt(L, 3)), clampIterations(getInt(L, 4)));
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
    {"SetGravity", HeldMethod<World, SetGravity>},
    {"GetGravity", HeldMethod<World, GetGravity>},
    {"SetScale", HeldMethod<World, SetScale>},
    {"GetScale", HeldMethod<World, GetScale>},
    {"CreateBody", CreateBody},
    {"DestroyBody", HeldMethod<World, DestroyBody>},
    {"CreateJoint", CreateJoint},
    {"DestroyJoint", HeldMethod<World, DestroyJoint>},
    {"Release", Release},
    {"Step", HeldMethod<World, Step>},
    {"DrawDebugData", HeldMethod<World, DrawDebugData>},
    {"QueryAABB", HeldMethod<World, QueryAABB>},
    {"RayCast", HeldMethod<World, RayCast>},
    {"SetBeginContactMessage", HeldMethod<World, SetBeginContactMessage>},
    {"SetEndContactMessage", HeldMethod<World, SetEndContactMessage>},
    {"SetPreSolveMessage", HeldMethod<World, SetPreSolveMessage>},
    {"SetPostSolveMessage", HeldMethod<World, SetPostSolveMessage>},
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
    pushOwnedThis<World, World::Collect>(L, this, OwnedGc::kNone, "physics world");
    lua_pushvalue(L, -2);
    lua_setiuservalue(L, -2, kWorldTableValue);
    lua_newtable(L);
    lua_setiuservalue(L, -2, kWorldAnchorsValue);
    lua_setfield(L, -2, "this");
    anchorLuaObject(L, *this, -1, self_);
    return 1;
}

bool World::pushAnchors(lua_State* L) {
    if (collecting_) {
        lua_pushvalue(L, collecting_);
        return true;
    }
    return pushTrackedValue(L, this, kWorldAnchorsValue) == LUA_TTABLE;
}

void World::Collect(lua_State* L, World* world, int box) {
    // The anchor table no longer answers through the box's record: it is handed over on the stack.
    lua_getiuservalue(L, box, kWorldAnchorsValue);
    world->collecting_ = lua_gettop(L);
    if (world->busy() || world->held_ > 0) {
        // A finaliser run from a callback or a method of this world: it goes when the outermost world call ends.
        world->orphaned_ = true;
        world->collecting_ = 0;
        lua_pop(L, 1);
        return;
    }
    world->state_ = L;
    delete world;
    lua_pop(L, 1);
}

}  // namespace kelo::physics
