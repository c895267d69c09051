// The Lua class "physics.joint.weld": a weld joint has only the methods every joint has.
#include "modules/physics/physics_joint.h"

namespace kelo::physics {

void WeldJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
}

}  // namespace kelo::physics
