// The Lua class "physics.fixture": the methods of a fixture object.
#include "modules/physics/fixture_methods.h"

#include "modules/physics/physics_body.h"
#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_fixture.h"
#include "modules/physics/physics_values.h"
#include "modules/physics/physics_world.h"
#include "modules/physics/lua_object_release.h"
#include "script/lua/lua_binding.h"
#include "lua/lua_tracked_box.h"

namespace kelo::physics {

namespace {

int TestPoint(lua_State* L, Fixture& self) { return pushBool(L, self.fixture()->TestPoint(getVec2(L, 2))); }
int GetBody(lua_State* L, Fixture& self) { return pushBody(L, self.fixture()->GetBody()); }
int GetType(lua_State* L, Fixture& self) { return pushInt(L, self.fixture()->GetType()); }

int SetSensor(lua_State* L, Fixture& self) {
    if (self.fixture()->IsSensor() != static_cast<bool>(lua_toboolean(L, 2))) WakeIfStatic(self.fixture()->GetBody());
    self.fixture()->SetSensor(lua_toboolean(L, 2));
    return 0;
}

int IsSensor(lua_State* L, Fixture& self) { return pushBool(L, self.fixture()->IsSensor()); }

int SetFilterData(lua_State* L, Fixture& self) {
    self.fixture()->SetFilterData(getFilter(L, 2));
    return 0;
}

int GetFilterData(lua_State* L, Fixture& self) { return pushFilter(L, self.fixture()->GetFilterData()); }

int GetMassData(lua_State* L, Fixture& self) {
    b2MassData data;
    self.fixture()->GetMassData(&data);
    return pushMassData(L, data);
}

int SetDensity(lua_State* L, Fixture& self) {
    float density = getFloat(L, 2);
    if (!validNonNegative(density)) {
        Refuse("SetDensity refused: negative or non-finite value");
        return 0;
    }
    // The body's next mass reset must still be one Box2D can make.
    const float before = self.fixture()->GetDensity();
    self.fixture()->SetDensity(density);
    if (!validMassReset(self.fixture()->GetBody())) {
        self.fixture()->SetDensity(before);
        Refuse("SetDensity refused: the body's mass would not be finite");
    }
    return 0;
}

int GetDensity(lua_State* L, Fixture& self) { return pushFloat(L, self.fixture()->GetDensity()); }

int SetFriction(lua_State* L, Fixture& self) {
    float friction = getFloat(L, 2);
    if (!validNonNegative(friction))
        Refuse("SetFriction refused: negative or non-finite value");
    else
        self.fixture()->SetFriction(friction);
    return 0;
}

int GetFriction(lua_State* L, Fixture& self) { return pushFloat(L, self.fixture()->GetFriction()); }

int SetRestitution(lua_State* L, Fixture& self) {
    float restitution = getFloat(L, 2);
    if (!finite(restitution))
        Refuse("SetRestitution refused: non-finite value");
    else
        self.fixture()->SetRestitution(restitution);
    return 0;
}

int GetRestitution(lua_State* L, Fixture& self) { return pushFloat(L, self.fixture()->GetRestitution()); }

int GetAABB(lua_State* L, Fixture& self) {
    // Box2D keeps the AABBs only while the body is enabled, one per child of the shape.
    b2Fixture* fixture = self.fixture();
    int32_t child = getInt(L, 2);
    if (!fixture->GetBody()->IsEnabled() || child < 0 || child >= fixture->GetShape()->GetChildCount()) return 0;
    return pushAABB(L, fixture->GetAABB(child));
}

// 2.4.1's chains keep their ghost vertices in public fields of the fixture's own copy of the shape.
int setGhost(lua_State* L, Fixture& self, bool prev) {
    if (self.fixture()->GetType() != b2Shape::e_chain) return 0;
    b2Vec2 v = getVec2(L, 2);
    if (!finite(v)) {
        Refuse("SetPrevVertex/SetNextVertex refused: non-finite value");
        return 0;
    }
    auto* chain = static_cast<b2ChainShape*>(self.fixture()->GetShape());
    (prev ? chain->m_prevVertex : chain->m_nextVertex) = v;
    return 0;
}

int SetPrevVertex(lua_State* L, Fixture& self) { return setGhost(L, self, true); }
int SetNextVertex(lua_State* L, Fixture& self) { return setGhost(L, self, false); }

const luaL_Reg kFixtureMethods[] = {
    {"TestPoint", HeldMethod<Fixture, TestPoint>},
    {"GetBody", HeldMethod<Fixture, GetBody>},
    {"GetType", HeldMethod<Fixture, GetType>},
    {"SetSensor", HeldMethod<Fixture, SetSensor>},
    {"IsSensor", HeldMethod<Fixture, IsSensor>},
    {"SetFilterData", HeldMethod<Fixture, SetFilterData>},
    {"GetFilterData", HeldMethod<Fixture, GetFilterData>},
    {"GetMassData", HeldMethod<Fixture, GetMassData>},
    {"SetDensity", HeldMethod<Fixture, SetDensity>},
    {"GetDensity", HeldMethod<Fixture, GetDensity>},
    {"SetFriction", HeldMethod<Fixture, SetFriction>},
    {"GetFriction", HeldMethod<Fixture, GetFriction>},
    {"SetRestitution", HeldMethod<Fixture, SetRestitution>},
    {"GetRestitution", HeldMethod<Fixture, GetRestitution>},
    {"GetAABB", HeldMethod<Fixture, GetAABB>},
    {"SetPrevVertex", HeldMethod<Fixture, SetPrevVertex>},
    {"SetNextVertex", HeldMethod<Fixture, SetNextVertex>},
    {nullptr, nullptr},
};

}  // namespace

void pushFixtureMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kFixtureClass)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, kFixtureMethods, 0);
    }
}

int Fixture::PushToLua(lua_State* L) {
    lua_createtable(L, 0, 1);
    pushFixtureMetatable(L);
    lua_setmetatable(L, -2);
    pushTrackedThis(L, this);
    lua_setfield(L, -2, "this");
    anchorLuaObject(L, *owner_->world(), -1, self_);
    return 1;
}

}  // namespace kelo::physics
