#pragma once
// Methods that hold their object while they run. Reading an argument can run Lua (a metamethod, or a finaliser of
// the collection step an allocation makes) that releases the very object the method works on; a release of a held
// object takes effect when the method returns.
//
// T provides Hold() and Drop(lua_State*): Drop ends a hold and may delete the object, the caller does not touch it
// afterwards. Held<T> gives the two to objects that are simply deleted.
#include <lua.hpp>

#include "lua/lua_object.h"

namespace kelo {

// Calls `body` with the function's arguments under a protected call, `object` as its first upvalue; leaves the
// results, or the error value, on the stack and returns the call's status.
int callHeldBody(lua_State* L, lua_CFunction body, void* object);

template <class T, int (*Fn)(lua_State*, T&)>
int HeldBody(lua_State* L) {
    return Fn(L, *static_cast<T*>(lua_touserdata(L, lua_upvalueindex(1))));
}

// A method table entry as Method<T, Fn>. The hold is taken before anything can allocate, and a protected call
// lets an error end it too.
template <class T, int (*Fn)(lua_State*, T&)>
int HeldMethod(lua_State* L) {
    T* self = Self<T>(L);
    if (!self) return 0;
    self->Hold();
    const int status = callHeldBody(L, HeldBody<T, Fn>, self);
    self->Drop(L);
    if (status != LUA_OK) return lua_error(L);
    return lua_gettop(L);
}

// The hold of an object whose end is a plain delete: Delete deletes it now, or when the last hold ends.
template <class T>
class Held {
public:
    void Hold() { ++held_; }
    void Drop(lua_State*) {
        if (--held_ == 0 && doomed_) delete static_cast<T*>(this);
    }
    void Delete() {
        if (held_ > 0)
            doomed_ = true;
        else
            delete static_cast<T*>(this);
    }

private:
    int held_ = 0;
    bool doomed_ = false;
};

}  // namespace kelo
