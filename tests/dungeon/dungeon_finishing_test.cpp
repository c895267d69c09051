// Lakes, loop paths, smoothing, tiles and walls, and the autogenerators.
#include <gtest/gtest.h>

#include <vector>

#include "modules/dungeon/auto_generators.h"
#include "modules/dungeon/finish_dig.h"
#include "modules/dungeon/grid_smoothing.h"
#include "modules/dungeon/lakes.h"
#include "modules/dungeon/loop_paths.h"
#include "modules/dungeon/map_readers.h"
#include "tests/dungeon/dungeon_fixture.h"

namespace {

using kelo::DungeonOption;
using kelo::IntGrid;
using kelo::RandomStream;

class Finishing : public kelo_test::DungeonTest {
protected:
    bool SameStream(const RandomStream& r) const {
        return r.a == state.random.a && r.b == state.random.b && r.c == state.random.c && r.d == state.random.d;
    }
};

TEST_F(Finishing, LakeKindsFloodsAndWreaths) {
    Fresh(3, 30, 20);
    IntGrid dig(30, 20), lakes(30, 20);
    // All weights 0: the first lake keeps liquid 11 and has no wreath; no draw is made (the range is empty).
    for (int32_t& w : state.options.lakeFrequences) w = 0;
    lakes[5][5] = lakes[6][5] = 1;
    RandomStream before = state.random;
    kelo::FillLakes(state, dig, lakes);
    EXPECT_TRUE(SameStream(before));
    EXPECT_EQ(dig[5][5], 4011);
    EXPECT_EQ(dig[6][5], 4011);
    EXPECT_EQ(kelo_test::CountNonZero(dig), 2);

    // Kind 1 only: liquid 12 with a wreath of 13 two cells wide (13 cells of a radius-2 disc, one of them the lake).
    state.options.lakeFrequences[1] = 4;
    kelo::FillIntGrid(dig, -2000);
    lakes[15][10] = 1;
    kelo::FillLakes(state, dig, lakes);
    EXPECT_EQ(dig[15][10], 4012);
    int64_t wreath = 0;
    for (int32_t v : dig.values) wreath += v == 4013;
    EXPECT_EQ(wreath, 12);
    EXPECT_EQ(dig[17][10], 4013);
    EXPECT_EQ(dig[16][12], -2000);  // 1 + 4 > 4

    // Blobs within four cells of each other are one lake: one draw, one kind; farther ones draw again.
    for (int32_t& w : state.options.lakeFrequences) w = 1;
    kelo::FillIntGrid(dig, 0);
    lakes[2][2] = lakes[6][6] = 1;    // Chebyshev 4 apart
    lakes[20][2] = lakes[27][2] = 1;  // 7 apart
    RandomStream predict = state.random;
    const int32_t liquids[5] = {13, 12, 14, 17, 16};
    const int32_t first = liquids[predict.Range(0, 4)];
    const int32_t second = liquids[predict.Range(0, 4)];
    const int32_t third = liquids[predict.Range(0, 4)];
    kelo::FillLakes(state, dig, lakes);
    EXPECT_TRUE(SameStream(predict));
    EXPECT_EQ(dig[2][2], first + 4000);
    EXPECT_EQ(dig[6][6], first + 4000);
    EXPECT_EQ(dig[20][2], second + 4000);
    EXPECT_EQ(dig[27][2], third + 4000);
}

TEST_F(Finishing, LakePlacement) {
    // The default counts place nothing and draw nothing.
    Fresh(5, 40, 40);
    IntGrid dig(40, 40), lakes(40, 40);
    RandomStream before = state.random;
    kelo::DesignLakes(state, dig);
    EXPECT_TRUE(SameStream(before));

    // Lakes land on dug cells only, inside the grid, never on each other.
    Set(DungeonOption::LAKE_MIN_COUNT, 4);
    Set(DungeonOption::LAKE_MAX_COUNT, 4);
    for (int32_t x = 5; x < 35; ++x) dig[x][20] = 1000;
    kelo::PlaceLakes(state, dig, lakes);
    int64_t onCorridor = kelo_test::CountNonZero(lakes) > 0 ? 0 : -1;
    for (int32_t x = 0; x < 40; ++x) onCorridor += lakes[x][20];
    EXPECT_GT(onCorridor, 0);

    // A blob wider than the map is rejected: its cells would land outside.
    Fresh(5, 12, 12);
    Set(DungeonOption::LAKE_MIN_COUNT, 2);
    Set(DungeonOption::LAKE_MAX_COUNT, 2);
    Set(DungeonOption::LAKE_MIN_WIDTH, 11);
    Set(DungeonOption::LAKE_MAX_WIDTH, 12);
    Set(DungeonOption::LAKE_PERCENT_SEED, 100);
    IntGrid small(12, 12), smallLakes(12, 12);
    kelo::FillIntGrid(small, 1000);
    kelo::PlaceLakes(state, small, smallLakes);
    EXPECT_EQ(kelo_test::CountNonZero(smallLakes), 0);
}

TEST_F(Finishing, LoopPathsOpenDoorsAcrossLongWalks) {
    // Two corridors joined at their right end: the wall cells between them separate floor cells whose walk is
    // 2 * (8 - x) + 2 long.
    auto corridors = [](IntGrid& g) {
        for (int32_t x = 2; x <= 8; ++x) g[x][2] = g[x][4] = 1000;
        g[8][3] = 1000;
        for (int32_t x = 2; x <= 7; ++x) g[x][3] = -2000;
    };
    Fresh(7, 12, 8);
    IntGrid g(12, 8), far(12, 8), mid(12, 8);
    corridors(g);
    corridors(far);
    corridors(mid);
    kelo::AddLoopPaths(state, g, 0);  // every walk exceeds 0: every wall between them becomes a door
    for (int32_t x = 2; x <= 7; ++x) EXPECT_EQ(g[x][3], 2000) << x;
    EXPECT_EQ(g[1][3], 0);

    kelo::AddLoopPaths(state, far, 100);
    for (int32_t x = 2; x <= 7; ++x) EXPECT_EQ(far[x][3], -2000);

    // minDistance 6: doors open in shuffled order until no wall cell has a walk longer than 6 across it.
    kelo::AddLoopPaths(state, mid, 6);
    IntGrid cost(12, 8), distance(12, 8);
    kelo::DigCostGrid(mid, cost);
    int32_t doors = 0;
    for (int32_t x = 2; x <= 7; ++x) {
        if (mid[x][3] == 2000) {
            ++doors;
            continue;
        }
        kelo::ScanFrom(state, cost, x, 2, distance);
        EXPECT_LE(distance[x][4], 6) << x;
    }
    EXPECT_GE(doors, 1);

    RandomStream before = state.random;
    kelo::AddLoopPaths(state, mid, -1);
    EXPECT_TRUE(SameStream(before));
}

TEST_F(Finishing, SmoothingFillsNooks) {
    IntGrid g(5, 5);
    for (int32_t x = 0; x < 5; ++x)
        for (int32_t y = 0; y < 5; ++y) g[x][y] = 1000;
    g[2][2] = 0;   // eight floor neighbours
    g[0][0] = -5;  // three
    kelo::SmoothGrid(g, 5, 7);
    EXPECT_EQ(g[2][2], 7);
    EXPECT_EQ(g[0][0], -5);
    kelo::SmoothGrid(g, 3, 9);
    EXPECT_EQ(g[0][0], 9);
}

TEST_F(Finishing, DigValuesBecomeTiles) {
    // Row 1 holds the values, rows 0 and 2 floor, so no wall turns to granite; cells start as tile 7 to show which
    // values leave them alone.
    const int32_t values[] = {1, 1000, 1999, 4013, 4300, -4000, 0, -2000, -1, 500, 3000, 5000};
    const int32_t tiles[] = {2, 2, 2, 2, 2, 10, 3, 3, 7, 7, 7, 7};
    const int32_t n = sizeof(values) / sizeof(values[0]);
    Fresh(1, n, 3);
    IntGrid dig(n, 3);
    for (int32_t x = 0; x < n; ++x) {
        dig[x][0] = dig[x][2] = 1000;
        dig[x][1] = values[x];
        state.Cell(x, 1).layers[0] = 7;
    }
    kelo::FinishDig(state, dig);
    for (int32_t x = 0; x < n; ++x) EXPECT_EQ(state.Cell(x, 1).layers[0], tiles[x]) << values[x];
    EXPECT_EQ(state.Cell(3, 1).layers[1], 13);
    EXPECT_EQ(state.Cell(4, 1).layers[1], 0);  // 300 lies outside the catalog

    // Doors: one DOOR_PERCENT draw per door value, x then y.
    Fresh(4, 6, 6);
    Set(DungeonOption::DOOR_PERCENT, 50);
    IntGrid doors(6, 6);
    kelo::FillIntGrid(doors, 1000);
    for (int32_t x = 0; x < 6; ++x) doors[x][x] = 2000 + x;
    RandomStream predict = state.random;
    kelo::FinishDig(state, doors);
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(state.Cell(x, x).layers[0], predict.Chance(50) ? 4 : 2) << x;
    EXPECT_TRUE(SameStream(predict));
}

TEST_F(Finishing, WallsAndGranite) {
    Fresh(1, 7, 5);
    IntGrid dig(7, 5);  // all 0: walls everywhere
    dig[1][2] = 1000;
    kelo::FinishDig(state, dig);
    // Walls touching the floor cell stay; every other wall (edges included) obstructs all round and turns granite.
    for (int32_t x = 0; x < 7; ++x) {
        for (int32_t y = 0; y < 5; ++y) {
            const bool touches = std::abs(x - 1) <= 1 && std::abs(y - 2) <= 1;
            const int32_t want = x == 1 && y == 2 ? 2 : touches ? 3 : 1;
            EXPECT_EQ(state.Cell(x, y).layers[0], want) << x << "," << y;
        }
    }
    // Granite beside an open cell becomes wall.
    state.Cell(5, 2).layers[0] = 2;
    kelo::FinishWalls(state);
    EXPECT_EQ(state.Cell(6, 2).layers[0], 3);
    EXPECT_EQ(state.Cell(4, 3).layers[0], 3);
    EXPECT_EQ(state.Cell(4, 4).layers[0], 1);
    EXPECT_EQ(state.Cell(3, 2).layers[0], 1);
}

class AutoGenerators : public Finishing {
protected:
    kelo::AutoGeneratorEntry& Entry(int i) { return state.autoGenerators[i]; }
    void FloorMap(int32_t w, int32_t h) {
        Fresh(11, w, h);
        for (kelo::DungeonCell& c : state.cells) c.layers[0] = 2;
    }
    int64_t Count(int32_t layer, int32_t tile) {
        int64_t n = 0;
        for (const kelo::DungeonCell& c : state.cells) n += c.layers[layer] == tile;
        return n;
    }
    void Rubble(kelo::AutoGeneratorEntry& e) {
        e.countDungeonFoundationType = e.requiredDungeonFoundationType = 2;
        e.countLiquidFoundationType = e.requiredLiquidFoundationType = -1;
        e.layer = 2;
        e.tile = 18;
    }
};

TEST_F(AutoGenerators, TileZeroRunsThroughItsCandidates) {
    FloorMap(10, 8);
    Rubble(Entry(1));
    Entry(1).tile = 0;
    Entry(1).minPercent = 50;
    // 9 x 7 candidates (the last column and row never are): only their shuffle draws.
    RandomStream predict = state.random;
    std::vector<int32_t> order(63);
    predict.Shuffle(order.data(), order.size());
    kelo::RunAutoGenerators(state);
    EXPECT_TRUE(SameStream(predict));
    EXPECT_EQ(Count(2, 18), 0);
}

TEST_F(AutoGenerators, TargetsAndSpreading) {
    // 63 candidates at 1 %: the target is 0, yet one spawn places its tile.
    FloorMap(10, 8);
    Rubble(Entry(3));
    Entry(3).minPercent = 1;
    kelo::RunAutoGenerators(state);
    EXPECT_EQ(Count(2, 18), 1);

    // Spreading at 100 % that never decreases stops at the target: all 63 candidates.
    FloorMap(10, 8);
    Rubble(Entry(1));
    Entry(1).minPercent = 100;
    Entry(1).startProbability = 100;
    Entry(1).probabilityDecrement = 0;
    kelo::RunAutoGenerators(state);
    EXPECT_EQ(Count(2, 18), 63);

    // A spread whose placements all fail (the tile is there already) never meets its target: it still ends once a
    // generation finds no unmarked cell.
    FloorMap(40, 40);
    for (kelo::DungeonCell& c : state.cells) c.layers[2] = 18;
    Rubble(Entry(1));
    Entry(1).countDungeonFoundationType = -1;
    Entry(1).minPercent = 100;
    Entry(1).startProbability = 100;
    kelo::RunAutoGenerators(state);
    EXPECT_EQ(Count(2, 18), 1600);

    // Entries with a layer or tile outside their ranges are skipped, drawing nothing.
    FloorMap(10, 8);
    Rubble(Entry(1));
    Rubble(Entry(2));
    Entry(1).minPercent = Entry(2).minPercent = 50;
    Entry(1).layer = 4;
    Entry(2).tile = 256;
    RandomStream before = state.random;
    kelo::RunAutoGenerators(state);
    EXPECT_TRUE(SameStream(before));

    // Flag 1 clears the other layers of the marked cells (layer 0 back to floor), sparing layer 2 and its own;
    // flag 0x20 forces the tile over one that draws above it (13 at 55 over 18 at 50).
    FloorMap(6, 6);
    for (kelo::DungeonCell& c : state.cells) c.layers[1] = c.layers[3] = 13;
    Rubble(Entry(1));
    Entry(1).layer = 3;
    Entry(1).flags = 1 | 0x20;
    Entry(1).minPercent = 1;
    kelo::RunAutoGenerators(state);
    ASSERT_EQ(Count(3, 18), 1);
    EXPECT_EQ(Count(1, 13), 35);
    for (const kelo::DungeonCell& c : state.cells) {
        if (c.layers[3] == 18) {
            EXPECT_EQ(c.layers[1], 0);
        }
    }
}

TEST_F(AutoGenerators, LayerTileRules) {
    FloorMap(8, 1);
    state.Cell(3, 0).layers[1] = 6;   // flag 8: an obstruction, so layer 3 is refused
    state.Cell(4, 0).layers[1] = 13;  // draws at 55 outside layer 2
    state.Cell(5, 0).layers[1] = 13;
    state.catalog.entries[19].flags |= 0x800;
    struct Case {
        int32_t x, layer, tile;
        bool checkTop, force, placed;
    } cases[] = {
        {0, 0, 2, false, false, false},   // the layer holds the tile already
        {1, 0, 15, false, false, true},   // 80 draws above the floor's 95
        {2, 2, 0, false, true, false},    // tile 0 is layer 2's own tile already
        {2, 0, 0, false, false, false},   // 100 would draw below 95
        {6, 0, 0, false, true, true},     // unless forced
        {3, 3, 18, false, false, false},  // layer 3 over an obstruction
        {4, 2, 15, true, false, false},   // the top tile outside layer 2 (13 at 55) draws above 80
        {5, 2, 15, false, false, true},   // without the top test
        {7, 2, 19, false, false, true},   // a tile with flag 0x800 marks the cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(kelo::CanSetLayerTile(state, c.layer, c.tile, c.x, 0, c.checkTop, c.force), c.placed) << c.x;
    EXPECT_EQ(state.Cell(1, 0).layers[0], 15);
    EXPECT_EQ(state.Cell(7, 0).flags, 0x10000u);
    EXPECT_EQ(state.Cell(5, 0).flags, 0u);
    EXPECT_FALSE(kelo::CanSetLayerTile(state, 4, 15, 1, 0, false, true));
    EXPECT_FALSE(kelo::CanSetLayerTile(state, -1, 15, 1, 0, false, true));

    // Foundations: a cell fits a dungeon type whose tile has flag 4, or, without one, only when no tile has it.
    EXPECT_TRUE(kelo::CellFitsAutoGenerator(state, 0, 0, 2, -1));
    EXPECT_FALSE(kelo::CellFitsAutoGenerator(state, 0, 0, 3, -1));
    EXPECT_TRUE(kelo::CellFitsAutoGenerator(state, 4, 0, -1, 13));
    state.Cell(0, 0).layers[0] = 7;  // flags 0xc: a foundation
    EXPECT_TRUE(kelo::CellFitsAutoGenerator(state, 0, 0, 7, -1));
    EXPECT_FALSE(kelo::CellFitsAutoGenerator(state, 0, 0, -1, -1));
    state.Cell(6, 0).flags = 0x4;  // one of 0x300032c
    EXPECT_FALSE(kelo::CellFitsAutoGenerator(state, 6, 0, -1, -1));
}

}  // namespace
