// The table of which states hold boxes of which natives: pairs found again after any mix of adds and removals,
// clustered addresses and wrapped probe runs included (a slot emptied in the middle of a run must not hide what
// follows it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "lua/boxed_natives.h"

namespace {

using kelo::BoxedNatives;

lua_State* State(uintptr_t n) { return reinterpret_cast<lua_State*>(n * 16); }
const void* Native(uintptr_t n) { return reinterpret_cast<const void*>(n * 8); }

std::vector<lua_State*> Take(BoxedNatives& table, const void* native) {
    std::vector<lua_State*> states;
    table.Take(native, [&](lua_State* state) { states.push_back(state); });
    std::sort(states.begin(), states.end());
    return states;
}

TEST(BoxedNatives, PairsAreKeptOnceAndTakenWithTheirNative) {
    BoxedNatives table;
    table.Add(Native(1), State(1));
    table.Add(Native(1), State(1));
    table.Add(Native(1), State(2));
    table.Add(Native(2), State(1));
    table.Add(nullptr, State(1));
    EXPECT_EQ(table.size(), 3u);
    EXPECT_EQ(Take(table, Native(1)), (std::vector<lua_State*>{State(1), State(2)}));
    EXPECT_TRUE(Take(table, Native(1)).empty());
    EXPECT_EQ(Take(table, Native(2)), (std::vector<lua_State*>{State(1)}));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_TRUE(Take(table, Native(3)).empty());
}

TEST(BoxedNatives, ForgettingAStateKeepsTheOthers) {
    BoxedNatives table;
    for (uintptr_t n = 1; n <= 300; ++n) {
        table.Add(Native(n), State(1));
        if (n % 3 == 0) table.Add(Native(n), State(2));
    }
    table.Forget(State(1));
    EXPECT_EQ(table.size(), 100u);
    for (uintptr_t n = 1; n <= 300; ++n) {
        EXPECT_EQ(Take(table, Native(n)).size(), n % 3 == 0 ? 1u : 0u) << n;
    }
}

// Against a plain map: random adds and takes over a few hundred addresses, dense enough that runs collide and wrap.
TEST(BoxedNatives, AgreesWithAPlainMapUnderChurn) {
    BoxedNatives table;
    std::map<const void*, std::set<lua_State*>> expected;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const void* native = Native(1 + random() % 400);
        if (random() % 3 != 0) {
            lua_State* state = State(1 + random() % 3);
            table.Add(native, state);
            expected[native].insert(state);
        } else {
            const std::set<lua_State*> want = expected[native];
            expected.erase(native);
            EXPECT_EQ(Take(table, native), std::vector<lua_State*>(want.begin(), want.end())) << step;
        }
    }
    size_t pairs = 0;
    for (const auto& entry : expected) pairs += entry.second.size();
    EXPECT_EQ(table.size(), pairs);
}

}  // namespace
