#include "modules/physics/joint_definitions.h"

#include "modules/physics/physics_body.h"
#include "modules/physics/physics_joint.h"
#include "modules/physics/physics_values.h"
#include "script/lua/lua_binding.h"

namespace kelo::physics {

namespace {

// Replaces the value on top of the stack by the `this` box it stands for: a table's field "this" (ordinary
// indexing), a userdata as it is, nil for anything else.
void toBox(lua_State* L) {
    switch (lua_type(L, -1)) {
        case LUA_TTABLE:
            lua_getfield(L, -1, "this");
            lua_remove(L, -2);
            break;
        case LUA_TUSERDATA:
            break;
        default:
            lua_pop(L, 1);
            lua_pushnil(L);
            break;
    }
}

// Pushes the box of t[key]; returns its stack index.
int objectKey(lua_State* L, int index, const char* key) {
    lua_getfield(L, index, key);
    toBox(L);
    return lua_gettop(L);
}

// The bodies of an "Initialize" form: entry i must hold a live body.
struct InitBodies {
    int slots[2];
    void read(lua_State* L, int args) {
        for (int i = 0; i < 2; ++i) {
            if (lua_geti(L, args, i + 1) == LUA_TNIL) failTableFunc(L);
            toBox(L);
            slots[i] = lua_gettop(L);
        }
    }
    // After the last entry is read: no Lua runs between this and the Initialize call.
    void resolve(lua_State* L, b2Body*& a, b2Body*& b) {
        Body* bodies[2];
        for (int i = 0; i < 2; ++i) {
            bodies[i] = Self<Body>(L, slots[i]);
            if (!bodies[i]) failTableFunc(L);
        }
        a = bodies[0]->body();
        b = bodies[1]->body();
    }
};

// Initialize forms {bodyA, bodyB, anchor...}: the vectors after the bodies, then any number.
void initAnchor(lua_State* L, int index, int vectors, void (*apply)(JointSpec&, b2Body*, b2Body*, const b2Vec2*),
                JointSpec& spec) {
    if (!openTableArg(L, index, "Initialize")) return;
    const int args = lua_gettop(L);
    InitBodies bodies;
    bodies.read(L, args);
    b2Vec2 v[4];
    for (int i = 0; i < vectors; ++i) v[i] = tableArgVec2(L, args, 3 + i);
    b2Body *a, *b;
    bodies.resolve(L, a, b);
    apply(spec, a, b, v);
    lua_settop(L, args - 1);
}

void readRevolute(lua_State* L, int index, JointSpec& spec) {
    b2RevoluteJointDef& d = spec.revolute;
    initAnchor(
        L, index, 1, [](JointSpec& s, b2Body* a, b2Body* b, const b2Vec2* v) { s.revolute.Initialize(a, b, v[0]); },
        spec);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    d.referenceAngle = readFloatKey(L, index, "referenceAngle");
    d.lowerAngle = readFloatKey(L, index, "lowerAngle");
    d.upperAngle = readFloatKey(L, index, "upperAngle");
    d.maxMotorTorque = readFloatKey(L, index, "maxMotorTorque");
    d.motorSpeed = readFloatKey(L, index, "motorSpeed");
    d.enableLimit = readBoolKey(L, index, "enableLimit");
    d.enableMotor = readBoolKey(L, index, "enableMotor");
}

void readPrismatic(lua_State* L, int index, JointSpec& spec) {
    b2PrismaticJointDef& d = spec.prismatic;
    initAnchor(
        L, index, 2,
        [](JointSpec& s, b2Body* a, b2Body* b, const b2Vec2* v) { s.prismatic.Initialize(a, b, v[0], v[1]); }, spec);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    readVec2Key(L, index, "localAxisA", d.localAxisA);
    d.referenceAngle = readFloatKey(L, index, "referenceAngle");
    d.enableLimit = readBoolKey(L, index, "enableLimit");
    d.lowerTranslation = readFloatKey(L, index, "lowerTranslation");
    d.upperTranslation = readFloatKey(L, index, "upperTranslation");
    d.enableMotor = readBoolKey(L, index, "enableMotor");
    d.maxMotorForce = readFloatKey(L, index, "maxMotorForce");
    d.motorSpeed = readFloatKey(L, index, "motorSpeed");
}

void readDistance(lua_State* L, int index, JointSpec& spec) {
    b2DistanceJointDef& d = spec.distance;
    initAnchor(
        L, index, 2,
        [](JointSpec& s, b2Body* a, b2Body* b, const b2Vec2* v) { s.distance.Initialize(a, b, v[0], v[1]); }, spec);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    spec.length = readFloatKey(L, index, "length");
    spec.frequency = readFloatKey(L, index, "frequencyHz");
    spec.dampingRatio = readFloatKey(L, index, "dampingRatio");
}

void readPulley(lua_State* L, int index, JointSpec& spec) {
    b2PulleyJointDef& d = spec.pulley;
    if (openTableArg(L, index, "Initialize")) {
        const int args = lua_gettop(L);
        InitBodies bodies;
        bodies.read(L, args);
        b2Vec2 v[4];
        for (int i = 0; i < 4; ++i) v[i] = tableArgVec2(L, args, 3 + i);
        const float ratio = tableArgNumber(L, args, 7);
        b2Body *a, *b;
        bodies.resolve(L, a, b);
        // Box2D's Initialize asserts on a ratio not above its epsilon.
        if (ratio > b2_epsilon)
            d.Initialize(a, b, v[0], v[1], v[2], v[3], ratio);
        else
            spec.usable = false;
        lua_settop(L, args - 1);
    }
    readVec2Key(L, index, "groundAnchorA", d.groundAnchorA);
    readVec2Key(L, index, "groundAnchorB", d.groundAnchorB);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    d.lengthA = readFloatKey(L, index, "lengthA");
    d.lengthB = readFloatKey(L, index, "lengthB");
    d.ratio = readFloatKey(L, index, "ratio");
    d.collideConnected = readBoolKey(L, index, "collideConnected");
}

void readMouse(lua_State* L, int index, JointSpec& spec) {
    b2MouseJointDef& d = spec.mouse;
    readVec2Key(L, index, "target", d.target);
    d.maxForce = readFloatKey(L, index, "maxForce");
    spec.frequency = readFloatKey(L, index, "frequencyHz");
    spec.dampingRatio = readFloatKey(L, index, "dampingRatio");
}

void readWheel(lua_State* L, int index, JointSpec& spec) {
    b2WheelJointDef& d = spec.wheel;
    initAnchor(
        L, index, 2, [](JointSpec& s, b2Body* a, b2Body* b, const b2Vec2* v) { s.wheel.Initialize(a, b, v[0], v[1]); },
        spec);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    readVec2Key(L, index, "localAxisA", d.localAxisA);
    d.enableMotor = readBoolKey(L, index, "enableMotor");
    d.maxMotorTorque = readFloatKey(L, index, "maxMotorTorque");
    d.motorSpeed = readFloatKey(L, index, "motorSpeed");
    spec.frequency = readFloatKey(L, index, "frequencyHz");
    spec.dampingRatio = readFloatKey(L, index, "dampingRatio");
}

void readWeld(lua_State* L, int index, JointSpec& spec) {
    b2WeldJointDef& d = spec.weld;
    initAnchor(
        L, index, 1, [](JointSpec& s, b2Body* a, b2Body* b, const b2Vec2* v) { s.weld.Initialize(a, b, v[0]); }, spec);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    d.referenceAngle = readFloatKey(L, index, "referenceAngle");
}

void readFriction(lua_State* L, int index, JointSpec& spec) {
    b2FrictionJointDef& d = spec.friction;
    initAnchor(
        L, index, 1, [](JointSpec& s, b2Body* a, b2Body* b, const b2Vec2* v) { s.friction.Initialize(a, b, v[0]); },
        spec);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    d.maxForce = readFloatKey(L, index, "maxForce");
    d.maxTorque = readFloatKey(L, index, "maxTorque");
}

void readRope(lua_State* L, int index, JointSpec& spec) {
    b2DistanceJointDef& d = spec.distance;
    // A rope's anchors start where Box2D 2.3's rope definition put them.
    d.localAnchorA.Set(-1.0f, 0.0f);
    d.localAnchorB.Set(1.0f, 0.0f);
    readVec2Key(L, index, "localAnchorA", d.localAnchorA);
    readVec2Key(L, index, "localAnchorB", d.localAnchorB);
    spec.length = readFloatKey(L, index, "maxLength");
}

}  // namespace

b2JointDef* JointSpec::def() {
    switch (type) {
        case kRevoluteJoint:
            return &revolute;
        case kPrismaticJoint:
            return &prismatic;
        case kDistanceJoint:
        case kRopeJoint:
            return &distance;
        case kPulleyJoint:
            return &pulley;
        case kMouseJoint:
            return &mouse;
        case kGearJoint:
            return &gear;
        case kWheelJoint:
            return &wheel;
        case kWeldJoint:
            return &weld;
        case kFrictionJoint:
            return &friction;
        default:
            return nullptr;
    }
}

JointSpec readJointDef(lua_State* L, int index) {
    index = lua_absindex(L, index);
    JointSpec spec;
    luaL_checkstack(L, 16, nullptr);
    lua_getfield(L, index, "type");  // a value that cannot be indexed raises Lua's own error here
    const int type = getInt(L, -1);
    lua_pop(L, 1);
    if (type < 1 || type > kJointKindCount || lua_type(L, index) != LUA_TTABLE) return spec;
    spec.type = type;
    int joint1 = 0, joint2 = 0;
    switch (type) {
        case kRevoluteJoint:
            readRevolute(L, index, spec);
            break;
        case kPrismaticJoint:
            readPrismatic(L, index, spec);
            break;
        case kDistanceJoint:
            readDistance(L, index, spec);
            break;
        case kPulleyJoint:
            readPulley(L, index, spec);
            break;
        case kMouseJoint:
            readMouse(L, index, spec);
            break;
        case kGearJoint:
            joint1 = objectKey(L, index, "joint1");
            joint2 = objectKey(L, index, "joint2");
            spec.gear.ratio = readFloatKey(L, index, "ratio");
            break;
        case kWheelJoint:
            readWheel(L, index, spec);
            break;
        case kWeldJoint:
            readWeld(L, index, spec);
            break;
        case kFrictionJoint:
            readFriction(L, index, spec);
            break;
        case kRopeJoint:
            readRope(L, index, spec);
            break;
        default:
            break;
    }
    const int bodyA = objectKey(L, index, "bodyA");
    const int bodyB = objectKey(L, index, "bodyB");
    spec.collideConnected = readBoolKey(L, index, "collideConnected");
    // The last read is done: from here on no Lua runs before the world uses the pointers.
    spec.bodyA = Self<Body>(L, bodyA);
    spec.bodyB = Self<Body>(L, bodyB);
    if (joint1) spec.joint1 = Self<Joint>(L, joint1);
    if (joint2) spec.joint2 = Self<Joint>(L, joint2);
    return spec;
}

}  // namespace kelo::physics
