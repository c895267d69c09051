// The table of which states hold boxes of which natives, and how: pairs found again after any mix of notes and
// removals, clustered addresses and wrapped probe runs included (a slot emptied in the middle of a run must not hide
// what follows it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "lua/boxed_natives.h"

namespace boxed_natives_test {

using kelo::BoxedNatives;
using Kind = BoxedNatives::Kind;
using Pairs = std::vector<std::pair<lua_State*, Kind>>;

lua_State* State(uintptr_t n) { return reinterpret_cast<lua_State*>(n * 16); }
const void* Native(uintptr_t n) { return reinterpret_cast<const void*>(n * 8); }

Pairs Take(BoxedNatives& table, const void* native) {
    Pairs pairs;
    table.Take(native, [&](lua_State* state, Kind kind) { pairs.emplace_back(state, kind); });
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

TEST(BoxedNatives, APairIsNotedOnceAndBecomesASetWhenNotedAgain) {
    BoxedNatives table;
    EXPECT_EQ(table.Note(Native(1), State(1), Kind::kLone), Kind::kNone);
    EXPECT_EQ(table.Note(Native(1), State(2), Kind::kLone), Kind::kNone);
    EXPECT_EQ(table.Note(Native(2), State(1), Kind::kSet), Kind::kNone);
    EXPECT_EQ(table.Note(Native(1), State(1), Kind::kLone), Kind::kLone);
    EXPECT_EQ(table.Note(Native(1), State(1), Kind::kLone), Kind::kSet);
    EXPECT_EQ(table.Note(nullptr, State(1), Kind::kLone), Kind::kNone);
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(Take(table, Native(1)), (Pairs{{State(1), Kind::kSet}, {State(2), Kind::kLone}}));
    EXPECT_TRUE(Take(table, Native(1)).empty());
    EXPECT_EQ(Take(table, Native(2)), (Pairs{{State(1), Kind::kSet}}));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(Take(table, Native(3)).empty());
}

TEST(BoxedNatives, ForgettingAStateKeepsTheOthers) {
    BoxedNatives table;
    for (uintptr_t n = 1; n <= 300; ++n) {
        table.Note(Native(n), State(1), Kind::kLone);
        if (n % 3 == 0) table.Note(Native(n), State(2), Kind::kLone);
    }
    table.Forget(State(1));
    EXPECT_EQ(table.size(), 100u);
    for (uintptr_t n = 1; n <= 300; ++n) {
        const Pairs want = n % 3 == 0 ? Pairs{{State(2), Kind::kLone}} : Pairs{};
        EXPECT_EQ(Take(table, Native(n)), want) << n;
    }
}

// Against a plain map: random notes and takes over a few hundred addresses, dense enough that runs collide and wrap.
TEST(BoxedNatives, AgreesWithAPlainMapUnderChurn) {
    BoxedNatives table;
    std::map<const void*, std::map<lua_State*, Kind>> expected;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const void* native = Native(1 + random() % 400);
        if (random() % 3 != 0) {
            lua_State* state = State(1 + random() % 3);
            const Kind kind = random() % 2 ? Kind::kLone : Kind::kSet;
            auto& kinds = expected[native];
            const auto it = kinds.find(state);
            EXPECT_EQ(table.Note(native, state, kind), it == kinds.end() ? Kind::kNone : it->second) << step;
            kinds[state] = it == kinds.end() ? kind : Kind::kSet;
        } else {
            const auto& kinds = expected[native];
            EXPECT_EQ(Take(table, native), Pairs(kinds.begin(), kinds.end())) << step;
            expected.erase(native);
        }
    }
    size_t pairs = 0;
    for (const auto& entry : expected) pairs += entry.second.size();
    EXPECT_EQ(table.size(), pairs);
}

}  // namespace boxed_natives_test
