#include "lua/lua_object.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "lua/boxed_natives.h"
#include "lua/lua_new_state.h"

namespace kelo {

namespace {

// Registry keys of a state: the table of recorded boxes, lightuserdata(native) -> set {[box] = table or true} with
// weak keys; the shared metatable of those sets; the string "this", anchored so that a release allocates nothing.
// Besides, a table of lone boxes with weak values, referenced from the registry's array part: a native's first box
// set into a table (an item's object) is kept alone there, at a place the process-wide table gives it, its table in
// the box's second user value: no set of its own to make, collect and clear. Later boxes of the same native go into a
// set.
const char kBoxesKey = 0;
const char kWeakKeysKey = 0;
const char kThisNameKey = 0;

// A box made by setThis holds the table it was set into as its second user value (the box keeps the table alive
// just as a set's weak key keeps its value).
constexpr int kHomeValue = 2;

// Held for a few probes of the table below (it allocates only as it grows), three times for every object a script
// makes and drops: a flag taken by exchange, where a mutex's calls cost more than the probes. A waiter yields.
class BoxesLock {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) {
            while (held_.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> held_{false};
};

// Natives that have boxes, with the main thread of each state holding some. Process-wide so that a destructor finds
// its boxes without knowing any state; scripts run on the main thread, but a lock keeps separate players on other
// threads apart.
struct BoxedRegistry {
    BoxesLock mutex;
    BoxedNatives states;
};

// Never destroyed: objects may be released from static destructors at exit. Made by the first thread to ask (a
// second one that raced it drops its own); read three times for every object a script makes and drops, where a
// function's static adds a call and its guard.
std::atomic<BoxedRegistry*> boxedRegistry{nullptr};

[[gnu::noinline]] BoxedRegistry& MakeBoxed() {
    auto* made = new BoxedRegistry();
    BoxedRegistry* had = nullptr;
    if (boxedRegistry.compare_exchange_strong(had, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
        return *made;
    }
    delete made;
    return *had;
}

inline BoxedRegistry& Boxed() {
    BoxedRegistry* boxed = boxedRegistry.load(std::memory_order_acquire);
    return boxed ? *boxed : MakeBoxed();
}

lua_State* MainThread(lua_State* L) {
    // Objects are mostly made on the main thread, which knows itself without a registry read.
    const bool isMain = lua_pushthread(L);
    lua_pop(L, 1);
    if (isMain) return L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main ? main : L;
}

// __gc of the box table, run when its state closes: the state's natives are forgotten, so a later release never
// reaches the closed state. Upvalue 1: the state's main thread.
int ForgetState(lua_State* L) {
    auto* main = static_cast<lua_State*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (!lua_istable(L, 1)) return 0;
    {
        // Every entry of the state, lone boxes included (a collected lone box leaves no key behind to find it by).
        BoxedRegistry& boxed = Boxed();
        std::lock_guard<BoxesLock> lock(boxed.mutex);
        boxed.states.Forget(main);
    }
    // Finalisers that run after this one record nothing more.
    lua_pushboolean(L, 0);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kBoxesKey);
    return 0;
}

// Pushes the state's box table, made on first use; false, with nothing pushed, once the state is closing.
bool PushBoxes(lua_State* L) {
    const int type = lua_rawgetp(L, LUA_REGISTRYINDEX, &kBoxesKey);
    if (type == LUA_TTABLE) return true;
    lua_pop(L, 1);
    if (type == LUA_TBOOLEAN) return false;
    lua_pushliteral(L, "this");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kThisNameKey);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kWeakKeysKey);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushlightuserdata(L, MainThread(L));
    lua_pushcclosure(L, ForgetState, 1);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    const int lone = luaL_ref(L, LUA_REGISTRYINDEX);
    {
        lua_State* main = MainThread(L);
        BoxedRegistry& boxed = Boxed();
        std::lock_guard<BoxesLock> lock(boxed.mutex);
        boxed.states.SetLoneTable(main, lone);
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kBoxesKey);
    return true;
}

// Notes the native's box in the process-wide table (its state's tables made on first use); the registry's reference
// of the state's table of lone boxes, 0 (nothing noted) once the state is closing.
int NoteBox(lua_State* L, const void* native, BoxedNatives::Kind kind, const void* box, BoxedNatives::Pair& had,
            uint32_t& place) {
    BoxedRegistry& boxed = Boxed();
    {
        // A thread the table keeps lone boxes for is a live state's main thread (a closing state forgets its own):
        // told so without a Lua call.
        std::lock_guard<BoxesLock> lock(boxed.mutex);
        if (const int lone = boxed.states.LoneTable(L)) {
            had = boxed.states.Note(native, L, kind, &place, box);
            return lone;
        }
    }
    lua_State* main = MainThread(L);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt) {
            luaL_checkstack(L, 8, "recording an object");
            if (!PushBoxes(L)) return 0;
            lua_pop(L, 1);
        }
        std::lock_guard<BoxesLock> lock(boxed.mutex);
        const int lone = boxed.states.LoneTable(main);
        if (!lone) continue;
        had = boxed.states.Note(native, main, kind, &place, box);
        return lone;
    }
    return 0;
}

// Records the box on the top of the stack (its memory given) under its native pointer, with the table it was set
// into (an absolute index, 0: none; a box set into a table holds it as its home). The process-wide table says how
// the state keeps the native's boxes so far: the first box set into a table is kept alone, any later box in a set
// (the lone one stays where it is).
void Record(lua_State* L, void* memory, int table, void* native) {
    using Kind = BoxedNatives::Kind;
    if (!native) return;
    BoxedNatives::Pair had{};
    uint32_t place = 0;
    const int lone = NoteBox(L, native, table ? Kind::kLone : Kind::kSet, table ? memory : nullptr, had, place);
    if (!lone) return;
    // A lone box takes two values, which the callers have room for (setThisBox's); the rest is checked.
    if (place) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, lone);
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, place);
        lua_pop(L, 1);
        return;
    }
    luaL_checkstack(L, 8, "recording an object");
    const int box = lua_gettop(L);
    if (!PushBoxes(L)) return;
    if (had.kind != Kind::kSet || lua_rawgetp(L, -1, native) != LUA_TTABLE) {
        if (had.kind == Kind::kSet) lua_pop(L, 1);
        lua_createtable(L, 0, 1);
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kWeakKeysKey);
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, -3, native);
    }
    lua_pushvalue(L, box);
    if (table) {
        lua_pushvalue(L, table);
    } else {
        lua_pushboolean(L, 1);
    }
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

// Zeroes the lone box at the place of the state's table and clears `this` of its home. Allocates nothing, as
// ReleaseIn. `done` is a box already zeroed whose home no longer holds it (clearThis's): only its place is freed.
void ReleaseLone(lua_State* L, int lone, uint32_t place, const void* done) {
    const int top = lua_gettop(L);
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, lone) != LUA_TTABLE) {
        lua_settop(L, top);
        return;
    }
    if (lua_rawgeti(L, top + 1, place) == LUA_TUSERDATA && lua_touserdata(L, top + 2) == done) {
        lua_pushnil(L);
        lua_rawseti(L, top + 1, place);
    } else if (lua_type(L, top + 2) == LUA_TUSERDATA) {
        const int box = top + 2;
        if (lua_rawlen(L, box) == kBoxBytes) std::memset(lua_touserdata(L, box), 0, sizeof(void*));
        if (lua_getiuservalue(L, box, kHomeValue) == LUA_TTABLE) {
            lua_rawgetp(L, LUA_REGISTRYINDEX, &kThisNameKey);
            lua_rawget(L, -2);
            const bool same = lua_rawequal(L, -1, box);
            lua_pop(L, 1);
            if (same) {
                lua_rawgetp(L, LUA_REGISTRYINDEX, &kThisNameKey);
                lua_pushnil(L);
                lua_rawset(L, -3);
            }
        }
        lua_pop(L, 1);
        // Released, the box no longer keeps its table alive.
        lua_pushnil(L);
        lua_setiuservalue(L, box, kHomeValue);
        lua_pushnil(L);
        lua_rawseti(L, top + 1, place);
    }
    lua_settop(L, top);
}

// Zeroes the native's recorded boxes in one state and clears `this` of their tables. Allocates nothing (every value
// it pushes already exists, every key it clears is present), so it cannot raise and no finaliser runs in between.
void ReleaseIn(lua_State* L, const void* native, const BoxedNatives::Pair& pair, int lone, const void* done) {
    if (!lua_checkstack(L, 8)) return;
    if (pair.place) ReleaseLone(L, lone, pair.place, done);
    if (pair.kind != BoxedNatives::Kind::kSet) return;
    const int top = lua_gettop(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kBoxesKey) == LUA_TTABLE && lua_rawgetp(L, top + 1, native) == LUA_TTABLE) {
        const int set = top + 2;
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kThisNameKey);
        const int thisName = top + 3;
        lua_pushnil(L);
        while (lua_next(L, set)) {
            if (lua_type(L, -2) == LUA_TUSERDATA && lua_rawlen(L, -2) == kBoxBytes) {
                std::memset(lua_touserdata(L, -2), 0, sizeof(void*));
            }
            if (lua_istable(L, -1)) {
                lua_pushvalue(L, thisName);
                lua_rawget(L, -2);
                const bool same = lua_rawequal(L, -1, -3);
                lua_pop(L, 1);
                if (same) {
                    lua_pushvalue(L, thisName);
                    lua_pushnil(L);
                    lua_rawset(L, -3);
                }
                // A box set into a table (its value here) holds it as its home: dropped as the set is.
                if (lua_type(L, -2) == LUA_TUSERDATA) {
                    lua_pushnil(L);
                    lua_setiuservalue(L, -3, kHomeValue);
                }
            }
            lua_pop(L, 1);
        }
        lua_pushnil(L);
        lua_rawsetp(L, top + 1, native);
    }
    lua_settop(L, top);
}

// A box's first user value is its class tag: only this file stores a tag's address in a user value, and scripts
// cannot set user values (the debug library keeps no setuservalue), so a userdata whose first user value is a tag is
// a box of ours. A method knows the tag it wants; a question for any class asks the tags boxes were made with. The
// box's bytes carry the tag too, after the pointer (kBoxBytes), for the check on every method call (setThisOf): a
// length and a word where the user value took a call, two reads and a pop, about 60 instructions a call, for 16
// bytes more of Lua's (an item's box, its home beside the tag, 96; 80 without a home).
constexpr int kTagValue = kBoxTagValue;

// The tags of the boxes made so far, one entry a class: prepended under a compare-exchange, never removed, read
// without a lock.
struct KnownTag {
    const void* tag;
    const KnownTag* next;
};
std::atomic<const KnownTag*> knownTags{nullptr};

bool isKnownTag(const void* tag, const KnownTag* from) {
    for (const KnownTag* k = from; k; k = k->next) {
        if (k->tag == tag) return true;
    }
    return false;
}

bool isKnownTag(const void* tag) { return tag && isKnownTag(tag, knownTags.load(std::memory_order_acquire)); }

// Raises Lua's memory error when the entry cannot be had.
void noteTag(lua_State* L, const void* tag) {
    const KnownTag* head = knownTags.load(std::memory_order_acquire);
    if (isKnownTag(tag, head)) return;
    auto* added = new (std::nothrow) KnownTag{tag, head};
    if (!added) luaL_error(L, "not enough memory");
    while (!knownTags.compare_exchange_weak(head, added, std::memory_order_acq_rel, std::memory_order_acquire)) {
        if (isKnownTag(tag, head)) {
            delete added;
            return;
        }
        added->next = head;
    }
}

// Pushes a new box and returns its memory.
void* newBox(lua_State* L, void* native, const void* tag, int userValues = 1) {
    noteTag(L, tag);
    void* box = lua_newuserdatauv(L, kBoxBytes, userValues);
    const void* words[2] = {native, tag};
    std::memcpy(box, words, sizeof words);
    lua_pushlightuserdata(L, const_cast<void*>(tag));
    lua_setiuservalue(L, -2, kTagValue);
    return box;
}

bool isBoxSized(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TUSERDATA && lua_rawlen(L, index) == kBoxBytes;
}

// The box's class tag, or null when the value is no box of ours.
const void* boxTag(lua_State* L, int index) {
    if (!isBoxSized(L, index)) return nullptr;
    const void* tag = lua_getiuservalue(L, index, kTagValue) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, -1) : nullptr;
    lua_pop(L, 1);
    return isKnownTag(tag) ? tag : nullptr;
}

// The pointer of the userdata at the index when it is a box made for the (non-null) tag, else null; the user
// value read is left on the stack. A tag in the first user value is enough: only boxes carry one there, and every
// box has the box size.
void* pushTagOf(lua_State* L, int index, const void* tag) {
    if (lua_getiuservalue(L, index, kTagValue) != LUA_TLIGHTUSERDATA || lua_touserdata(L, -1) != tag) return nullptr;
    void* native;
    // The user value now sits above a relative index's value.
    const int box = index < 0 && index > LUA_REGISTRYINDEX ? index - 1 : index;
    std::memcpy(&native, lua_touserdata(L, box), sizeof(void*));
    return native;
}

void* boxOf(lua_State* L, int index, const void* tag) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    void* native = pushTagOf(L, index, tag);
    lua_pop(L, 1);
    return native;
}

void* boxedPointer(lua_State* L, int index) {
    void* native;
    std::memcpy(&native, lua_touserdata(L, index), sizeof(void*));
    return native;
}

// The pointer of the value on the top, which it pops.
void* popThis(lua_State* L, const void* tag) {
    void* native = toThisBox(L, -1, tag);
    lua_pop(L, 1);
    return native;
}

// In the engine's states an integer read of the registry's array, where a C string costs a hash and a look in Lua's
// cache of C strings with strcmp.
template <size_t N>
void pushFieldName(lua_State* L, int key, const char (&name)[N]) {
    if (key) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    } else {
        lua_pushlstring(L, name, N - 1);
    }
}

}  // namespace

void pushThisName(lua_State* L) { pushFieldName(L, ThisKeyRef(L), "this"); }

void pushParentName(lua_State* L) { pushFieldName(L, ParentKeyRef(L), "parent"); }

void pushThisBox(lua_State* L, void* native, const void* tag) {
    void* memory = newBox(L, native, tag);
    Record(L, memory, 0, native);
}

void setThisBox(lua_State* L, int tableIndex, void* native, const void* tag) {
    if (tableIndex < 0) tableIndex = lua_absindex(L, tableIndex);
    pushThisName(L);
    void* memory = newBox(L, native, tag, kHomeValue);
    lua_pushvalue(L, tableIndex);
    lua_setiuservalue(L, -2, kHomeValue);
    Record(L, memory, tableIndex, native);
    lua_rawset(L, tableIndex);
}

namespace {

// releaseThisBoxes, told of a box already zeroed and let go of by its home.
void releaseBoxes(const void* native, const void* done) {
    if (!native) return;
    // At most a few states: copied out so that no lock is held while Lua runs.
    struct Found {
        BoxedNatives::Pair pair;
        int lone;
    };
    Found found[4];
    std::vector<Found> more;
    size_t count = 0;
    {
        BoxedRegistry& boxed = Boxed();
        std::lock_guard<BoxesLock> lock(boxed.mutex);
        boxed.states.Take(native, [&](const BoxedNatives::Pair& pair) {
            // The native's one box in that state, zeroed and let go of by its home already: its place is free
            // again, and what it still holds there is weak and overwritten when the place is given again.
            if (done && pair.kind == BoxedNatives::Kind::kLone && pair.box == done) return;
            const Found f{pair, pair.place ? boxed.states.LoneTable(pair.state) : 0};
            if (count < 4) {
                found[count++] = f;
            } else {
                more.push_back(f);
            }
        });
    }
    for (size_t i = 0; i < count; ++i) ReleaseIn(found[i].pair.state, native, found[i].pair, found[i].lone, done);
    for (const Found& f : more) ReleaseIn(f.pair.state, native, f.pair, f.lone, done);
}

}  // namespace

void releaseThisBoxes(const void* native) { releaseBoxes(native, nullptr); }

void* toThisBox(lua_State* L, int index, const void* tag) {
    if (tag) return boxOf(L, index, tag);
    return boxTag(L, index) ? boxedPointer(L, index) : nullptr;
}

void* getThis(lua_State* L, int index, const void* tag) {
    const int type = lua_type(L, index);
    if (type == LUA_TTABLE && tag) {
        // Every method call comes here.
        bool set;
        void* native = setThisOf(L, index, tag, set);
        if (set) return native;
        if (lua_getfield(L, index, "this") != LUA_TUSERDATA) {
            lua_pop(L, 1);
            return nullptr;
        }
        native = pushTagOf(L, -1, tag);
        lua_pop(L, 2);
        return native;
    }
    switch (type) {
        case LUA_TUSERDATA:
            return toThisBox(L, index, tag);
        case LUA_TNIL:
        case LUA_TLIGHTUSERDATA:
            return nullptr;
        case LUA_TNONE:
            // Indexing an absent argument is the ordinary error for indexing nil.
            lua_pushnil(L);
            lua_getfield(L, -1, "this");
            return nullptr;
        default:
            // A table asked for any class, or another value that may be indexed.
            lua_getfield(L, index, "this");
            return popThis(L, tag);
    }
}

void zeroThisBox(lua_State* L, int index) {
    if (!boxTag(L, index)) return;
    void* native = boxedPointer(L, index);
    std::memset(lua_touserdata(L, index), 0, sizeof(void*));
    releaseThisBoxes(native);
}

void* clearThis(lua_State* L, int index, const void* tag) {
    if (!lua_istable(L, index)) return nullptr;
    index = lua_absindex(L, index);
    return clearThisOfTable(L, index, lua_topointer(L, index), tag);
}

void* clearThisOfTable(lua_State* L, int index, const void* table, const void* tag) {
    pushThisName(L);
    lua_pushvalue(L, -1);
    const int box = lua_gettop(L);
    void* native = nullptr;
    // The box, when zeroed here and let go of by its home, for the release not to do that again.
    const void* done = nullptr;
    // A box of ours: a class tag (which says the userdata has the box's size), told at once when it is the one the
    // caller expects.
    if (lua_rawget(L, index) == LUA_TUSERDATA && lua_getiuservalue(L, box, kTagValue) == LUA_TLIGHTUSERDATA &&
        ((tag && lua_touserdata(L, -1) == tag) || isKnownTag(lua_touserdata(L, -1)))) {
        void* memory = lua_touserdata(L, box);
        std::memcpy(&native, memory, sizeof(void*));
        if (native) {
            std::memset(memory, 0, sizeof(void*));
            // The box's home is this table, whose `this` goes now: the release has no home left to clear.
            if (lua_getiuservalue(L, box, kHomeValue) == LUA_TTABLE && lua_topointer(L, -1) == table) {
                lua_pushnil(L);
                lua_setiuservalue(L, box, kHomeValue);
                done = memory;
            }
        }
    }
    lua_settop(L, box - 1);
    lua_pushnil(L);
    lua_rawset(L, index);
    releaseBoxes(native, done);
    return native;
}

}  // namespace kelo
