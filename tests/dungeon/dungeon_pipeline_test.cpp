// Whole generations: rooms of every type, lakes, loop paths, smoothing, tiles, autogenerators and the analysis.
#include <gtest/gtest.h>

#include <vector>

#include "modules/dungeon/auto_generators.h"
#include "modules/dungeon/finish_dig.h"
#include "modules/dungeon/grid_smoothing.h"
#include "modules/dungeon/lakes.h"
#include "modules/dungeon/loop_analysis.h"
#include "modules/dungeon/loop_paths.h"
#include "modules/dungeon/room_designers.h"
#include "modules/dungeon/room_placement.h"
#include "tests/dungeon/dungeon_fixture.h"

namespace {

using kelo::DungeonOption;
using kelo::GridCell;
using kelo::IntGrid;
using kelo::RoomSpec;

class DungeonPipeline : public kelo_test::DungeonTest {
protected:
    // One dungeon: an entrance room, rooms of every type attached by reach and at doors, lakes of every kind, loop
    // paths, smoothing, tiles, one autogenerator of rubble, the analysis with areas. Returns the first room's cell.
    GridCell Generate(int64_t seed, int32_t size) {
        Fresh(seed, size, size);
        Set(DungeonOption::LAKE_MIN_COUNT, 1);
        Set(DungeonOption::LAKE_MAX_COUNT, 3);
        for (int i = 0; i < 5; ++i) state.options.lakeFrequences[i] = 1;
        state.autoGenerators[1].minPercent = 5;
        state.autoGenerators[1].tile = 18;
        state.autoGenerators[1].layer = 2;
        state.autoGenerators[1].requiredDungeonFoundationType = 2;
        state.autoGenerators[1].requiredLiquidFoundationType = -1;
        state.autoGenerators[1].countDungeonFoundationType = 2;
        state.autoGenerators[1].countLiquidFoundationType = -1;
        state.autoGenerators[1].startProbability = 60;
        state.autoGenerators[1].probabilityDecrement = 20;
        IntGrid* dig = state.NewGrid();
        RoomSpec spec;
        spec.roomType = 7;
        const GridCell first = kelo::AddFirstRoom(state, *dig, spec);
        for (int32_t type = 0; type < kelo::kRoomTypeCount; ++type) {
            // The large cave (a 78-cell seed area) mostly fails to fit and spends its hundred tries growing blobs:
            // the benchmark measures it; here it would only slow the runs down.
            if (type == 6) continue;
            spec.roomType = type;
            spec.corridorChance = 50;
            spec.obliqueHallway = 30;
            spec.outCorridor = 40;
            kelo::AttachRooms(state, *dig, nullptr, spec, 2, 1);
        }
        kelo::DesignLakes(state, *dig);
        kelo::AddLoopPaths(state, *dig, 25);
        kelo::SmoothGrid(*dig, 5, 1000);
        kelo::FinishDig(state, *dig);
        state.ReleaseGrid(dig);
        kelo::RunAutoGenerators(state);
        kelo::AnalyzeLoops(state, true);
        return first;
    }

    std::vector<int32_t> Layers() const {
        std::vector<int32_t> out;
        for (const kelo::DungeonCell& c : state.cells) out.insert(out.end(), c.layers, c.layers + 4);
        return out;
    }
};

// Every floor and door cell (layer 0) is reached from the first room, four-way.
TEST_F(DungeonPipeline, FloorIsOneRegionForManySeeds) {
    for (int64_t seed = 1; seed <= 24; ++seed) {
        const int32_t size = seed % 3 == 0 ? 80 : 48;
        const GridCell first = Generate(seed, size);
        auto open = [&](int32_t x, int32_t y) {
            const int32_t t = state.Cell(x, y).layers[0];
            return t == kelo::kTileFloor || t == kelo::kTileDoor;
        };
        ASSERT_TRUE(open(first.x, first.y)) << "seed " << seed;
        std::vector<uint8_t> seen(state.cells.size(), 0);
        std::vector<GridCell> queue{first};
        seen[static_cast<size_t>(first.x) * size + first.y] = 1;
        for (size_t head = 0; head < queue.size(); ++head) {
            const GridCell c = queue[head];
            const int32_t dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
            for (int d = 0; d < 4; ++d) {
                const int32_t nx = c.x + dx[d], ny = c.y + dy[d];
                if (!state.Inside(nx, ny) || seen[static_cast<size_t>(nx) * size + ny] || !open(nx, ny)) continue;
                seen[static_cast<size_t>(nx) * size + ny] = 1;
                queue.push_back({nx, ny});
            }
        }
        int64_t floor = 0;
        for (int32_t x = 0; x < size; ++x)
            for (int32_t y = 0; y < size; ++y)
                if (open(x, y)) {
                    ++floor;
                    EXPECT_TRUE(seen[static_cast<size_t>(x) * size + y])
                        << "seed " << seed << " cell " << x << "," << y;
                }
        EXPECT_GT(floor, size * size / 10) << "seed " << seed;
    }
}

TEST_F(DungeonPipeline, SameSeedSameMapAnotherSeedAnother) {
    Generate(31, 64);
    const std::vector<int32_t> a = Layers();
    const uint32_t next = state.random.Next();
    Generate(31, 64);
    EXPECT_EQ(Layers(), a);
    EXPECT_EQ(state.random.Next(), next);
    Generate(32, 64);
    EXPECT_NE(Layers(), a);
}

}  // namespace
