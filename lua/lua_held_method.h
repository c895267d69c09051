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

using HoldDrop = void (*)(lua_State* L, void* object);

// Ends the hold on `object` (taken already) when the running C function returns or an error leaves it: a
// to-be-closed value takes the place of argument 1 (`self`), so the body runs in the function's own call and its
// errors read as the direct call's. The body must not read argument 1 or move it.
void dropHoldOnExit(lua_State* L, void* object, HoldDrop drop);

// Holds `self` (a live object) until the running C function returns or an error leaves it; argument 1 is then the
// hold's, as for dropHoldOnExit. An allocation is a call out: a function that looks its object up again after
// reading its arguments (a maker) takes the hold there, before it builds and pushes anything.
template <class T>
void HoldUntilReturn(lua_State* L, T* self) {
    self->Hold();
    dropHoldOnExit(L, self, [](lua_State* S, void* object) { static_cast<T*>(object)->Drop(S); });
}

// A method table entry as Method<T, Fn>. The hold is taken before anything can allocate.
template <class T, int (*Fn)(lua_State*, T&)>
int HeldMethod(lua_State* L) {
    T* self = Self<T>(L);
    if (!self) return 0;
    HoldUntilReturn(L, self);
    return Fn(L, *self);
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
