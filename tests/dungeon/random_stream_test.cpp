#include "modules/dungeon/random_stream.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "modules/dungeon/dungeon_state.h"

namespace {

using kelo::RandomStream;

struct State {
    uint32_t a, b, c, d;
    bool operator==(const State& o) const { return a == o.a && b == o.b && c == o.c && d == o.d; }
};
State Of(const RandomStream& r) { return {r.a, r.b, r.c, r.d}; }

// First outputs worked out from the step e = a - rot(b, 27); a = b ^ rot(c, 17); b = c + d; c = d + e; d = e + a
// after a = 0xf1ea5eed, b = c = d = seed and 20 discarded steps.
TEST(RandomStream, FirstOutputsOfSeeds) {
    struct Case {
        int64_t seed;
        uint32_t first[4];
    } cases[] = {
        {1, {0xa25132f4, 0x1efa0761, 0x332b56b3, 0xd1aedb87}},
        {42, {0x4956b4b7, 0xf33159d6, 0x780bbd69, 0x21b93270}},
        {0xDEADBEEF, {0xfa65a416, 0xaddcc8e0, 0x93bc44ac, 0x7abd07e5}},
        // Only the low 32 bits seed the state.
        {(int64_t(5) << 32) | 1, {0xa25132f4, 0x1efa0761, 0x332b56b3, 0xd1aedb87}},
        {-(int64_t(1) << 32) + 42, {0x4956b4b7, 0xf33159d6, 0x780bbd69, 0x21b93270}},
    };
    for (const Case& c : cases) {
        RandomStream r;
        EXPECT_EQ(r.Seed(c.seed), c.seed);
        for (uint32_t want : c.first) EXPECT_EQ(r.Next(), want) << "seed " << c.seed;
    }
}

TEST(RandomStream, SeedZeroComesFromTheClock) {
    RandomStream r;
    int64_t before = int64_t(time(nullptr)) - 1352700000;
    int64_t used = r.Seed(0);
    int64_t after = int64_t(time(nullptr)) - 1352700000;
    EXPECT_GE(used, before);
    EXPECT_LE(used, after);
    RandomStream same;
    same.Seed(used);
    EXPECT_EQ(r.Next(), same.Next());
}

TEST(RandomStream, BelowRangeAndChanceDraws) {
    RandomStream r;
    r.Seed(1);
    std::vector<uint32_t> below;
    for (int i = 0; i < 8; ++i) below.push_back(r.Below(10));
    EXPECT_EQ(below, (std::vector<uint32_t>{6, 1, 1, 8, 2, 7, 6, 5}));

    r.Seed(7);
    std::vector<int64_t> range;
    for (int i = 0; i < 8; ++i) range.push_back(r.Range(-3, 3));
    EXPECT_EQ(range, (std::vector<int64_t>{-2, -1, 3, 3, 0, 3, 1, 1}));

    r.Seed(1);
    std::vector<bool> chance;
    for (int i = 0; i < 6; ++i) chance.push_back(r.Chance(50));
    EXPECT_EQ(chance, (std::vector<bool>{false, true, true, false, true, false}));
}

TEST(RandomStream, CallsThatDrawNothingOrExactlyOnce) {
    RandomStream r;
    r.Seed(99);
    State start = Of(r);
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(7, 3), 7);
    EXPECT_EQ(r.Below(0), 0u);                   // never divides
    EXPECT_EQ(r.Range(0, int64_t(1) << 40), 0);  // a span beyond 32 bits draws nothing
    EXPECT_EQ(r.Range(INT64_MIN, INT64_MAX), INT64_MIN);
    int32_t one = 9;
    r.Shuffle(&one, 1);
    EXPECT_TRUE(Of(r) == start);

    EXPECT_FALSE(r.Chance(0));
    EXPECT_TRUE(r.Chance(100));
    EXPECT_TRUE(r.Chance(1000));
    RandomStream three;
    three.Seed(99);
    three.Next(), three.Next(), three.Next();  // Below(100) never rejects at these outputs
    EXPECT_TRUE(Of(r) == Of(three));

    EXPECT_TRUE(RandomStream::SpanFits(0, 0xFFFFFFFEll));   // span 2^32 - 1
    EXPECT_FALSE(RandomStream::SpanFits(0, 0xFFFFFFFFll));  // span 2^32
    EXPECT_TRUE(RandomStream::SpanFits(INT64_MAX, INT64_MIN));
    EXPECT_FALSE(RandomStream::SpanFits(INT64_MIN, INT64_MAX));
}

TEST(RandomStream, ShuffleSwapsWithTheWholeArrayAndDrawsN) {
    RandomStream r;
    r.Seed(1);
    int32_t values[6];
    kelo::FillSequence(values, 6);
    r.Shuffle(values, 6);
    EXPECT_EQ(std::vector<int32_t>(values, values + 6), (std::vector<int32_t>{1, 0, 3, 4, 5, 2}));
    EXPECT_EQ(r.Next(), 0x9b0a0c8au);  // the seventh draw: six were spent
}

TEST(RandomStream, InitMakes82WarmUpDraws) {
    auto& state = kelo::DungeonState::Get();
    ASSERT_TRUE(state.Init(123, 20, 10));
    EXPECT_EQ(state.random.Next(), 0x45779a9eu);
    EXPECT_EQ(state.width, 20);
    EXPECT_EQ(state.height, 10);
}

}  // namespace
