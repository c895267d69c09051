// The Lua class "physics.joint.wheel": the methods of a wheel joint.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

b2WheelJoint* of(WheelJoint& self) { return static_cast<b2WheelJoint*>(self.joint()); }

int GetJointTranslation(lua_State* L, WheelJoint& self) { return pushFloat(L, of(self)->GetJointTranslation()); }
int GetJointSpeed(lua_State* L, WheelJoint& self) { return pushFloat(L, of(self)->GetJointLinearSpeed()); }
int IsMotorEnabled(lua_State* L, WheelJoint& self) { return pushBool(L, of(self)->IsMotorEnabled()); }
int EnableMotor(lua_State* L, WheelJoint& self) {
    of(self)->EnableMotor(lua_toboolean(L, 2));
    return 0;
}
int SetMotorSpeed(lua_State* L, WheelJoint& self) {
    const float speed = getFloat(L, 2);
    if (!finite(speed))
        Refuse("SetMotorSpeed refused: non-finite value");
    else
        of(self)->SetMotorSpeed(speed);
    return 0;
}
int GetMotorSpeed(lua_State* L, WheelJoint& self) { return pushFloat(L, of(self)->GetMotorSpeed()); }
int SetMaxMotorTorque(lua_State* L, WheelJoint& self) {
    const float torque = getFloat(L, 2);
    if (!validNonNegative(torque))
        Refuse("SetMaxMotorTorque refused: negative or non-finite value");
    else
        of(self)->SetMaxMotorTorque(torque);
    return 0;
}
int GetMaxMotorTorque(lua_State* L, WheelJoint& self) { return pushFloat(L, of(self)->GetMaxMotorTorque()); }
int GetMotorTorque(lua_State* L, WheelJoint& self) { return pushFloat(L, of(self)->GetMotorTorque(getFloat(L, 2))); }

const luaL_Reg kOwnWheelJointMethods[] = {
    {"GetJointTranslation", HeldMethod<WheelJoint, GetJointTranslation>},
    {"GetJointSpeed", HeldMethod<WheelJoint, GetJointSpeed>},
    {"IsMotorEnabled", HeldMethod<WheelJoint, IsMotorEnabled>},
    {"EnableMotor", HeldMethod<WheelJoint, EnableMotor>},
    {"SetMotorSpeed", HeldMethod<WheelJoint, SetMotorSpeed>},
    {"GetMotorSpeed", HeldMethod<WheelJoint, GetMotorSpeed>},
    {"SetMaxMotorTorque", HeldMethod<WheelJoint, SetMaxMotorTorque>},
    {"GetMaxMotorTorque", HeldMethod<WheelJoint, GetMaxMotorTorque>},
    {"GetMotorTorque", HeldMethod<WheelJoint, GetMotorTorque>},
    {nullptr, nullptr},
};

}  // namespace

void WheelJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
    appendMethods(list, kOwnWheelJointMethods);
}

}  // namespace kelo::physics
