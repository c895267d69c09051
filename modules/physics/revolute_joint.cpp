// The Lua class "physics.joint.revolute": the methods of a revolute joint.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

b2RevoluteJoint* of(RevoluteJoint& self) { return static_cast<b2RevoluteJoint*>(self.joint()); }

int GetJointAngle(lua_State* L, RevoluteJoint& self) { return pushFloat(L, of(self)->GetJointAngle()); }
int GetJointSpeed(lua_State* L, RevoluteJoint& self) { return pushFloat(L, of(self)->GetJointSpeed()); }
int IsLimitEnabled(lua_State* L, RevoluteJoint& self) { return pushBool(L, of(self)->IsLimitEnabled()); }
int EnableLimit(lua_State* L, RevoluteJoint& self) {
    of(self)->EnableLimit(lua_toboolean(L, 2));
    return 0;
}
int GetLowerLimit(lua_State* L, RevoluteJoint& self) { return pushFloat(L, of(self)->GetLowerLimit()); }
int GetUpperLimit(lua_State* L, RevoluteJoint& self) { return pushFloat(L, of(self)->GetUpperLimit()); }
int SetLimits(lua_State* L, RevoluteJoint& self) {
    const float lower = getFloat(L, 2), upper = getFloat(L, 3);
    if (!finite(lower) || !finite(upper) || lower > upper)
        Refuse("SetLimits refused: non-finite limits, or lower above upper");
    else
        of(self)->SetLimits(lower, upper);
    return 0;
}
int IsMotorEnabled(lua_State* L, RevoluteJoint& self) { return pushBool(L, of(self)->IsMotorEnabled()); }
int EnableMotor(lua_State* L, RevoluteJoint& self) {
    of(self)->EnableMotor(lua_toboolean(L, 2));
    return 0;
}
int SetMotorSpeed(lua_State* L, RevoluteJoint& self) {
    const float speed = getFloat(L, 2);
    if (!finite(speed))
        Refuse("SetMotorSpeed refused: non-finite value");
    else
        of(self)->SetMotorSpeed(speed);
    return 0;
}
int GetMotorSpeed(lua_State* L, RevoluteJoint& self) { return pushFloat(L, of(self)->GetMotorSpeed()); }
int SetMaxMotorTorque(lua_State* L, RevoluteJoint& self) {
    const float torque = getFloat(L, 2);
    if (!validNonNegative(torque))
        Refuse("SetMaxMotorTorque refused: negative or non-finite value");
    else
        of(self)->SetMaxMotorTorque(torque);
    return 0;
}
int GetMotorTorque(lua_State* L, RevoluteJoint& self) { return pushFloat(L, of(self)->GetMotorTorque(getFloat(L, 2))); }

const luaL_Reg kOwnRevoluteJointMethods[] = {
    {"GetJointAngle", HeldMethod<RevoluteJoint, GetJointAngle>},
    {"GetJointSpeed", HeldMethod<RevoluteJoint, GetJointSpeed>},
    {"IsLimitEnabled", HeldMethod<RevoluteJoint, IsLimitEnabled>},
    {"EnableLimit", HeldMethod<RevoluteJoint, EnableLimit>},
    {"GetLowerLimit", HeldMethod<RevoluteJoint, GetLowerLimit>},
    {"GetUpperLimit", HeldMethod<RevoluteJoint, GetUpperLimit>},
    {"SetLimits", HeldMethod<RevoluteJoint, SetLimits>},
    {"IsMotorEnabled", HeldMethod<RevoluteJoint, IsMotorEnabled>},
    {"EnableMotor", HeldMethod<RevoluteJoint, EnableMotor>},
    {"SetMotorSpeed", HeldMethod<RevoluteJoint, SetMotorSpeed>},
    {"GetMotorSpeed", HeldMethod<RevoluteJoint, GetMotorSpeed>},
    {"SetMaxMotorTorque", HeldMethod<RevoluteJoint, SetMaxMotorTorque>},
    {"GetMotorTorque", HeldMethod<RevoluteJoint, GetMotorTorque>},
    {nullptr, nullptr},
};

}  // namespace

void RevoluteJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
    appendMethods(list, kOwnRevoluteJointMethods);
}

}  // namespace kelo::physics
