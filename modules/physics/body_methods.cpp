// The Lua class "physics.body": the methods of a body object.
#include "modules/physics/body_methods.h"

#include "modules/physics/physics_body.h"
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_fixture.h"
#include "modules/physics/physics_world.h"
#include "modules/physics/lua_object_release.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_tracked_box.h"

namespace kelo::physics {

namespace {

int CreateFixture(lua_State* L) {
    if (!Self<Body>(L)) return luaL_error(L, "CreateFixture getThis failed.");
    // Everything is read before anything is built, so a Lua error while reading leaks nothing. Reading may run Lua
    // (metamethods, finalisers) that destroys the body: it is looked up again afterwards, and its world held while
    // the fixture and its table are made.
    FixtureSpec spec = readFixtureDef(L, 2);
    Body* self = Self<Body>(L);
    if (!self) return 0;
    HoldUntilReturn(L, self);
    Fixture* fixture = self->CreateFixture(spec);
    if (!fixture) return 0;
    return fixture->PushToLua(L);
}

int DestroyFixture(lua_State* L, Body& self) {
    Fixture* fixture = Self<Fixture>(L, 2);
    if (!fixture) {
        Refuse("DestroyFixture refused: not a live fixture");
        return 0;
    }
    self.world()->DestroyFixture(L, &self, fixture);
    return 0;
}

int SetPos(lua_State* L, Body& self) {
    self.SetTransform(getVec2(L, 2), self.body()->GetAngle(), "SetPos");
    return 0;
}

int GetPos(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetPosition()); }

int SetAngle(lua_State* L, Body& self) {
    self.SetTransform(self.body()->GetPosition(), getFloat(L, 2), "SetAngle");
    return 0;
}

int GetAngle(lua_State* L, Body& self) { return pushFloat(L, self.body()->GetAngle()); }

int SetMassData(lua_State* L, Body& self) {
    self.SetMassData(getMassData(L, 2));
    return 0;
}

int GetMassData(lua_State* L, Body& self) {
    b2MassData data;
    self.body()->GetMassData(&data);
    return pushMassData(L, data);
}

int ResetMassData(lua_State*, Body& self) {
    self.body()->ResetMassData();
    return 0;
}

int SetType(lua_State* L, Body& self) {
    self.SetType(L, getInt(L, 2));  // may run Lua and destroy self: nothing after this
    return 0;
}

int GetType(lua_State* L, Body& self) { return pushInt(L, self.body()->GetType()); }

int SetBullet(lua_State* L, Body& self) {
    self.body()->SetBullet(lua_toboolean(L, 2));
    return 0;
}

int IsBullet(lua_State* L, Body& self) { return pushBool(L, self.body()->IsBullet()); }

int SetSleepingAllowed(lua_State* L, Body& self) {
    const bool allowed = lua_toboolean(L, 2);
    self.body()->SetSleepingAllowed(allowed);
    if (!allowed) self.WakeIfStatic();
    return 0;
}

int IsSleepingAllowed(lua_State* L, Body& self) { return pushBool(L, self.body()->IsSleepingAllowed()); }

int SetAwake(lua_State* L, Body& self) {
    self.SetAwake(lua_toboolean(L, 2));
    return 0;
}

int IsAwake(lua_State* L, Body& self) { return pushBool(L, self.IsAwake()); }

int SetActive(lua_State* L, Body& self) {
    self.SetEnabled(L, lua_toboolean(L, 2));  // may run Lua and destroy self: nothing after this
    return 0;
}

int IsActive(lua_State* L, Body& self) { return pushBool(L, self.body()->IsEnabled()); }

int SetFixedRotation(lua_State* L, Body& self) {
    self.body()->SetFixedRotation(lua_toboolean(L, 2));
    return 0;
}

int IsFixedRotation(lua_State* L, Body& self) { return pushBool(L, self.body()->IsFixedRotation()); }

int SetTransform(lua_State* L, Body& self) {
    self.SetTransform(getVec2(L, 2), getFloat(L, 3), "SetTransform");
    return 0;
}

int GetTransform(lua_State* L, Body& self) { return pushTransform(L, self.body()->GetTransform()); }
int GetWorldCenter(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetWorldCenter()); }
int GetLocalCenter(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetLocalCenter()); }

int SetLinearVelocity(lua_State* L, Body& self) {
    b2Vec2 v = getVec2(L, 2);
    if (!bounded(v))
        Refuse("SetLinearVelocity refused: non-finite value or one beyond 1e9");
    else
        self.body()->SetLinearVelocity(v);
    return 0;
}

int GetLinearVelocity(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetLinearVelocity()); }

int SetAngularVelocity(lua_State* L, Body& self) {
    float w = getFloat(L, 2);
    if (!bounded(w))
        Refuse("SetAngularVelocity refused: non-finite value or one beyond 1e9");
    else
        self.body()->SetAngularVelocity(w);
    return 0;
}

int GetAngularVelocity(lua_State* L, Body& self) { return pushFloat(L, self.body()->GetAngularVelocity()); }

int SetLinearDamping(lua_State* L, Body& self) {
    float d = getFloat(L, 2);
    if (!validNonNegative(d))
        Refuse("SetLinearDamping refused: negative or non-finite value");
    else
        self.body()->SetLinearDamping(d);
    return 0;
}

int GetLinearDamping(lua_State* L, Body& self) { return pushFloat(L, self.body()->GetLinearDamping()); }

int SetAngularDamping(lua_State* L, Body& self) {
    float d = getFloat(L, 2);
    if (!validNonNegative(d))
        Refuse("SetAngularDamping refused: negative or non-finite value");
    else
        self.body()->SetAngularDamping(d);
    return 0;
}

int GetAngularDamping(lua_State* L, Body& self) { return pushFloat(L, self.body()->GetAngularDamping()); }

int ApplyForce(lua_State* L, Body& self) {
    b2Vec2 force = getVec2(L, 2), point = getVec2(L, 3);
    if (!finite(force) || !finite(point))
        Refuse("ApplyForce refused: non-finite value");
    else if (!boundedPush(self.body(), force, b2Cross(point - self.body()->GetWorldCenter(), force)))
        Refuse("ApplyForce refused: it would change a velocity by more than 1e9");
    else
        self.body()->ApplyForce(force, point, true);
    return 0;
}

int ApplyTorque(lua_State* L, Body& self) {
    float torque = getFloat(L, 2);
    if (!finite(torque))
        Refuse("ApplyTorque refused: non-finite value");
    else if (!boundedPush(self.body(), b2Vec2_zero, torque))
        Refuse("ApplyTorque refused: it would change a velocity by more than 1e9");
    else
        self.body()->ApplyTorque(torque, true);
    return 0;
}

int ApplyLinearImpulse(lua_State* L, Body& self) {
    b2Vec2 impulse = getVec2(L, 2), point = getVec2(L, 3);
    if (!finite(impulse) || !finite(point))
        Refuse("ApplyLinearImpulse refused: non-finite value");
    else if (!boundedPush(self.body(), impulse, b2Cross(point - self.body()->GetWorldCenter(), impulse)))
        Refuse("ApplyLinearImpulse refused: it would change a velocity by more than 1e9");
    else
        self.body()->ApplyLinearImpulse(impulse, point, true);
    return 0;
}

int ApplyAngularImpulse(lua_State* L, Body& self) {
    float impulse = getFloat(L, 2);
    if (!finite(impulse))
        Refuse("ApplyAngularImpulse refused: non-finite value");
    else if (!boundedPush(self.body(), b2Vec2_zero, impulse))
        Refuse("ApplyAngularImpulse refused: it would change a velocity by more than 1e9");
    else
        self.body()->ApplyAngularImpulse(impulse, true);
    return 0;
}

int GetMass(lua_State* L, Body& self) { return pushFloat(L, self.body()->GetMass()); }
int GetInertia(lua_State* L, Body& self) { return pushFloat(L, self.body()->GetInertia()); }
int GetWorldPoint(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetWorldPoint(getVec2(L, 2))); }
int GetWorldVector(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetWorldVector(getVec2(L, 2))); }
int GetLocalPoint(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetLocalPoint(getVec2(L, 2))); }
int GetLocalVector(lua_State* L, Body& self) { return pushVec2(L, self.body()->GetLocalVector(getVec2(L, 2))); }

int GetLinearVelocityFromWorldPoint(lua_State* L, Body& self) {
    return pushVec2(L, self.body()->GetLinearVelocityFromWorldPoint(getVec2(L, 2)));
}

int GetLinearVelocityFromLocalPoint(lua_State* L, Body& self) {
    return pushVec2(L, self.body()->GetLinearVelocityFromLocalPoint(getVec2(L, 2)));
}

int SetGravityScale(lua_State* L, Body& self) {
    float scale = getFloat(L, 2);
    if (!bounded(scale))
        Refuse("SetGravityScale refused: non-finite value or one beyond 1e9");
    else
        self.body()->SetGravityScale(scale);
    return 0;
}

int GetGravityScale(lua_State* L, Body& self) { return pushFloat(L, self.body()->GetGravityScale()); }

const luaL_Reg kBodyMethods[] = {
    {"CreateFixture", CreateFixture},
    {"DestroyFixture", HeldMethod<Body, DestroyFixture>},
    {"SetPos", HeldMethod<Body, SetPos>},
    {"GetPos", HeldMethod<Body, GetPos>},
    {"SetAngle", HeldMethod<Body, SetAngle>},
    {"GetAngle", HeldMethod<Body, GetAngle>},
    {"SetMassData", HeldMethod<Body, SetMassData>},
    {"GetMassData", HeldMethod<Body, GetMassData>},
    {"ResetMassData", HeldMethod<Body, ResetMassData>},
    {"SetType", HeldMethod<Body, SetType>},
    {"GetType", HeldMethod<Body, GetType>},
    {"SetBullet", HeldMethod<Body, SetBullet>},
    {"IsBullet", HeldMethod<Body, IsBullet>},
    {"SetSleepingAllowed", HeldMethod<Body, SetSleepingAllowed>},
    {"IsSleepingAllowed", HeldMethod<Body, IsSleepingAllowed>},
    {"SetAwake", HeldMethod<Body, SetAwake>},
    {"IsAwake", HeldMethod<Body, IsAwake>},
    {"SetActive", HeldMethod<Body, SetActive>},
    {"IsActive", HeldMethod<Body, IsActive>},
    {"SetFixedRotation", HeldMethod<Body, SetFixedRotation>},
    {"IsFixedRotation", HeldMethod<Body, IsFixedRotation>},
    {"SetTransform", HeldMethod<Body, SetTransform>},
    {"GetTransform", HeldMethod<Body, GetTransform>},
    {"GetWorldCenter", HeldMethod<Body, GetWorldCenter>},
    {"GetLocalCenter", HeldMethod<Body, GetLocalCenter>},
    {"SetLinearVelocity", HeldMethod<Body, SetLinearVelocity>},
    {"GetLinearVelocity", HeldMethod<Body, GetLinearVelocity>},
    {"SetAngularVelocity", HeldMethod<Body, SetAngularVelocity>},
    {"GetAngularVelocity", HeldMethod<Body, GetAngularVelocity>},
    {"SetLinearDamping", HeldMethod<Body, SetLinearDamping>},
    {"GetLinearDamping", HeldMethod<Body, GetLinearDamping>},
    {"SetAngularDamping", HeldMethod<Body, SetAngularDamping>},
    {"GetAngularDamping", HeldMethod<Body, GetAngularDamping>},
    {"ApplyForce", HeldMethod<Body, ApplyForce>},
    {"ApplyTorque", HeldMethod<Body, ApplyTorque>},
    {"ApplyLinearImpulse", HeldMethod<Body, ApplyLinearImpulse>},
    {"ApplyAngularImpulse", HeldMethod<Body, ApplyAngularImpulse>},
    {"GetMass", HeldMethod<Body, GetMass>},
    {"GetInertia", HeldMethod<Body, GetInertia>},
    {"GetWorldPoint", HeldMethod<Body, GetWorldPoint>},
    {"GetWorldVector", HeldMethod<Body, GetWorldVector>},
    {"GetLocalPoint", HeldMethod<Body, GetLocalPoint>},
    {"GetLocalVector", HeldMethod<Body, GetLocalVector>},
    {"GetLinearVelocityFromWorldPoint", HeldMethod<Body, GetLinearVelocityFromWorldPoint>},
    {"GetLinearVelocityFromLocalPoint", HeldMethod<Body, GetLinearVelocityFromLocalPoint>},
    {"SetGravityScale", HeldMethod<Body, SetGravityScale>},
    {"GetGravityScale", HeldMethod<Body, GetGravityScale>},
    {nullptr, nullptr},
};

}  // namespace

void pushBodyMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kBodyClass)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, kBodyMethods, 0);
    }
}

int Body::PushToLua(lua_State* L) {
    lua_createtable(L, 0, 1);
    pushBodyMetatable(L);
    lua_setmetatable(L, -2);
    pushTrackedThis(L, this);
    lua_setfield(L, -2, "this");
    anchorLuaObject(L, *world_, -1, self_);
    return 1;
}

}  // namespace kelo::physics
