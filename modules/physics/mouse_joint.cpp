// The Lua class "physics.joint.mouse": the methods of a mouse joint. Frequency and damping ratio read back as the
// script set them; Box2D gets the stiffness and damping they stand for.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"
#include "modules/physics/joint_springs.h"

namespace kelo::physics {

namespace {

b2MouseJoint* of(MouseJoint& self) { return static_cast<b2MouseJoint*>(self.joint()); }

int set(lua_State* L, MouseJoint& self, float MouseJoint::*field, const char* refusal) {
    const float v = getFloat(L, 2);
    if (!finite(v)) {
        Refuse(refusal);
        return 0;
    }
    self.*field = v;
    setMouseSpring(of(self), self.frequency, self.dampingRatio);
    return 0;
}

int SetFrequency(lua_State* L, MouseJoint& self) {
    return set(L, self, &MouseJoint::frequency, "SetFrequency refused: non-finite value");
}
int GetFrequency(lua_State* L, MouseJoint& self) { return pushFloat(L, self.frequency); }
int SetDampingRatio(lua_State* L, MouseJoint& self) {
    return set(L, self, &MouseJoint::dampingRatio, "SetDampingRatio refused: non-finite value");
}
int GetDampingRatio(lua_State* L, MouseJoint& self) { return pushFloat(L, self.dampingRatio); }
int SetMaxForce(lua_State* L, MouseJoint& self) {
    const float force = getFloat(L, 2);
    if (!validNonNegative(force))
        Refuse("SetMaxForce refused: negative or non-finite value");
    else
        of(self)->SetMaxForce(force);
    return 0;
}
int GetMaxForce(lua_State* L, MouseJoint& self) { return pushFloat(L, of(self)->GetMaxForce()); }
int SetTarget(lua_State* L, MouseJoint& self) {
    const b2Vec2 target = getVec2(L, 2);
    if (!finite(target))
        Refuse("SetTarget refused: non-finite value");
    else
        of(self)->SetTarget(target);
    return 0;
}
int GetTarget(lua_State* L, MouseJoint& self) { return pushVec2(L, of(self)->GetTarget()); }

const luaL_Reg kOwnMouseJointMethods[] = {
    {"SetFrequency", HeldMethod<MouseJoint, SetFrequency>},
    {"GetFrequency", HeldMethod<MouseJoint, GetFrequency>},
    {"SetDampingRatio", HeldMethod<MouseJoint, SetDampingRatio>},
    {"GetDampingRatio", HeldMethod<MouseJoint, GetDampingRatio>},
    {"SetMaxForce", HeldMethod<MouseJoint, SetMaxForce>},
    {"GetMaxForce", HeldMethod<MouseJoint, GetMaxForce>},
    {"SetTarget", HeldMethod<MouseJoint, SetTarget>},
    {"GetTarget", HeldMethod<MouseJoint, GetTarget>},
    {nullptr, nullptr},
};

}  // namespace

void MouseJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
    appendMethods(list, kOwnMouseJointMethods);
}

}  // namespace kelo::physics
