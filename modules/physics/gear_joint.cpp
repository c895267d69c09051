// The Lua class "physics.joint.gear": the methods of a gear joint.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

b2GearJoint* of(GearJoint& self) { return static_cast<b2GearJoint*>(self.joint()); }

int SetRatio(lua_State* L, GearJoint& self) {
    const float ratio = getFloat(L, 2);
    if (!finite(ratio))
        Refuse("SetRatio refused: non-finite value");
    else
        of(self)->SetRatio(ratio);
    return 0;
}
int GetRatio(lua_State* L, GearJoint& self) { return pushFloat(L, of(self)->GetRatio()); }

const luaL_Reg kOwnGearJointMethods[] = {
    {"SetRatio", HeldMethod<GearJoint, SetRatio>},
    {"GetRatio", HeldMethod<GearJoint, GetRatio>},
    {nullptr, nullptr},
};

}  // namespace

void GearJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
    appendMethods(list, kOwnGearJointMethods);
}

}  // namespace kelo::physics
