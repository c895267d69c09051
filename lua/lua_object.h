#pragma once
// The Lua side of a native object: a table whose field `this` holds a 16-byte full userdata carrying the native
// pointer and its class tag. The tag names the native class the box was made for, which also marks it as a box of
// ours, so a foreign userdata (a socket, a file) or an object of another class is never taken for the one a method
// expects.
//
// Every box is recorded, per native pointer, in its state's registry (weakly: a recorded box is still collected, and
// its finaliser still runs). When the native object goes, releaseThis zeroes every box that names it, wherever a
// script keeps one (a table field, a local, an upvalue, a coroutine, the registry), and clears the field `this` of
// the tables it was set into with setThis. The native side needs no Lua state for that: the registry of boxed
// pointers is process-wide, and a state that closes forgets its own.
#include <cstring>
#include <lua.hpp>

#include "lua/lua_new_state.h"
#include "lua/script_class.h"

namespace kelo {

// One tag per native base type; its address is what a box carries.
template <class Base>
inline const char kScriptTag = 0;

template <class T>
const void* ScriptTag() {
    return &kScriptTag<ScriptBaseOf<T>>;
}

// Push the names of an object's fields `this` and `parent` (the latter kept by the engine's item objects): the same
// strings as the literals, read from the state's registry when cheaper.
void pushThisName(lua_State* L);
void pushParentName(lua_State* L);

// Pushes a new box for the pointer (no metatable, no finaliser; owners that need one set their own), recorded
// for releaseThis.
void pushThisBox(lua_State* L, void* native, const void* tag);

template <class T>
void pushThis(lua_State* L, T* native) {
    using Base = ScriptBaseOf<T>;
    pushThisBox(L, static_cast<Base*>(native), ScriptTag<Base>());
}

// A new box for the pointer set as field `this` of the table at the index (raw), recorded with that table so that
// releasing the native object also clears the field. Uses four stack places, which the caller has room for.
void setThisBox(lua_State* L, int tableIndex, void* native, const void* tag);

template <class T>
void setThis(lua_State* L, int tableIndex, T* native) {
    using Base = ScriptBaseOf<T>;
    setThisBox(L, tableIndex, static_cast<Base*>(native), ScriptTag<Base>());
}

// The native object at this address is gone (or no longer offered to scripts): every box made for it, in every
// state, is zeroed, and every table it was set into with setThis loses its `this` (when the field still holds that
// box). Needs no Lua state and raises no error, so destructors call it; an address never boxed costs one lookup.
// It must be the address the boxes were made for, the ScriptBaseOf pointer: see releaseThis below.
void releaseThisBoxes(const void* native);

template <class T>
void releaseThis(T* native) {
    using Base = ScriptBaseOf<T>;
    releaseThisBoxes(static_cast<const Base*>(native));
}

// Pointer of the box at the index when it carries the tag (any class when the tag is null); null for every other
// value, a zeroed box included.
void* toThisBox(lua_State* L, int index, const void* tag = nullptr);

// Native pointer of the object at the index: the box itself, or the box in its field "this" (ordinary indexed
// read, metamethods included). Null for nil, light userdata, foreign userdata, a released object, a box of
// another class or any other field value; values that cannot be indexed raise Lua's ordinary indexing error. The
// stack is left as it was.
void* getThis(lua_State* L, int index, const void* tag = nullptr);

// A box's bytes: the native pointer, then the class tag, so that a method tells a box of the class it wants by its
// length and its second word. A script cannot write a userdata's bytes, and another library's 16-byte userdata never
// holds the address of one of our tags. A box made here has no user value.
constexpr size_t kBoxBytes = 2 * sizeof(void*);

// The two words of the userdata at the index when it has a box's length.
[[gnu::always_inline]] inline bool readBoxWords(lua_State* L, int index, const void* (&words)[2]) {
    if (lua_rawlen(L, index) != kBoxBytes) return false;
    std::memcpy(words, lua_touserdata(L, index), sizeof words);
    return true;
}

// getThis of a table at the index (positive, or a relative one) whose field `this` is set, for a non-null tag, read
// raw under the key the engine's states keep: what the ordinary read gives while the field is set (only an absent
// field reaches __index). `set` false, nothing left on the stack, when the field is absent or the state keeps no key.
[[gnu::always_inline]] inline void* setThisOf(lua_State* L, int index, const void* tag, bool& set) {
    set = false;
    const int key = ThisKeyRef(L);
    if (!key) return nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    const int found = lua_rawget(L, index > 0 || index <= LUA_REGISTRYINDEX ? index : index - 1);
    set = found != LUA_TNIL;
    if (found != LUA_TUSERDATA) {
        lua_pop(L, 1);
        return nullptr;
    }
    const void* words[2];
    void* native = readBoxWords(L, -1, words) && words[1] == tag ? const_cast<void*>(words[0]) : nullptr;
    lua_pop(L, 1);
    return native;
}

// getThis(L, 1, tag) with a non-null tag, the table's path inline: for method adapters whose calls make a script's
// game loop (an item's), where getThis's own call costs as much as a tenth of the method.
[[gnu::always_inline]] inline void* getThisOfMethod(lua_State* L, const void* tag) {
    if (lua_type(L, 1) == LUA_TTABLE) {
        bool set;
        void* native = setThisOf(L, 1, tag, set);
        if (set) return native;
    }
    return getThis(L, 1, tag);
}

// The object at the index as a T: null unless its box was made for T's base type and the object is a T.
template <class T>
T* Self(lua_State* L, int index = 1) {
    using Base = ScriptBaseOf<T>;
    auto* base = static_cast<Base*>(getThis(L, index, ScriptTag<Base>()));
    if constexpr (std::is_same_v<std::remove_cv_t<T>, Base>) {
        return base;
    } else {
        return base ? ScriptCast<std::remove_cv_t<T>>::From(base) : nullptr;
    }
}

// When the native object goes: clears the field `this` of the table at the index, and releases the native object
// its box named (releaseThisBoxes), so every other box of it is zeroed too. Returns that native (null when the
// field held no box of ours). Allocates nothing and runs no Lua once it has read the field. A caller that knows the
// class its boxes are made for gives its tag: such a box is then told by its second word alone.
void* clearThis(lua_State* L, int index, const void* tag = nullptr);
// clearThis of a table at a positive index, `table` its address (lua_topointer), for a caller that has both.
void* clearThisOfTable(lua_State* L, int index, const void* table, const void* tag);
// Zeroes the box at the index and every other box of the same native object (anything else is left alone).
void zeroThisBox(lua_State* L, int index);

// A method table entry that names only its work: `{"Name", Method<T, Name>}` with `int Name(lua_State*, T&)`.
// Called on anything that is not a live T, it does nothing and returns nothing.
template <class T, int (*Fn)(lua_State*, T&)>
int Method(lua_State* L) {
    T* self = Self<T>(L);
    return self ? Fn(L, *self) : 0;
}

// Makes the number arguments at these indices strings in place, as reading them as strings would. For methods to
// call before they take their object: converting allocates, and an allocation may run a finaliser that removes or
// moves the object. Any other value is left for the method to read (and refuse) as before.
template <int... kIndex>
[[gnu::always_inline]] inline void numbersToStrings(lua_State* L) {
    ((lua_type(L, kIndex) == LUA_TNUMBER ? static_cast<void>(lua_tolstring(L, kIndex, nullptr)) : static_cast<void>(0)),
     ...);
}

// Method<T, Fn> whose string arguments at these indices are converted before the object is taken.
template <class T, int (*Fn)(lua_State*, T&), int... kIndex>
int MethodStringsFirst(lua_State* L) {
    numbersToStrings<kIndex...>(L);
    return Method<T, Fn>(L);
}

// A method whose arguments may run Lua as they are read (a table's or another object's metamethods), and that Lua
// may move or release the method's own object: `Read` fills the arguments before `Fn` takes the object, so nothing
// of it is held across. On anything that is not a live T it reads nothing and does nothing, as Method.
template <class T, class Args, void (*Read)(lua_State*, Args&), int (*Fn)(lua_State*, T&, const Args&)>
int MethodReadFirst(lua_State* L) {
    if (!Self<T>(L)) return 0;
    Args args{};
    Read(L, args);
    T* self = Self<T>(L);
    return self ? Fn(L, *self, args) : 0;
}

// A Read of MethodReadFirst taking one argument with a reader of the lua_args kind.
template <class V, V (*Get)(lua_State*, int), int kIndex>
void ReadArgument(lua_State* L, V& out) {
    out = Get(L, kIndex);
}

}  // namespace kelo
