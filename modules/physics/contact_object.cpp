#include "modules/physics/contact_object.h"

#include <cstdint>

#include "modules/physics/physics_checks.h"
#include "modules/physics/physics_fixture.h"
#include "modules/physics/physics_values.h"

namespace kelo::physics {

namespace {

const char kContactMeta[] = "physics.contact";

// Each method forwards to the b2Contact of the same name; a contact whose callback returned, or another value as
// self, does nothing.
template <int (*F)(lua_State*, b2Contact&)>
int contactMethod(lua_State* L) {
    b2Contact* contact = toContact(L, 1);
    return contact ? F(L, *contact) : 0;
}

int GetId(lua_State* L, b2Contact& c) {
    lua_pushinteger(L, static_cast<lua_Integer>(reinterpret_cast<uintptr_t>(&c)));
    return 1;
}

int GetManifold(lua_State* L, b2Contact& c) { return pushManifold(L, c.GetManifold()); }

int GetWorldManifold(lua_State* L, b2Contact& c) {
    b2WorldManifold manifold;
    c.GetWorldManifold(&manifold);
    return pushWorldManifold(L, manifold);
}

int IsTouching(lua_State* L, b2Contact& c) {
    lua_pushboolean(L, c.IsTouching());
    return 1;
}

int IsEnabled(lua_State* L, b2Contact& c) {
    lua_pushboolean(L, c.IsEnabled());
    return 1;
}

int GetFixtureA(lua_State* L, b2Contact& c) { return pushFixture(L, c.GetFixtureA()); }
int GetFixtureB(lua_State* L, b2Contact& c) { return pushFixture(L, c.GetFixtureB()); }

int SetEnabled(lua_State* L, b2Contact& c) {
    c.SetEnabled(lua_toboolean(L, 2));
    return 0;
}

int SetFriction(lua_State* L, b2Contact& c) {
    lua_Number v = lua_tonumber(L, 2);
    float friction = static_cast<float>(v);
    if (validNonNegative(friction)) c.SetFriction(friction);
    return 0;
}

int GetFriction(lua_State* L, b2Contact& c) {
    lua_pushnumber(L, c.GetFriction());
    return 1;
}

int ResetFriction(lua_State*, b2Contact& c) {
    c.ResetFriction();
    return 0;
}

int SetRestitution(lua_State* L, b2Contact& c) {
    float restitution = static_cast<float>(lua_tonumber(L, 2));
    if (finite(restitution)) c.SetRestitution(restitution);
    return 0;
}

int GetRestitution(lua_State* L, b2Contact& c) {
    lua_pushnumber(L, c.GetRestitution());
    return 1;
}

int ResetRestitution(lua_State*, b2Contact& c) {
    c.ResetRestitution();
    return 0;
}

const luaL_Reg kContactMethods[] = {
    {"GetId", contactMethod<GetId>},
    {"GetManifold", contactMethod<GetManifold>},
    {"GetWorldManifold", contactMethod<GetWorldManifold>},
    {"IsTouching", contactMethod<IsTouching>},
    {"IsEnabled", contactMethod<IsEnabled>},
    {"GetFixtureA", contactMethod<GetFixtureA>},
    {"GetFixtureB", contactMethod<GetFixtureB>},
    {"SetEnabled", contactMethod<SetEnabled>},
    {"SetFriction", contactMethod<SetFriction>},
    {"GetFriction", contactMethod<GetFriction>},
    {"ResetFriction", contactMethod<ResetFriction>},
    {"SetRestitution", contactMethod<SetRestitution>},
    {"GetRestitution", contactMethod<GetRestitution>},
    {"ResetRestitution", contactMethod<ResetRestitution>},
    {nullptr, nullptr},
};

}  // namespace

void pushContactMetatable(lua_State* L) {
    if (luaL_newmetatable(L, kContactMeta)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        luaL_setfuncs(L, kContactMethods, 0);
    }
}

b2Contact** pushContact(lua_State* L, b2Contact* contact) {
    auto** payload = static_cast<b2Contact**>(lua_newuserdatauv(L, sizeof(b2Contact*), 1));
    *payload = contact;
    pushContactMetatable(L);
    lua_setmetatable(L, -2);
    return payload;
}

b2Contact* toContact(lua_State* L, int index) {
    auto** payload = static_cast<b2Contact**>(luaL_testudata(L, index, kContactMeta));
    return payload ? *payload : nullptr;
}

}  // namespace kelo::physics
