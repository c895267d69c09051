#include "lua/boxed_natives.h"

#include <cstdint>

namespace kelo {

size_t BoxedNatives::Home(const void* native) const {
    // Fibonacci hashing of the address without its alignment bits.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(native)) >> 3;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
}

BoxedNatives::Kind BoxedNatives::Note(const void* native, lua_State* state, Kind kind) {
    if (!native) return Kind::kNone;
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(native);
    for (; slots_[i].native; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (slot.native != native || slot.state != state) continue;
        const Kind had = slot.kind;
        slot.kind = Kind::kSet;
        return had;
    }
    slots_[i] = Slot{native, state, kind};
    ++used_;
    return Kind::kNone;
}

void BoxedNatives::Insert(const Slot& slot) {
    size_t i = Home(slot.native);
    while (slots_[i].native) i = (i + 1) & mask_;
    slots_[i] = slot;
    ++used_;
}

// Backward-shift deletion: entries after the emptied slot that may not sit before their home move back into it, so
// that every lookup still stops at the first empty slot.
void BoxedNatives::Erase(size_t i) {
    slots_[i] = Slot{};
    --used_;
    for (size_t j = (i + 1) & mask_; slots_[j].native; j = (j + 1) & mask_) {
        const size_t home = Home(slots_[j].native);
        // Whether home lies cyclically in (i, j]: then the entry must stay.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (stays) continue;
        slots_[i] = slots_[j];
        slots_[j] = Slot{};
        i = j;
    }
}

void BoxedNatives::Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    mask_ = slots_.size() - 1;
    used_ = 0;
    for (const Slot& slot : old) {
        if (slot.native) Insert(slot);
    }
}

void BoxedNatives::Forget(lua_State* state) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size(), Slot{});
    used_ = 0;
    if (slots_.empty()) return;
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.native && slot.state != state) Insert(slot);
    }
}

}  // namespace kelo
