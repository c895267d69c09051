#pragma once
// A script's handle on one Box2D joint, of one of ten kinds. The b2Joint's user data points here for the joint's
// whole life; the world creates and destroys the b2Joint and deletes this object with it.
//
// The module's joints behave as Box2D 2.3's on Box2D 2.4.1: the rope is a distance joint that remembers it is a
// rope, and the springs of distance, mouse and wheel joints are set from a frequency and a damping ratio. Those two
// values and the distance joint's length are kept here as the script gave them, since 2.4.1 keeps only stiffness,
// damping and a clamped length.
#include <box2d/box2d.h>
#include <lua.hpp>
#include <vector>

#include "engine/engine_alloc.h"
#include "lua/lua_object.h"
#include "lua/lua_ref.h"

namespace kelo::physics {

class World;

// The joint kinds, numbered as the scripts number them (Box2D 2.3's joint types).
enum JointKind {
    kRevoluteJoint = 1,
    kPrismaticJoint = 2,
    kDistanceJoint = 3,
    kPulleyJoint = 4,
    kMouseJoint = 5,
    kGearJoint = 6,
    kWheelJoint = 7,
    kWeldJoint = 8,
    kFrictionJoint = 9,
    kRopeJoint = 10,
};
constexpr int kJointKindCount = 10;

using MethodList = std::vector<luaL_Reg>;

class Joint : public KeloObject {
public:
    explicit Joint(int kind) : kind_(kind) {}
    // Clears the Lua table's `this`; the b2Joint is left alone.
    virtual ~Joint();
    // The methods of the kind's class: the common ones, then the class's own.
    virtual void GetMethods(MethodList& list) const;

    int PushToLua(lua_State* L);
    // A script method holds the object's world while it runs (see World).
    void Hold();
    void Drop(lua_State* L);
    // Takes the b2Joint the world made for this object.
    void bind(b2Joint* joint, World* world);

    int kind() const { return kind_; }
    b2Joint* joint() const { return joint_; }
    World* world() const { return world_; }
    LuaRef& self() { return self_; }

    // The values as the script gave them (distance: length, frequency, ratio; mouse, wheel: frequency, ratio;
    // rope: its maximum length as `length`).
    float length = 0.0f;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    // Set once a destroy is asked for.
    bool dying = false;

private:
    int kind_;
    b2Joint* joint_ = nullptr;
    World* world_ = nullptr;
    LuaRef self_;
};

class RevoluteJoint : public Joint {
public:
    RevoluteJoint() : Joint(kRevoluteJoint) {}
    void GetMethods(MethodList& list) const override;
};

class PrismaticJoint : public Joint {
public:
    PrismaticJoint() : Joint(kPrismaticJoint) {}
    void GetMethods(MethodList& list) const override;
};

class DistanceJoint : public Joint {
public:
    DistanceJoint() : Joint(kDistanceJoint) {}
    void GetMethods(MethodList& list) const override;
};

class PulleyJoint : public Joint {
public:
    PulleyJoint() : Joint(kPulleyJoint) {}
    void GetMethods(MethodList& list) const override;
};

class MouseJoint : public Joint {
public:
    MouseJoint() : Joint(kMouseJoint) {}
    void GetMethods(MethodList& list) const override;
};

class GearJoint : public Joint {
public:
    GearJoint() : Joint(kGearJoint) {}
    void GetMethods(MethodList& list) const override;
};

class WheelJoint : public Joint {
public:
    WheelJoint() : Joint(kWheelJoint) {}
    void GetMethods(MethodList& list) const override;
};

class WeldJoint : public Joint {
public:
    WeldJoint() : Joint(kWeldJoint) {}
    void GetMethods(MethodList& list) const override;
};

class FrictionJoint : public Joint {
public:
    FrictionJoint() : Joint(kFrictionJoint) {}
    void GetMethods(MethodList& list) const override;
};

class RopeJoint : public Joint {
public:
    RopeJoint() : Joint(kRopeJoint) {}
    void GetMethods(MethodList& list) const override;
};

// A new, unbound joint object of the kind (1..10), or null for any other number.
Joint* NewJoint(int kind);
// The Lua class name of the kind's objects (null outside 1..10).
const char* JointClassName(int kind);
// Pushes the kind's metatable, made with its class's methods on first use in the state.
void pushJointMetatable(lua_State* L, int kind);

// The joint object of a b2Joint (null when it has none).
inline Joint* JointOf(b2Joint* joint) {
    return joint ? reinterpret_cast<Joint*>(joint->GetUserData().pointer) : nullptr;
}

// Appends a class's own list (ending with an empty pair) to a method list.
void appendMethods(MethodList& list, const luaL_Reg* own);
// The four common methods every class but the pulley's lists again at the head of its own list.
extern const luaL_Reg kJointAnchorMethods[];

}  // namespace kelo::physics

namespace kelo {

// Every joint reaches Lua through a Joint pointer; the classes' methods check the exact class.
template <class T>
struct ScriptBase<T, std::enable_if_t<std::is_base_of_v<physics::Joint, T>>> {
    using type = physics::Joint;
};

}  // namespace kelo
