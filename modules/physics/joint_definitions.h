#pragma once
// Joint definition tables: "type" (1..10), the kind's "Initialize" form and keys, and "bodyA", "bodyB" and
// "collideConnected".
//
// The reader only reads. It allocates nothing, so a Lua error raised mid-read ("read_table_func failed.", or an
// __index metamethod that raises) leaks nothing; the world checks what was read and only then makes the joint and its
// object. Object entries are held as their `this` boxes and turned into pointers after the last read, so Lua run by
// a metamethod while reading cannot leave a pointer to an object it destroyed.
#include <box2d/box2d.h>
#include <lua.hpp>

namespace kelo::physics {

class Body;
class Joint;

struct JointSpec {
    int type = 0;        // 1..10; 0 for any other "type" (nothing else is read then)
    bool usable = true;  // false when "Initialize" held values Box2D asserts on (a pulley ratio not above 0)
    Body* bodyA = nullptr;
    Body* bodyB = nullptr;
    Joint* joint1 = nullptr;  // gear
    Joint* joint2 = nullptr;
    bool collideConnected = false;
    // As the script gave them: distance length (rope: maximum length), frequency and damping ratio.
    float length = 0.0f;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;

    b2RevoluteJointDef revolute;
    b2PrismaticJointDef prismatic;
    b2DistanceJointDef distance;  // distance and rope
    b2PulleyJointDef pulley;
    b2MouseJointDef mouse;
    b2GearJointDef gear;
    b2WheelJointDef wheel;
    b2WeldJointDef weld;
    b2FrictionJointDef friction;

    // The Box2D definition of the kind (null for type 0).
    b2JointDef* def();
};

// Reads the definition at the index. Leaves values on the stack that the caller drops when done with the spec.
JointSpec readJointDef(lua_State* L, int index);

}  // namespace kelo::physics
