// The Lua class "physics.joint.distance": the methods of a distance joint. Length, frequency and damping ratio
// read back as the script set them; Box2D gets the rigid bounds or the spring they stand for.
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "script/lua/lua_binding.h"
#include "modules/physics/joint_springs.h"

namespace kelo::physics {

namespace {

void apply(DistanceJoint& self) {
    setDistance(static_cast<b2DistanceJoint*>(self.joint()), self.length, self.frequency, self.dampingRatio);
}

// Sets one of the three values when the new value is finite.
int set(lua_State* L, DistanceJoint& self, float DistanceJoint::*field, const char* refusal) {
    const float v = getFloat(L, 2);
    if (!finite(v)) {
        Refuse(refusal);
        return 0;
    }
    self.*field = v;
    apply(self);
    return 0;
}

int SetLength(lua_State* L, DistanceJoint& self) {
    return set(L, self, &DistanceJoint::length, "SetLength refused: non-finite value");
}
int GetLength(lua_State* L, DistanceJoint& self) { return pushFloat(L, self.length); }
int SetFrequency(lua_State* L, DistanceJoint& self) {
    return set(L, self, &DistanceJoint::frequency, "SetFrequency refused: non-finite value");
}
int GetFrequency(lua_State* L, DistanceJoint& self) { return pushFloat(L, self.frequency); }
int SetDampingRatio(lua_State* L, DistanceJoint& self) {
    return set(L, self, &DistanceJoint::dampingRatio, "SetDampingRatio refused: non-finite value");
}
int GetDampingRatio(lua_State* L, DistanceJoint& self) { return pushFloat(L, self.dampingRatio); }

const luaL_Reg kOwnDistanceJointMethods[] = {
    {"SetLength", HeldMethod<DistanceJoint, SetLength>},
    {"GetLength", HeldMethod<DistanceJoint, GetLength>},
    {"SetFrequency", HeldMethod<DistanceJoint, SetFrequency>},
    {"GetFrequency", HeldMethod<DistanceJoint, GetFrequency>},
    {"SetDampingRatio", HeldMethod<DistanceJoint, SetDampingRatio>},
    {"GetDampingRatio", HeldMethod<DistanceJoint, GetDampingRatio>},
    {nullptr, nullptr},
};

}  // namespace

void DistanceJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
    appendMethods(list, kOwnDistanceJointMethods);
}

}  // namespace kelo::physics
