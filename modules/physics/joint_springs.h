#pragma once
// Box2D 2.3's joint springs and lengths on Box2D 2.4.1. A distance joint with frequency 0 is rigid (its minimum and
// maximum lengths both equal its length); with a frequency it is a spring with no bounds. Mouse and wheel joints get
// their stiffness and damping from frequency and damping ratio with the masses of the moment they are set. A rope is
// a distance joint without spring whose length may shrink to Box2D's slop and grow to its maximum.
#include <box2d/box2d.h>

namespace kelo::physics {

// Stiffness and damping of a spring; none for a frequency that is not positive, and no negative damping.
void springOf(float frequency, float dampingRatio, const b2Body* bodyA, const b2Body* bodyB, float& stiffness,
              float& damping);
void mouseSpringOf(float frequency, float dampingRatio, const b2Body* bodyB, float& stiffness, float& damping);

// Definitions (their bodies set).
void setDistanceDef(b2DistanceJointDef& def, float length, float frequency, float dampingRatio);
void setRopeDef(b2DistanceJointDef& def, float maxLength);

// Live joints.
void setDistance(b2DistanceJoint* joint, float length, float frequency, float dampingRatio);
void setMouseSpring(b2MouseJoint* joint, float frequency, float dampingRatio);
void setWheelSpring(b2WheelJoint* joint, float frequency, float dampingRatio);

}  // namespace kelo::physics
