/*
 * Gives each joint object its Lua side: a table whose metatable is the kind's class, holding the
 * object under `this` and, once bound, anchored in its world. Each kind's method list is collected
 * a single time, by building and deleting one throwaway object per kind, and is then reused by
 * every metatable made in any state. The destructor forgets the object in its world and releases
 * its table, or releases it with no world when the joint was never bound.
 */
#include "modules/physics/physics_joint.h"

#include "modules/physics/lua_object_release.h"
#include "modules/physics/physics_world.h"
#include "lua/lua_tracked_box.h"

namespace kelo::physics {

namespace {

const char* const kClassNames[kJointKindCount] = {
    "physics.joint.revolute", "physics.joint.prismatic", "physics.joint.distance", "physics.joint.pulley",
    "physics.joint.mouse",    "physics.joint.gear",      "physics.joint.wheel",    "physics.joint.weld",
    "physics.joint.friction", "physics.joint.rope",
};

// The method list of each kind, collected once: the lists hold only constant function pointers.
const luaL_Reg* methodsOf(int kind) {
    // Built on the first call and shared after that. Slot kind-1 holds that kind's list, ended by
    // the null pair that luaL_setfuncs stops at.
    static const std::vector<MethodList> lists = [] {
        std::vector<MethodList> all(kJointKindCount);
        for (int k = 1; k <= kJointKindCount; ++k) {
            Joint* joint = NewJoint(k);
            joint->GetMethods(all[k - 1]);
            delete joint;
            all[k - 1].push_back(luaL_Reg{nullptr, nullptr});
        }
        return all;
    }();
    // Valid only for kinds 1..kJointKindCount.
    return lists[kind - 1].data();
}

}  // namespace

Joint::~Joint() {
    if (world_) {
        world_->forget(this);
        releaseLuaObject(world_->state(), world_, self_, this);
    } else {
        releaseLuaObject(nullptr, nullptr, self_, this);
    }
}

void Joint::Hold() { world_->Hold(); }
void Joint::Drop(lua_State* L) { world_->Drop(L); }

void Joint::bind(b2Joint* joint, World* world) {
    joint_ = joint;
    world_ = world;
    // This pointer is how JointOf finds the object again from a b2Joint.
    joint_->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
}

int Joint::PushToLua(lua_State* L) {
    lua_createtable(L, 0, 1);
    pushJointMetatable(L, kind_);
    lua_setmetatable(L, -2);
    pushTrackedThis(L, this);
    lua_setfield(L, -2, "this");
    // An unbound joint gets a table but is anchored in no world.
    if (world_) anchorLuaObject(L, *world_, -1, self_);
    return 1;
}

Joint* NewJoint(int kind) {
    switch (kind) {
        case kRevoluteJoint:
            return new RevoluteJoint;
        case kPrismaticJoint:
            return new PrismaticJoint;
        case kDistanceJoint:
            return new DistanceJoint;
        case kPulleyJoint:
            return new PulleyJoint;
        case kMouseJoint:
            return new MouseJoint;
        case kGearJoint:
            return new GearJoint;
        case kWheelJoint:
            return new WheelJoint;
        case kWeldJoint:
            return new WeldJoint;
        case kFrictionJoint:
            return new FrictionJoint;
        case kRopeJoint:
            return new RopeJoint;
        default:
            return nullptr;
    }
}

const char* JointClassName(int kind) { return kind >= 1 && kind <= kJointKindCount ? kClassNames[kind - 1] : nullptr; }

void pushJointMetatable(lua_State* L, int kind) {
    // luaL_newmetatable returns false when the name is already registered, so the methods are set
    // only the first time in each state. The metatable is its own __index, so lookups on object
    // tables reach the class's functions.
    if (luaL_newmetatable(L, JointClassName(kind))) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, methodsOf(kind), 0);
    }
}

void appendMethods(MethodList& list, const luaL_Reg* own) {
    // Pairs are copied up to the null name that ends the list. The end pair itself is not copied.
    for (; own->name; ++own) list.push_back(*own);
}

}  // namespace kelo::physics
