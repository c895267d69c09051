#pragma once
// Which Lua states hold boxes of which native objects: pairs (native, state), at most one of each, with how the state
// keeps them (one lone box, or a set), in a table of open addressing. Every object a script makes and drops passes
// through here several times (recorded, released, its destructor asking again), where a node-based map would
// allocate and free a node each time. Not thread-safe: the caller locks.
#include <cstddef>
#include <vector>

struct lua_State;

namespace kelo {

class BoxedNatives {
public:
    enum class Kind : unsigned char { kNone, kLone, kSet };
    // Notes the pair and returns the kind it had, kNone when it is new: a new pair takes the kind asked for, a pair
    // already there becomes (or stays) a set, whatever is asked.
    Kind Note(const void* native, lua_State* state, Kind kind);
    // Removes every pair of the native, calling found(state, kind) for each; the count.
    template <class Found>
    size_t Take(const void* native, Found&& found) {
        size_t count = 0;
        if (used_ == 0) return 0;
        for (size_t i = Home(native);; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (!slot.native) break;
            if (slot.native != native) continue;
            found(slot.state, slot.kind);
            ++count;
            Erase(i);
            // The slot now holds what followed it, if anything: looked at again.
            i = (i - 1) & mask_;
        }
        return count;
    }
    // Removes every pair of the state.
    void Forget(lua_State* state);
    size_t size() const { return used_; }

private:
    struct Slot {
        const void* native = nullptr;
        lua_State* state = nullptr;
        Kind kind = Kind::kNone;
    };
    void Insert(const Slot& slot);
    size_t Home(const void* native) const;
    void Erase(size_t i);
    void Grow();
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

}  // namespace kelo
