#include "modules/dungeon/loop_analysis.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/dungeon/dungeon_fixture.h"

namespace {

class LoopAnalysis : public kelo_test::DungeonTest {
protected:
    // '#' granite, '.' floor; rows top to bottom.
    void Draw(const std::vector<std::string>& rows) {
        Fresh(1, static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()));
        for (int32_t y = 0; y < state.height; ++y)
            for (int32_t x = 0; x < state.width; ++x) state.Cell(x, y).layers[0] = rows[y][x] == '.' ? 2 : 1;
    }
    // Cells whose flags have the bit, as "x,y" in x-then-y order.
    std::vector<std::string> With(uint64_t bit) {
        std::vector<std::string> out;
        for (int32_t x = 0; x < state.width; ++x)
            for (int32_t y = 0; y < state.height; ++y)
                if (state.Cell(x, y).flags & bit) out.push_back(std::to_string(x) + "," + std::to_string(y));
        return out;
    }
    // Chokepoint-grid values below 30,000, counted per value.
    std::map<int32_t, int32_t> Areas() {
        std::map<int32_t, int32_t> out;
        for (int32_t v : state.chokepoints->values)
            if (v < kelo::kUnreached) ++out[v];
        return out;
    }
};

// Room A (5 x 5), a corridor of five cells, room B (4 x 3). Every corridor cell is a chokepoint; the two end cells
// measure the rooms behind them (25 and 12 cells) and get the area mark; nothing lies on a loop.
TEST_F(LoopAnalysis, TwoRoomsAndACorridor) {
    Draw({
        "################",
        "################",
        "#.....##########",
        "#.....#####....#",
        "#..............#",  // the corridor is (6..10, 4); room B is x 11..14, y 3..5
        "#.....#####....#",
        "#.....##########",
        "################",
    });
    kelo::AnalyzeLoops(state, true);
    EXPECT_EQ(With(kelo::kCellOnLoop), std::vector<std::string>{});
    EXPECT_EQ(With(kelo::kCellChokepoint), (std::vector<std::string>{"6,4", "7,4", "8,4", "9,4", "10,4"}));
    EXPECT_EQ(With(kelo::kCellChokeArea), (std::vector<std::string>{"6,4", "10,4"}));
    EXPECT_EQ(state.chokepoints->values[6 * state.height + 4], 25);
    EXPECT_EQ(state.chokepoints->values[10 * state.height + 4], 12);
    EXPECT_EQ(Areas(), (std::map<int32_t, int32_t>{{12, 13}, {25, 26}}));

    // A heavy cell weighs 10,000 (the cap); a blocked cell leaves the area count. Without distances the grid
    // keeps its values.
    state.Cell(13, 4).flags |= kelo::kCellAreaHeavy;
    state.Cell(2, 2).flags |= kelo::kCellAreaBlocked;
    kelo::AnalyzeLoops(state, true);
    EXPECT_EQ(Areas(), (std::map<int32_t, int32_t>{{24, 25}, {10000, 13}}));
    EXPECT_EQ(state.chokepoints->values[2 * state.height + 2], kelo::kUnreached);
    state.Cell(13, 4).flags = 0;
    kelo::AnalyzeLoops(state, false);
    EXPECT_EQ(Areas(), (std::map<int32_t, int32_t>{{24, 25}, {10000, 13}}));
}

// A one-cell ring around a 3 x 3 pillar keeps the loop mark; the dead-end corridor off it loses it. Its first two
// cells are chokepoints; the first one measures the ring (16 cells), the last cell is a dead end and no chokepoint.
TEST_F(LoopAnalysis, RingAroundAPillar) {
    Draw({
        "############",
        "############",
        "##.....#####",
        "##.###.#####",
        "##.###....##",
        "##.###.#####",
        "##.....#####",
        "############",
        "############",
    });
    kelo::AnalyzeLoops(state, true);
    std::vector<std::string> ring;
    for (int32_t x = 2; x <= 6; ++x)
        for (int32_t y = 2; y <= 6; ++y)
            if (x == 2 || x == 6 || y == 2 || y == 6) ring.push_back(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(With(kelo::kCellOnLoop), ring);
    EXPECT_EQ(With(kelo::kCellChokepoint), (std::vector<std::string>{"7,4", "8,4"}));
    EXPECT_EQ(With(kelo::kCellChokeArea), std::vector<std::string>{"7,4"});
    EXPECT_EQ(Areas(), (std::map<int32_t, int32_t>{{16, 17}}));

    // Tiles with mechFlags bit 1 pass even when their flags block: a bridge over the pillar's middle changes nothing
    // for the ring, and the pillar is still enclosed.
    state.catalog.entries[20].mechFlags = 1;
    state.catalog.entries[20].flags = 0x1;
    state.Cell(4, 4).layers[2] = 20;
    kelo::AnalyzeLoops(state, false);
    EXPECT_EQ(With(kelo::kCellOnLoop).size(), ring.size() + 1);
}

TEST_F(LoopAnalysis, NothingBeforeAMapAndTinyMaps) {
    state.Release();
    kelo::AnalyzeLoops(state, true);  // no map, no chokepoint grid
    Draw({".", "."});
    kelo::AnalyzeLoops(state, true);
    Draw({"..", ".."});
    kelo::AnalyzeLoops(state, true);
    EXPECT_TRUE(Areas().empty());
}

}  // namespace
