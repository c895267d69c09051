// The table of which states hold boxes of which natives, and how: pairs found again after any mix of notes and
// removals, clustered addresses and wrapped probe runs included (a slot emptied in the middle of a run must not hide
// what follows it), and the places of lone boxes never given to two live pairs of a state at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "lua/boxed_natives.h"

namespace boxed_natives_test {

using kelo::BoxedNatives;
using Kind = BoxedNatives::Kind;
// (state, kind, place) of each pair taken.
using Taken = std::vector<std::tuple<lua_State*, Kind, uint32_t>>;

lua_State* State(uintptr_t n) { return reinterpret_cast<lua_State*>(n * 16); }
const void* Native(uintptr_t n) { return reinterpret_cast<const void*>(n * 8); }

Taken Take(BoxedNatives& table, const void* native) {
    Taken taken;
    table.Take(native, [&](const BoxedNatives::Pair& pair) { taken.emplace_back(pair.state, pair.kind, pair.place); });
    std::sort(taken.begin(), taken.end());
    return taken;
}

TEST(BoxedNatives, APairIsNotedOnceAndBecomesASetWhenNotedAgain) {
    BoxedNatives table;
    uint32_t place = 9;
    EXPECT_EQ(table.Note(Native(1), State(1), Kind::kLone, &place).kind, Kind::kNone);
    EXPECT_EQ(place, 1u);
    EXPECT_EQ(table.Note(Native(1), State(2), Kind::kLone, &place).kind, Kind::kNone);
    EXPECT_EQ(place, 1u);  // places are numbered per state
    EXPECT_EQ(table.Note(Native(2), State(1), Kind::kSet, &place).kind, Kind::kNone);
    EXPECT_EQ(place, 0u);
    const BoxedNatives::Pair had = table.Note(Native(1), State(1), Kind::kLone, &place);
    EXPECT_EQ(had.kind, Kind::kLone);
    EXPECT_EQ(had.place, 1u);
    EXPECT_EQ(place, 0u);
    EXPECT_EQ(table.Note(Native(1), State(1), Kind::kLone).kind, Kind::kSet);
    EXPECT_EQ(table.Note(nullptr, State(1), Kind::kLone).kind, Kind::kNone);
    EXPECT_EQ(table.size(), 3u);
    // A set keeps its first box's place until it is taken; then the place is given again.
    EXPECT_EQ(table.Note(Native(3), State(1), Kind::kLone, &place).kind, Kind::kNone);
    EXPECT_EQ(place, 2u);
    EXPECT_EQ(Take(table, Native(1)), (Taken{{State(1), Kind::kSet, 1}, {State(2), Kind::kLone, 1}}));
    EXPECT_TRUE(Take(table, Native(1)).empty());
    EXPECT_EQ(table.Note(Native(4), State(1), Kind::kLone, &place).kind, Kind::kNone);
    EXPECT_EQ(place, 1u);
    EXPECT_EQ(Take(table, Native(2)), (Taken{{State(1), Kind::kSet, 0}}));
    EXPECT_EQ(Take(table, Native(3)), (Taken{{State(1), Kind::kLone, 2}}));
    EXPECT_EQ(Take(table, Native(4)), (Taken{{State(1), Kind::kLone, 1}}));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(Take(table, Native(5)).empty());

    // A lone pair keeps the box and home it was noted with, through becoming a set; a set made first has neither.
    const char box = 0, home = 0, later = 0, laterHome = 0;
    table.Note(Native(6), State(1), Kind::kLone, nullptr, &box, &home);
    table.Note(Native(7), State(1), Kind::kSet, nullptr, &box, &home);
    for (auto [native, want] : {std::pair{Native(6), &box}, std::pair{Native(7), static_cast<const char*>(nullptr)}}) {
        table.Take(native, [&](const BoxedNatives::Pair& pair) {
            EXPECT_EQ(pair.box, want);
            EXPECT_EQ(pair.home, want ? &home : nullptr);
        });
    }
    table.Note(Native(6), State(1), Kind::kLone, nullptr, &box, &home);
    table.Note(Native(6), State(1), Kind::kLone, nullptr, &later, &laterHome);
    table.Take(Native(6), [&](const BoxedNatives::Pair& pair) {
        EXPECT_EQ(pair.kind, Kind::kSet);
        EXPECT_EQ(pair.box, &box);
        EXPECT_EQ(pair.home, &home);
    });
}

TEST(BoxedNatives, ForgettingAStateKeepsTheOthers) {
    BoxedNatives table;
    table.SetLoneTable(State(1), 5);
    table.SetLoneTable(State(2), 6);
    for (uintptr_t n = 1; n <= 300; ++n) {
        table.Note(Native(n), State(1), Kind::kLone);
        if (n % 3 == 0) table.Note(Native(n), State(2), Kind::kSet);
    }
    table.Forget(State(1));
    EXPECT_EQ(table.size(), 100u);
    EXPECT_EQ(table.LoneTable(State(1)), 0);
    EXPECT_EQ(table.LoneTable(State(2)), 6);
    for (uintptr_t n = 1; n <= 300; ++n) {
        const Taken want = n % 3 == 0 ? Taken{{State(2), Kind::kSet, 0}} : Taken{};
        EXPECT_EQ(Take(table, Native(n)), want) << n;
    }
}

// Against a plain map: random notes and takes over a few hundred addresses, dense enough that runs collide and wrap.
TEST(BoxedNatives, AgreesWithAPlainMapUnderChurn) {
    struct Expected {
        Kind kind;
        uint32_t place;
    };
    BoxedNatives table;
    std::map<const void*, std::map<lua_State*, Expected>> expected;
    std::map<lua_State*, std::set<uint32_t>> livePlaces;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const void* native = Native(1 + random() % 400);
        if (random() % 3 != 0) {
            lua_State* state = State(1 + random() % 3);
            const Kind kind = random() % 2 ? Kind::kLone : Kind::kSet;
            auto& pairs = expected[native];
            const auto it = pairs.find(state);
            uint32_t place = 0;
            const BoxedNatives::Pair had = table.Note(native, state, kind, &place);
            if (it == pairs.end()) {
                EXPECT_EQ(had.kind, Kind::kNone) << step;
                EXPECT_EQ(place != 0, kind == Kind::kLone) << step;
                if (place) {
                    EXPECT_TRUE(livePlaces[state].insert(place).second) << "place given twice, " << step;
                }
                pairs[state] = Expected{kind, place};
            } else {
                EXPECT_EQ(had.kind, it->second.kind) << step;
                EXPECT_EQ(had.place, it->second.place) << step;
                EXPECT_EQ(place, 0u) << step;
                it->second.kind = Kind::kSet;
            }
        } else {
            Taken want;
            for (const auto& pair : expected[native]) {
                want.emplace_back(pair.first, pair.second.kind, pair.second.place);
                livePlaces[pair.first].erase(pair.second.place);
            }
            EXPECT_EQ(Take(table, native), want) << step;
            expected.erase(native);
        }
    }
    size_t pairs = 0;
    for (const auto& entry : expected) pairs += entry.second.size();
    EXPECT_EQ(table.size(), pairs);
}

}  // namespace boxed_natives_test
