// The Lua class "physics.joint.pulley": the methods of a pulley joint.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

b2PulleyJoint* of(PulleyJoint& self) { return static_cast<b2PulleyJoint*>(self.joint()); }

int GetGroundAnchorA(lua_State* L, PulleyJoint& self) { return pushVec2(L, of(self)->GetGroundAnchorA()); }
int GetGroundAnchorB(lua_State* L, PulleyJoint& self) { return pushVec2(L, of(self)->GetGroundAnchorB()); }
int GetLengthA(lua_State* L, PulleyJoint& self) { return pushFloat(L, of(self)->GetLengthA()); }
int GetLengthB(lua_State* L, PulleyJoint& self) { return pushFloat(L, of(self)->GetLengthB()); }
int GetRatio(lua_State* L, PulleyJoint& self) { return pushFloat(L, of(self)->GetRatio()); }

// The pulley's list is whole: the ground anchors sit between the anchors and the reactions.
const luaL_Reg kOwnPulleyJointMethods[] = {
    {"GetAnchorA", kJointAnchorMethods[0].func},
    {"GetAnchorB", kJointAnchorMethods[1].func},
    {"GetGroundAnchorA", HeldMethod<PulleyJoint, GetGroundAnchorA>},
    {"GetGroundAnchorB", HeldMethod<PulleyJoint, GetGroundAnchorB>},
    {"GetReactionForce", kJointAnchorMethods[2].func},
    {"GetReactionTorque", kJointAnchorMethods[3].func},
    {"GetLengthA", HeldMethod<PulleyJoint, GetLengthA>},
    {"GetLengthB", HeldMethod<PulleyJoint, GetLengthB>},
    {"GetRatio", HeldMethod<PulleyJoint, GetRatio>},
    {nullptr, nullptr},
};

}  // namespace

void PulleyJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kOwnPulleyJointMethods);
}

}  // namespace kelo::physics
