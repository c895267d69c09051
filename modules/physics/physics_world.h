#pragma once
// A script's physics world: the b2World, the Lua table it answers to, and the contact callbacks that call Lua
// methods of that table by name.
//
// The guard: Box2D 2.4.1 asserts when bodies or fixtures are created, destroyed, moved or retyped while it steps, and
// Lua also runs while Box2D walks its lists outside a step (EndContact inside a destroy, query reports). Every call
// that may run Lua enters the world's callback scope; while the scope is held or the world is locked the world is
// busy: create and set calls that Box2D cannot take then are refused, destroys wait in a queue that the outermost
// scope empties when it ends, and Step and Release are refused.
//
// The hold: every script method of a world or of one of its objects holds the world while it runs, since reading an
// argument may run Lua (a metamethod, a finaliser) that destroys or releases what the method works on. While held,
// destroys wait in the same queue, and a Release or a collected box takes effect when the last hold ends.
#include <box2d/box2d.h>
#include <lua.hpp>
#include <string>
#include <vector>

#include "engine/engine_alloc.h"
#include "modules/physics/physics_values.h"
#include "lua/lua_ref.h"
#include "lua/lua_tracked_box.h"

namespace kelo::physics {

// User values of a world's box (an owned box's two): its table and its anchor table.
constexpr int kWorldTableValue = kOwnedBoxValue;
constexpr int kWorldAnchorsValue = kOwnedBoxValue + 1;

// Step's velocity and position iteration counts are clamped to 0..kMaxStepIterations.
constexpr int kMaxStepIterations = 1000;

class Body;
class Fixture;
class Joint;
struct JointSpec;

class World : public KeloObject, public b2ContactListener {
public:
    World();
    ~World() override;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;
    void PreSolve(b2Contact* contact, const b2Manifold* oldManifold) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

    // Pushes the world's Lua table, whose `this` box owns the world.
    int PushToLua(lua_State* L);
    // Pushes the anchor table of the world's objects; false (with nil pushed) when the world has none any more.
    bool pushAnchors(lua_State* L);
    // The world's box was collected: the world goes now, or when the outermost world call ends.
    static void Collect(lua_State* L, World* world, int box);

    // Null when the world is busy or the definition is one Box2D would assert on (both logged).
    Body* CreateBody(const BodySpec& spec);
    // Null (logged) when the world is busy, or the definition names no kind, bodies that are not two distinct
    // bodies of this world, gear joints that are not revolute or prismatic joints of this world, or numbers Box2D
    // asserts on.
    Joint* CreateJoint(JointSpec& spec);
    // Destroys a joint of this world now, or when the outermost callback scope ends (another world's is refused).
    void DestroyJoint(Joint* joint);
    // Whether a gear joint of this world needs the body enabled: Box2D's solver reads the first body of each of a
    // gear's joints by its island slot, and a disabled body has none (an unset index).
    bool gearsNeed(const b2Body* body) const;
    // Destroys the b2Joint and deletes its object; gear joints that use it go first, since they would dangle.
    void destroyJointNow(b2Joint* joint);
    // The calls below may run Lua (EndContact); `L` is the calling state.
    // Destroys a body of this world now, or when the outermost callback scope ends; a body of another world is
    // refused. A body already on its way out is left alone.
    void DestroyBody(lua_State* L, Body* body);
    // The same for a fixture of the given body of this world.
    void DestroyFixture(lua_State* L, Body* body, Fixture* fixture);
    // False (logged) when refused: busy world or a non-finite time step.
    bool Step(lua_State* L, float dt, int velocityIterations, int positionIterations);
    // Deletes the world when it is neither busy nor held; a held world goes when its last hold ends (kDeferred).
    // Refused (logged) while busy.
    enum class Released { Refused, Now, Deferred };
    static Released Release(lua_State* L, World* world);

    // A script method's hold (see above). Drop may delete the world and its objects: the caller touches none of
    // them afterwards.
    void Hold() { ++held_; }
    void Drop(lua_State* L);

    bool busy() const { return depth_ > 0 || world_->IsLocked(); }
    // Callback scope. Leaving the outermost scope runs the queued destroys; the caller must not touch bodies or
    // fixtures it holds afterwards, since those destroys (or the Lua they run) may have deleted them.
    // `L` is the state of the running call: callbacks and table updates use its stack (a coroutine's, say).
    void enter(lua_State* L) {
        if (depth_++ == 0) state_ = L;
    }
    // Deletes the world when it was orphaned (its box collected during a callback): the caller must not touch it
    // afterwards.
    void leave();
    lua_State* state() const { return state_ ? state_ : self_.L; }
    // Deletion of a queued object by another road (its body went) takes it off the queue.
    void forget(const void* object);

    b2World* world() const { return world_; }
    LuaRef& self() { return self_; }

    std::string beginContactName, endContactName, preSolveName, postSolveName;
    // Set while DrawDebugData draws: Box2D holds one view per world, so a drawing call made from a drawing callback
    // of the same world is refused rather than left to take the view from under the outer one.
    bool drawing = false;

private:
    struct Pending {
        Body* body;        // null for a joint
        Fixture* fixture;  // null for a body or a joint
        Joint* joint;      // null for a body or a fixture
    };

    void destroyBodyNow(Body* body);
    void destroyFixtureNow(Body* body, Fixture* fixture);
    void flush();

    b2World* world_;
    LuaRef self_;
    lua_State* state_ = nullptr;
    int collecting_ = 0;  // stack index of the anchor table while a collected world is deleted
    bool orphaned_ = false;
    bool released_ = false;
    int depth_ = 0;
    int held_ = 0;
    bool flushing_ = false;
    std::vector<Pending> pending_;
};

// The refusal log of the module: one line per refused call.
void Refuse(const char* what);

}  // namespace kelo::physics
