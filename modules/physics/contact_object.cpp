#include "modules/physics/contact_object.h"

namespace kelo::physics {

namespace {
const char kContactMeta[] = "physics.contact";
}

b2Contact** pushContact(lua_State* L, b2Contact* contact)
{
    auto** payload = static_cast<b2Contact**>(lua_newuserdatauv(L, sizeof(b2Contact*), 1));
    *payload = contact;
    if (luaL_newmetatable(L, kContactMeta)) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
    }
    lua_setmetatable(L, -2);
    return payload;
}

b2Contact* toContact(lua_State* L, int index)
{
    auto** payload = static_cast<b2Contact**>(luaL_testudata(L, index, kContactMeta));
    return payload ? *payload : nullptr;
}

}  // namespace kelo::physics
