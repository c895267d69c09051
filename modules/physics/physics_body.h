#pragma once
// A script's handle on one Box2D body. The b2Body's user data points here for the body's whole life.
#include <box2d/box2d.h>
#include <lua.hpp>

#include "engine/engine_alloc.h"
#include "modules/physics/physics_values.h"
#include "lua/lua_ref.h"

namespace kelo::physics {

class World;
class Fixture;

class Body : public KeloObject {
public:
    Body(b2Body* body, World* world);
    // Destroys the body's fixtures, its joints and the b2Body, then clears the Lua table's `this`.
    virtual ~Body();

    int PushToLua(lua_State* L);
    // A script method holds the object's world while it runs (see World).
    void Hold();
    void Drop(lua_State* L);

    // Null when the world is busy or the definition gives no shape Box2D accepts (both logged).
    Fixture* CreateFixture(const FixtureSpec& spec);
    // The calls below that Box2D refuses while stepping, or that may run Lua (EndContact) or rebuild the broad
    // phase, do nothing (logged) while the world is busy or with a value Box2D asserts on. After SetType and
    // SetEnabled return, this object may be gone (a queued destroy ran).
    // `method` is the script's method (SetPos, SetAngle, SetTransform), which a refusal names.
    void SetTransform(const b2Vec2& position, float angle, const char* method = "SetTransform");
    void SetType(lua_State* L, int type);
    void SetEnabled(lua_State* L, bool flag);
    void SetMassData(const b2MassData& data);

    // Box2D 2.4.1 keeps no awake flag for static bodies; 2.3 kept one and scripts read it. These answer as 2.3:
    // a static body's flag is set by its definition, SetAwake, and whatever woke bodies in 2.3 (a type change,
    // sleep disallowed, a contact that begins or ends, a sensor change, a joint destroyed).
    bool IsAwake() const;
    void SetAwake(bool flag);
    // Sets the static flag alone: Box2D 2.4.1 wakes the other kinds itself where it should.
    void WakeIfStatic() { staticAwake_ = true; }

    b2Body* body() const { return body_; }
    World* world() const { return world_; }
    LuaRef& self() { return self_; }
    // Set once a destroy is asked for, so a second request (an EndContact handler run by the destroy) is ignored.
    bool dying = false;

private:
    bool staticAwake_ = false;
    b2Body* body_;
    LuaRef self_;
    World* world_;
};

// The Body of a b2Body (null when it has none).
inline Body* BodyOf(b2Body* body) { return body ? reinterpret_cast<Body*>(body->GetUserData().pointer) : nullptr; }

// WakeIfStatic on the Body of a b2Body (nothing when it has none).
inline void WakeIfStatic(b2Body* body) {
    if (Body* owner = BodyOf(body)) owner->WakeIfStatic();
}

// Pushes the body's own Lua table (nil when it has none).
int pushBody(lua_State* L, b2Body* body);
// Pushes an object's table through its link (nil when it has none) on the stack of `L`.

}  // namespace kelo::physics
