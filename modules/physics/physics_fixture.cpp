/*
 * Ties a Fixture object to its b2Fixture through the fixture's user data and forwards a running
 * method's hold and drop to the owning body's world. On deletion the object forgets itself in the
 * world and releases its Lua table. pushFixture maps a b2Fixture back to that table, or pushes nil
 * when it finds no object.
 */
#include "modules/physics/physics_fixture.h"

#include "modules/physics/lua_object_release.h"
#include "modules/physics/physics_body.h"
#include "modules/physics/physics_world.h"

namespace kelo::physics {

Fixture::Fixture(b2Fixture* fixture, Body* owner) : fixture_(fixture), owner_(owner) {
    fixture_->GetUserData().pointer = reinterpret_cast<uintptr_t>(this);
}

Fixture::~Fixture() {
    owner_->world()->forget(this);
    releaseLuaObject(owner_->world()->state(), owner_->world(), self_, this);
}

void Fixture::Hold() { owner_->world()->Hold(); }
void Fixture::Drop(lua_State* L) { owner_->world()->Drop(L); }

int pushFixture(lua_State* L, b2Fixture* fixture) {
    Fixture* owner = FixtureOf(fixture);
    if (!owner) {
        lua_pushnil(L);
        return 1;
    }
    return pushObjectTable(L, *owner->body()->world(), owner->self());
}

}  // namespace kelo::physics
