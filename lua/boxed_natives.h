#pragma once
// Which Lua states hold boxes of which native objects: pairs (native, state), at most one of each, with how the state
// keeps them (one lone box at a numbered place of its table of lone boxes, or a set), in a table of open addressing.
// Every object a script makes and drops passes through here several times (recorded, released, its destructor
// asking again), where a node-based map would allocate and free a node each time; the numbered places keep the lone
// boxes in the array part of their Lua table, where a table keyed by the natives' addresses would hash, chain and
// rehash. Not thread-safe: the caller locks.
#include <cstddef>
#include <cstdint>
#include <vector>

struct lua_State;

namespace kelo {

class BoxedNatives {
public:
    enum class Kind : unsigned char { kNone, kLone, kSet };
    struct Pair {
        lua_State* state;
        // kSet: the state has a set of the native's boxes, besides the lone box it may have had first.
        Kind kind;
        // Place of the first box, kept alone, in its state's table (1-based; 0: none).
        uint32_t place;
        // The first box's address and its home's (the table it was set into) as its owner gave them: a release that
        // holds that box and has cleared that table knows them so.
        const void* box;
        const void* home;
    };
    // Notes the pair and returns what it had (kind kNone when it is new). A new pair takes the kind asked for, and a
    // new lone pair a free place of its state (in `place`, else 0), the box and its home; a pair already there becomes
    // (or stays) a set, whatever is asked, and keeps its place, box and home until it is taken.
    Pair Note(const void* native, lua_State* state, Kind kind, uint32_t* place = nullptr, const void* box = nullptr,
              const void* home = nullptr);
    // Removes every pair of the native, calling found(pair) for each (its place free again); the count.
    template <class Found>
    size_t Take(const void* native, Found&& found) {
        size_t count = 0;
        if (used_ == 0) return 0;
        for (size_t i = Home(native);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.native) break;
            if (slot.native != native) continue;
            const Pair pair = slot.pair;
            FreePlace(pair);
            found(pair);
            ++count;
            Erase(i);
            // The slot now holds what followed it, if anything: looked at again.
            i = (i - 1) & mask_;
        }
        return count;
    }
    // Removes every pair of the state, and its places.
    void Forget(lua_State* state);
    // The state's table of lone boxes, as its owner numbered it (0: none yet).
    int LoneTable(lua_State* state) const;
    void SetLoneTable(lua_State* state, int table);
    size_t size() const { return used_; }

private:
    struct Slot {
        const void* native = nullptr;
        Pair pair{};
    };
    struct Places {
        lua_State* state;
        int table;
        uint32_t next;
        std::vector<uint32_t> free;
    };
    size_t Home(const void* native) const;
    void Insert(const Slot& slot);
    void Erase(size_t i);
    void Grow();
    Places& PlacesOf(lua_State* state);
    void FreePlace(const Pair& pair);
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
    std::vector<Places> places_;
};

}  // namespace kelo
