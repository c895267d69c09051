// The Lua class "physics.joint.friction": the methods of a friction joint.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

b2FrictionJoint* of(FrictionJoint& self) { return static_cast<b2FrictionJoint*>(self.joint()); }

int SetMaxForce(lua_State* L, FrictionJoint& self) {
    const float force = getFloat(L, 2);
    if (!validNonNegative(force))
        Refuse("SetMaxForce refused: negative or non-finite value");
    else
        of(self)->SetMaxForce(force);
    return 0;
}
int GetMaxForce(lua_State* L, FrictionJoint& self) { return pushFloat(L, of(self)->GetMaxForce()); }
int SetMaxTorque(lua_State* L, FrictionJoint& self) {
    const float torque = getFloat(L, 2);
    if (!validNonNegative(torque))
        Refuse("SetMaxTorque refused: negative or non-finite value");
    else
        of(self)->SetMaxTorque(torque);
    return 0;
}
int GetMaxTorque(lua_State* L, FrictionJoint& self) { return pushFloat(L, of(self)->GetMaxTorque()); }

const luaL_Reg kOwnFrictionJointMethods[] = {
    {"SetMaxForce", HeldMethod<FrictionJoint, SetMaxForce>},
    {"GetMaxForce", HeldMethod<FrictionJoint, GetMaxForce>},
    {"SetMaxTorque", HeldMethod<FrictionJoint, SetMaxTorque>},
    {"GetMaxTorque", HeldMethod<FrictionJoint, GetMaxTorque>},
    {nullptr, nullptr},
};

}  // namespace

void FrictionJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
    appendMethods(list, kOwnFrictionJointMethods);
}

}  // namespace kelo::physics
