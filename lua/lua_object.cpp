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
// set into a table (an item's object) is kept alone there, at a place the process-wide table gives it, with the table
// it was set into (its home) beside it: no set of its own to make, collect and clear. Later boxes of the same native
// go into a set.
const char kBoxesKey = 0;
const char kWeakKeysKey = 0;
const char kThisNameKey = 0;

// Where a lone box's place keeps the box and its home in the table of lone boxes. The box holds no user value, so
// that it takes 48 bytes and what a method reads of it (the length, the pointer and the tag) lies within 40 of them:
// a home the box kept alive made it 96, its pointer past its first line. The home is held weakly, like the box: the
// box's object keeps it, and a home collected while a script keeps only the box has no `this` left for a release to
// clear.
constexpr int LoneBoxSlot(uint32_t place) { return static_cast<int>(2 * place - 1); }
constexpr int LoneHomeSlot(uint32_t place) { return static_cast<int>(2 * place); }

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
int NoteBox(lua_State* L, const void* native, BoxedNatives::Kind kind, const void* box, const void* home,
            BoxedNatives::Pair& had, uint32_t& place) {
    BoxedRegistry& boxed = Boxed();
    {
        // A thread the table keeps lone boxes for is a live state's main thread (a closing state forgets its own):
        // told so without a Lua call.
        std::lock_guard<BoxesLock> lock(boxed.mutex);
        if (const int lone = boxed.states.LoneTable(L)) {
            had = boxed.states.Note(native, L, kind, &place, box, home);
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
        had = boxed.states.Note(native, main, kind, &place, box, home);
        return lone;
    }
    return 0;
}

// Records the box on the top of the stack (its memory given) under its native pointer, with the table it was set
// into (an absolute index, 0: none), its home, which a release clears of `this`. The process-wide table says how the
// state keeps the native's boxes so far: the first box set into a table is kept alone, any later box in a set (the
// lone one stays where it is).
void Record(lua_State* L, void* memory, int table, void* native) {
    using Kind = BoxedNatives::Kind;
    if (!native) return;
    BoxedNatives::Pair had{};
    uint32_t place = 0;
    const int lone = NoteBox(L, native, table ? Kind::kLone : Kind::kSet, table ? memory : nullptr,
                           table ? lua_topointer(L, table) : nullptr, had, place);
    if (!lone) return;
    // A lone box takes two values, which the callers have room for (setThisBox's); the rest is checked.
    if (place) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, lone);
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, LoneBoxSlot(place));
        lua_pushvalue(L, table);
        lua_rawseti(L, -2, LoneHomeSlot(place));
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
// ReleaseIn.
void ReleaseLone(lua_State* L, int lone, uint32_t place) {
    const int top = lua_gettop(L);
    if (lua_rawgeti(L, LUA_REGISTRYINDEX, lone) != LUA_TTABLE) {
        lua_settop(L, top);
        return;
    }
    // What the place still holds is let go of, so that it holds nothing for the next box given it to find (only
    // present keys are cleared).
    const int box = top + 2;
    const bool boxed = lua_rawgeti(L, top + 1, LoneBoxSlot(place)) == LUA_TUSERDATA;
    if (boxed) {
        if (lua_rawlen(L, box) == kBoxBytes) std::memset(lua_touserdata(L, box), 0, sizeof(void*));
        lua_pushnil(L);
        lua_rawseti(L, top + 1, LoneBoxSlot(place));
    }
    if (lua_rawgeti(L, top + 1, LoneHomeSlot(place)) == LUA_TTABLE) {
        if (boxed) {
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
        lua_pushnil(L);
        lua_rawseti(L, top + 1, LoneHomeSlot(place));
    }
    lua_settop(L, top);
}

// Zeroes the native's recorded boxes in one state and clears `this` of their tables. Allocates nothing (every value
// it pushes already exists, every key it clears is present), so it cannot raise and no finaliser runs in between.
void ReleaseIn(lua_State* L, const void* native, const BoxedNatives::Pair& pair, int lone) {
    if (!lua_checkstack(L, 8)) return;
    if (pair.place) ReleaseLone(L, lone, pair.place);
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
            }
            lua_pop(L, 1);
        }
        lua_pushnil(L);
        lua_rawsetp(L, top + 1, native);
    }
    lua_settop(L, top);
}

// A box's bytes are its pointer and its class tag (kBoxBytes): scripts cannot write a userdata's bytes, and no other
// library's userdata of that length holds the address of one of our tags, so a userdata of the box's length whose
// second word is a tag is a box of ours. A method knows the tag it wants; a question for any class asks the tags
// boxes were made with.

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

// Pushes a new box (no user value) and returns its memory.
void* newBox(lua_State* L, void* native, const void* tag) {
    noteTag(L, tag);
    void* box = lua_newuserdatauv(L, kBoxBytes, 0);
    const void* words[2] = {native, tag};
    std::memcpy(box, words, sizeof words);
    return box;
}

// The two words of the value at the index when it is a userdata of a box's length; false for any other value.
bool boxWords(lua_State* L, int index, const void* (&words)[2]) {
    return lua_type(L, index) == LUA_TUSERDATA && readBoxWords(L, index, words);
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
    Record(L, newBox(L, native, tag), 0, native);
}

void setThisBox(lua_State* L, int tableIndex, void* native, const void* tag) {
    if (tableIndex < 0) tableIndex = lua_absindex(L, tableIndex);
    pushThisName(L);
    Record(L, newBox(L, native, tag), tableIndex, native);
    lua_rawset(L, tableIndex);
}

namespace {

// releaseThisBoxes, told of a box already zeroed whose home, at `home`, no longer holds it (clearThis's): the lone
// place that keeps that box and home has nothing left to do.
void releaseBoxes(const void* native, const void* done, const void* home) {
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
            // Its place is free again, and what it still holds there is weak and overwritten when the place is given
            // again. A home collected since and a new table at its address is a table this release has cleared too.
            if (done && pair.kind == BoxedNatives::Kind::kLone && pair.box == done && pair.home == home) return;
            const Found f{pair, pair.place ? boxed.states.LoneTable(pair.state) : 0};
            if (count < 4) {
                found[count++] = f;
            } else {
                more.push_back(f);
            }
        });
    }
    for (size_t i = 0; i < count; ++i) ReleaseIn(found[i].pair.state, native, found[i].pair, found[i].lone);
    for (const Found& f : more) ReleaseIn(f.pair.state, native, f.pair, f.lone);
}

}  // namespace

void releaseThisBoxes(const void* native) { releaseBoxes(native, nullptr, nullptr); }

void* toThisBox(lua_State* L, int index, const void* tag) {
    const void* words[2];
    if (!boxWords(L, index, words)) return nullptr;
    const bool ours = tag ? words[1] == tag : isKnownTag(words[1]);
    return ours ? const_cast<void*>(words[0]) : nullptr;
}

void* getThis(lua_State* L, int index, const void* tag) {
    const int type = lua_type(L, index);
    if (type == LUA_TTABLE && tag) {
        // Every method call comes here.
        bool set;
        void* native = setThisOf(L, index, tag, set);
        if (set) return native;
        lua_getfield(L, index, "this");
        return popThis(L, tag);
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
    void* native = toThisBox(L, index);
    if (!native) return;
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
    // The box, when zeroed here, for the release to know it.
    const void* done = nullptr;
    // A box of ours, told at once when it carries the tag the caller expects.
    const void* words[2];
    if (lua_rawget(L, index) == LUA_TUSERDATA && boxWords(L, box, words) &&
        ((tag && words[1] == tag) || isKnownTag(words[1]))) {
        native = const_cast<void*>(words[0]);
        if (native) {
            void* memory = lua_touserdata(L, box);
            std::memset(memory, 0, sizeof(void*));
            done = memory;
        }
    }
    lua_settop(L, box - 1);
    lua_pushnil(L);
    lua_rawset(L, index);
    releaseBoxes(native, done, table);
    return native;
}

}  // namespace kelo
