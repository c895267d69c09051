#pragma once
// Boxes that learn of their object's end wherever a script keeps them, and objects that end with their box.
//
// A tracked box is recorded under the address it carries in a registry table with weak values, so when the object
// goes its box is zeroed even if a script copied it out of the table's `this` (into a local, an upvalue, another
// table). One box per object: a later box replaces the record.
//
// An owned box is held by the registry until its object is released (killTrackedBox), so an object that a script
// drops without releasing it lives on, with its box and everything the box keeps, until the state closes. When the
// state closes while its object lives, the box is zeroed and the owner's collect function runs once with the object.
// A box made with OwnedGc::kOwn carries that finaliser as its metatable's __gc, so an item that showed the object
// finalises it as it leaves; one made with OwnedGc::kNone has no metatable (a hidden keeper finalises it at the
// close), and such an item leaves its object alone. The owner may keep two Lua values in the box's user values
// kOwnedBoxValue and kOwnedBoxValue + 1 (they live as long as the box).
#include <lua.hpp>

#include <cstddef>
#include <map>
#include <string>

#include "lua/lua_object.h"

namespace kelo {

void pushTrackedThisBox(lua_State* L, void* native, const void* tag);
// Zeroes the object's recorded box, takes its finaliser away, lets go of it and forgets it; harmless when none is
// recorded.
void killTrackedBox(lua_State* L, const void* native);

// `box` is the (absolute) index of the box, already zeroed.
using BoxCollect = void (*)(lua_State* L, void* native, int box);
enum class OwnedGc { kNone, kOwn };
// `kind` names the object's kind for CountHeldObjects (a string that lives as long as the program).
void pushOwnedThisBox(lua_State* L, void* native, const void* tag, const BoxCollect* collect, OwnedGc gc,
                      const char* kind);
// How many objects of each kind the state still holds because no script released them (by kind, in name order).
std::map<std::string, size_t> CountHeldObjects(lua_State* L);
// The first of the owner's two values of an owned box.
constexpr int kOwnedBoxValue = 3;
// Pushes user value `n` of the object's recorded box and returns its type; nil (LUA_TNIL) when none is recorded.
int pushTrackedValue(lua_State* L, const void* native, int n);
// Pops a value into user value `n` of the object's recorded box (dropped when none is recorded).
void setTrackedValue(lua_State* L, const void* native, int n);

template <class T>
void pushTrackedThis(lua_State* L, T* native) {
    using Base = ScriptBaseOf<T>;
    pushTrackedThisBox(L, static_cast<Base*>(native), ScriptTag<Base>());
}

template <class T>
void killTrackedThis(lua_State* L, T* native) {
    killTrackedBox(L, static_cast<ScriptBaseOf<T>*>(native));
}

template <class T, void (*Collect)(lua_State*, T*, int)>
void pushOwnedThis(lua_State* L, T* native, OwnedGc gc, const char* kind) {
    using Base = ScriptBaseOf<T>;
    static const BoxCollect collect = [](lua_State* S, void* p, int box) {
        Collect(S, static_cast<T*>(static_cast<Base*>(p)), box);
    };
    pushOwnedThisBox(L, static_cast<Base*>(native), ScriptTag<Base>(), &collect, gc, kind);
}

}  // namespace kelo
