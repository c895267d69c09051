#pragma once
// A script's handle on one Box2D fixture. The b2Fixture's user data points here for the fixture's whole life; the
// body's operations create and destroy the b2Fixture, never this object.
#include <box2d/box2d.h>
#include <lua.hpp>

#include "engine/engine_alloc.h"
#include "lua/lua_ref.h"

namespace kelo::physics {

class Body;

class Fixture : public KeloObject {
public:
    Fixture(b2Fixture* fixture, Body* owner);
    // Clears the Lua table's `this`; the b2Fixture is left alone.
    virtual ~Fixture();

    int PushToLua(lua_State* L);
    // A script method holds the object's world while it runs (see World).
    void Hold();
    void Drop(lua_State* L);

    b2Fixture* fixture() const { return fixture_; }
    Body* body() const { return owner_; }
    LuaRef& self() { return self_; }
    bool dying = false;

private:
    b2Fixture* fixture_;
    LuaRef self_;
    Body* owner_;  // kept, since the b2Fixture is gone when this object is deleted
};

inline Fixture* FixtureOf(b2Fixture* fixture) {
    return fixture ? reinterpret_cast<Fixture*>(fixture->GetUserData().pointer) : nullptr;
}

int pushFixture(lua_State* L, b2Fixture* fixture);

}  // namespace kelo::physics
