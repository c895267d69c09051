#include "modules/physics/joint_springs.h"

namespace kelo::physics {

void springOf(float frequency, float dampingRatio, const b2Body* bodyA, const b2Body* bodyB, float& stiffness,
              float& damping) {
    stiffness = 0.0f;
    damping = 0.0f;
    if (!(frequency > 0.0f)) return;
    b2LinearStiffness(stiffness, damping, frequency, dampingRatio, bodyA, bodyB);
    if (!(damping > 0.0f)) damping = 0.0f;
}

void mouseSpringOf(float frequency, float dampingRatio, const b2Body* bodyB, float& stiffness, float& damping) {
    stiffness = 0.0f;
    damping = 0.0f;
    if (!(frequency > 0.0f)) return;
    // As Box2D 2.3's mouse joint: the spring moves the dragged body's mass alone.
    const float mass = bodyB->GetMass();
    const float omega = 2.0f * b2_pi * frequency;
    stiffness = mass * omega * omega;
    damping = 2.0f * mass * dampingRatio * omega;
    if (!(damping > 0.0f)) damping = 0.0f;
}

void setDistanceDef(b2DistanceJointDef& def, float length, float frequency, float dampingRatio) {
    def.length = length;
    springOf(frequency, dampingRatio, def.bodyA, def.bodyB, def.stiffness, def.damping);
    if (frequency > 0.0f) {
        def.minLength = 0.0f;
        def.maxLength = b2_maxFloat;
    } else {
        def.minLength = length;
        def.maxLength = length;
    }
}

void setRopeDef(b2DistanceJointDef& def, float maxLength) {
    def.length = maxLength;
    def.minLength = b2_linearSlop;
    def.maxLength = maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
}

void setDistance(b2DistanceJoint* joint, float length, float frequency, float dampingRatio) {
    float stiffness, damping;
    springOf(frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB(), stiffness, damping);
    joint->SetLength(length);
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
    if (frequency > 0.0f) {
        joint->SetMinLength(0.0f);
        joint->SetMaxLength(b2_maxFloat);
    } else {
        // Each bound is clamped by the other: the first call may stop short, the third gets there.
        joint->SetMinLength(length);
        joint->SetMaxLength(length);
        joint->SetMinLength(length);
    }
}

void setMouseSpring(b2MouseJoint* joint, float frequency, float dampingRatio) {
    float stiffness, damping;
    mouseSpringOf(frequency, dampingRatio, joint->GetBodyB(), stiffness, damping);
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

void setWheelSpring(b2WheelJoint* joint, float frequency, float dampingRatio) {
    float stiffness, damping;
    springOf(frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB(), stiffness, damping);
    joint->SetStiffness(stiffness);
    joint->SetDamping(damping);
}

}  // namespace kelo::physics
