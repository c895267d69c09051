#pragma once
// The Lua side of a native object: a table whose field `this` holds an 8-byte full userdata carrying the native
// pointer. The box's first user value marks it as a box of ours, the second names the native class it was made
// for, so a foreign userdata (a socket, a file) or an object of another class is never taken for the one a method
// expects. A released object's box is zeroed, so a script that kept the box itself reaches nothing.
#include <lua.hpp>

#include "lua/script_class.h"

namespace kelo {

// One tag per native base type; its address is what a box carries.
template <class Base>
inline const char kScriptTag = 0;

template <class T>
const void* ScriptTag() {
    return &kScriptTag<ScriptBaseOf<T>>;
}

// Pushes a new box for the pointer (no metatable, no finaliser; owners that need one set their own).
void pushThisBox(lua_State* L, void* native, const void* tag);

template <class T>
void pushThis(lua_State* L, T* native) {
    using Base = ScriptBaseOf<T>;
    pushThisBox(L, static_cast<Base*>(native), ScriptTag<Base>());
}

// Pointer of the box at the index when it carries the tag (any class when the tag is null); null for every other
// value, a zeroed box included.
void* toThisBox(lua_State* L, int index, const void* tag = nullptr);

// Native pointer of the object at the index: the box itself, or the box in its field "this" (ordinary indexed
// read, metamethods included). Null for nil, light userdata, foreign userdata, a released object, a box of
// another class or any other field value; values that cannot be indexed raise Lua's ordinary indexing error. The
// stack is left as it was.
void* getThis(lua_State* L, int index, const void* tag = nullptr);

// The object at the index as a T: null unless its box was made for T's base type and the object is a T.
template <class T>
T* Self(lua_State* L, int index = 1) {
    using Base = ScriptBaseOf<T>;
    auto* base = static_cast<Base*>(getThis(L, index, ScriptTag<Base>()));
    if constexpr (std::is_same_v<std::remove_cv_t<T>, Base>) {
        return base;
    } else {
        return base ? dynamic_cast<T*>(base) : nullptr;
    }
}

// When the native object goes: zeroes the box in the field `this` of the table at the index and clears the field.
void clearThis(lua_State* L, int index);
// Zeroes the box at the index (anything else is left alone).
void zeroThisBox(lua_State* L, int index);

// A method table entry that names only its work: `{"Name", Method<T, Name>}` with `int Name(lua_State*, T&)`.
// Called on anything that is not a live T, it does nothing and returns nothing.
template <class T, int (*Fn)(lua_State*, T&)>
int Method(lua_State* L) {
    T* self = Self<T>(L);
    return self ? Fn(L, *self) : 0;
}

}  // namespace kelo
