// The Lua class "physics.joint.prismatic": the methods of a prismatic joint.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

b2PrismaticJoint* of(PrismaticJoint& self) { return static_cast<b2PrismaticJoint*>(self.joint()); }

int GetJointTranslation(lua_State* L, PrismaticJoint& self) { return pushFloat(L, of(self)->GetJointTranslation()); }
int GetJointSpeed(lua_State* L, PrismaticJoint& self) { return pushFloat(L, of(self)->GetJointSpeed()); }
int IsLimitEnabled(lua_State* L, PrismaticJoint& self) { return pushBool(L, of(self)->IsLimitEnabled()); }
int EnableLimit(lua_State* L, PrismaticJoint& self) {
    of(self)->EnableLimit(lua_toboolean(L, 2));
    return 0;
}
int GetLowerLimit(lua_State* L, PrismaticJoint& self) { return pushFloat(L, of(self)->GetLowerLimit()); }
int GetUpperLimit(lua_State* L, PrismaticJoint& self) { return pushFloat(L, of(self)->GetUpperLimit()); }
int SetLimits(lua_State* L, PrismaticJoint& self) {
    const float lower = getFloat(L, 2), upper = getFloat(L, 3);
    if (!finite(lower) || !finite(upper) || lower > upper)
        Refuse("SetLimits refused: non-finite limits, or lower above upper");
    else
        of(self)->SetLimits(lower, upper);
    return 0;
}
int IsMotorEnabled(lua_State* L, PrismaticJoint& self) { return pushBool(L, of(self)->IsMotorEnabled()); }
int EnableMotor(lua_State* L, PrismaticJoint& self) {
    of(self)->EnableMotor(lua_toboolean(L, 2));
    return 0;
}
int SetMotorSpeed(lua_State* L, PrismaticJoint& self) {
    const float speed = getFloat(L, 2);
    if (!finite(speed))
        Refuse("SetMotorSpeed refused: non-finite value");
    else
        of(self)->SetMotorSpeed(speed);
    return 0;
}
int GetMotorSpeed(lua_State* L, PrismaticJoint& self) { return pushFloat(L, of(self)->GetMotorSpeed()); }
int SetMaxMotorForce(lua_State* L, PrismaticJoint& self) {
    const float force = getFloat(L, 2);
    if (!validNonNegative(force))
        Refuse("SetMaxMotorForce refused: negative or non-finite value");
    else
        of(self)->SetMaxMotorForce(force);
    return 0;
}
int GetMotorForce(lua_State* L, PrismaticJoint& self) { return pushFloat(L, of(self)->GetMotorForce(getFloat(L, 2))); }

const luaL_Reg kOwnPrismaticJointMethods[] = {
    {"GetJointTranslation", HeldMethod<PrismaticJoint, GetJointTranslation>},
    {"GetJointSpeed", HeldMethod<PrismaticJoint, GetJointSpeed>},
    {"IsLimitEnabled", HeldMethod<PrismaticJoint, IsLimitEnabled>},
    {"EnableLimit", HeldMethod<PrismaticJoint, EnableLimit>},
    {"GetLowerLimit", HeldMethod<PrismaticJoint, GetLowerLimit>},
    {"GetUpperLimit", HeldMethod<PrismaticJoint, GetUpperLimit>},
    {"SetLimits", HeldMethod<PrismaticJoint, SetLimits>},
    {"IsMotorEnabled", HeldMethod<PrismaticJoint, IsMotorEnabled>},
    {"EnableMotor", HeldMethod<PrismaticJoint, EnableMotor>},
    {"SetMotorSpeed", HeldMethod<PrismaticJoint, SetMotorSpeed>},
    {"GetMotorSpeed", HeldMethod<PrismaticJoint, GetMotorSpeed>},
    {"SetMaxMotorForce", HeldMethod<PrismaticJoint, SetMaxMotorForce>},
    {"GetMotorForce", HeldMethod<PrismaticJoint, GetMotorForce>},
    {nullptr, nullptr},
};

}  // namespace

void PrismaticJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
    appendMethods(list, kOwnPrismaticJointMethods);
}

}  // namespace kelo::physics
