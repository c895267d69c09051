// The Lua class "physics.joint.rope": a rope joint has only the methods every joint has.
#include "modules/physics/physics_joint.h"

namespace kelo::physics {

void RopeJoint::GetMethods(MethodList& list) const {
    Joint::GetMethods(list);
    appendMethods(list, kJointAnchorMethods);
}

}  // namespace kelo::physics
