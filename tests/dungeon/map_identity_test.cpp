// Generated maps stay bit for bit what they were when map_hashes.inc was recorded: the random draws are part of the
// generator's contract, so no change to its speed may move a single cell. Each seed's whole pipeline (rooms of
// every type, the large cave included, lakes, loops, smoothing, tiles, an autogenerator, the analysis) is hashed
// with the next draw of the stream. KELO_PRINT_MAP_HASHES=1 prints the table anew instead of checking it.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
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

const uint64_t kMapHashes[] = {
#include "tests/dungeon/map_hashes.inc"
};

// {side, seeds}: 1,000 maps in all, most of them small so that the sanitizer build stays quick.
struct Batch {
    int32_t side;
    int32_t seeds;
};
constexpr Batch kBatches[] = {{24, 500}, {32, 380}, {48, 100}, {80, 20}};

class MapIdentity : public kelo_test::DungeonTest {
protected:
    uint64_t GenerateAndHash(int64_t seed, int32_t side) {
        Fresh(seed, side, side);
        Set(kelo::DungeonOption::MAX_ADDROOM_TRY, 8);  // enough failing tries of every room, the large cave's too
        Set(kelo::DungeonOption::LAKE_MIN_COUNT, 1);
        Set(kelo::DungeonOption::LAKE_MAX_COUNT, 3);
        for (int i = 0; i < 5; ++i) state.options.lakeFrequences[i] = 1;
        kelo::AutoGeneratorEntry& rubble = state.autoGenerators[1];
        rubble.minPercent = 3;
        rubble.tile = 18;
        rubble.layer = 2;
        rubble.requiredDungeonFoundationType = rubble.countDungeonFoundationType = 2;
        rubble.requiredLiquidFoundationType = rubble.countLiquidFoundationType = -1;
        rubble.startProbability = 60;
        rubble.probabilityDecrement = 20;
        kelo::IntGrid* dig = state.NewGrid();
        kelo::RoomSpec spec;
        spec.roomType = 7;
        kelo::AddFirstRoom(state, *dig, spec);
        for (int32_t type = 0; type < kelo::kRoomTypeCount; ++type) {
            spec.roomType = type;
            spec.corridorChance = 50;
            spec.obliqueHallway = 30;
            spec.outCorridor = 40;
            spec.needDig = type % 3 == 2 ? 1 : 0;  // some rooms at doors of rooms already placed
            kelo::AttachRooms(state, *dig, nullptr, spec, side / 16, side / 32);
        }
        kelo::DesignLakes(state, *dig);
        kelo::AddLoopPaths(state, *dig, 30);
        kelo::SmoothGrid(*dig, 5, 1000);
        kelo::FinishDig(state, *dig);
        state.ReleaseGrid(dig);
        kelo::RunAutoGenerators(state);
        kelo::AnalyzeLoops(state, true);

        uint64_t h = 1469598103934665603ull;  // FNV-1a
        auto mix = [&h](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                h ^= (v >> (8 * i)) & 0xFFu;
                h *= 1099511628211ull;
            }
        };
        for (const kelo::DungeonCell& c : state.cells)
            for (int32_t layer : c.layers) mix(static_cast<uint32_t>(layer));
        mix(state.random.Next());
        return h;
    }
};

// One size a test, so that the sizes run side by side; each checks its own stretch of the table.
class MapIdentityOfSize : public MapIdentity, public ::testing::WithParamInterface<size_t> {};

TEST_P(MapIdentityOfSize, SeedsGiveTheRecordedMaps) {
    const bool print = std::getenv("KELO_PRINT_MAP_HASHES") != nullptr;
    size_t k = 0;
    for (size_t i = 0; i < GetParam(); ++i) k += size_t(kBatches[i].seeds);
    const Batch& b = kBatches[GetParam()];
    for (int64_t seed = 1; seed <= b.seeds; ++seed, ++k) {
        const uint64_t h = GenerateAndHash(seed * 7919 + b.side, b.side);
        if (print) {
            std::printf("0x%016" PRIx64 "ull,%s", h, k % 4 == 3 ? "\n" : " ");
            continue;
        }
        ASSERT_LT(k, std::size(kMapHashes)) << "the table holds fewer maps than the batches make";
        EXPECT_EQ(h, kMapHashes[k]) << b.side << " x " << b.side << ", seed " << seed * 7919 + b.side;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MapIdentityOfSize, ::testing::Range(size_t{0}, std::size(kBatches)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::to_string(kBatches[info.param].side);
                         });

TEST(MapIdentityTable, HoldsOneHashForEveryMapOfTheBatches) {
    size_t maps = 0;
    for (const Batch& b : kBatches) maps += size_t(b.seeds);
    EXPECT_EQ(maps, std::size(kMapHashes));
}

}  // namespace
