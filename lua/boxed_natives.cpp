#include "lua/boxed_natives.h"

namespace kelo {

size_t BoxedNatives::Home(const void* native) const {
    // Fibonacci hashing of the address without its alignment bits.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(native)) >> 3;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask_;
}

BoxedNatives::Places& BoxedNatives::PlacesOf(lua_State* state) {
    for (Places& places : places_) {
        if (places.state == state) return places;
    }
    places_.push_back(Places{state, 0, 1, {}});
    return places_.back();
}

void BoxedNatives::FreePlace(const Pair& pair) {
    if (pair.place) PlacesOf(pair.state).free.push_back(pair.place);
}

BoxedNatives::Pair BoxedNatives::Note(const void* native, lua_State* state, Kind kind, uint32_t* place,
                                      const void* box, const void* home) {
    if (place) *place = 0;
    if (!native) return Pair{state, Kind::kNone, 0, nullptr, nullptr};
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    size_t i = Home(native);
    for (; slots_[i].native; i = (i + 1) & mask_) {
        Slot& slot = slots_[i];
        if (slot.native != native || slot.pair.state != state) continue;
        const Pair had = slot.pair;
        slot.pair.kind = Kind::kSet;
        return had;
    }
    uint32_t given = 0;
    if (kind == Kind::kLone) {
        Places& places = PlacesOf(state);
        if (places.free.empty()) {
            given = places.next++;
        } else {
            given = places.free.back();
            places.free.pop_back();
        }
    }
    if (place) *place = given;
    const bool lone = kind == Kind::kLone;
    slots_[i] = Slot{native, Pair{state, kind, given, lone ? box : nullptr, lone ? home : nullptr}};
    ++used_;
    return Pair{state, Kind::kNone, 0, nullptr, nullptr};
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
    for (size_t i = 0; i < places_.size(); ++i) {
        if (places_[i].state != state) continue;
        places_.erase(places_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
    }
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size(), Slot{});
    used_ = 0;
    if (slots_.empty()) return;
    mask_ = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.native && slot.pair.state != state) Insert(slot);
    }
}

int BoxedNatives::LoneTable(lua_State* state) const {
    for (const Places& places : places_) {
        if (places.state == state) return places.table;
    }
    return 0;
}

void BoxedNatives::SetLoneTable(lua_State* state, int table) { PlacesOf(state).table = table; }

}  // namespace kelo
