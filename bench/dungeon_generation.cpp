// Whole dungeons at 80 x 80, 128 x 128 and 256 x 256, as a script drives the `dungeon` module (native calls, in the
// order of a typical generation): entrance room, rooms of all ten types attached by reach and at doors, two to four
// lakes, loop paths, smoothing, tiles and walls, one autogenerator, the analysis with areas and the tile map.
// Next to it: the worst case of room placement (a nearly full map where every try fails, a hundred tries in a row
// per room asked for), and libtcod's BSP dungeon (rooms in split leaves joined by corridors) as a peer.
#include <benchmark/benchmark.h>

#include <vector>

#include "modules/dungeon/auto_generators.h"
#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/finish_dig.h"
#include "modules/dungeon/grid_smoothing.h"
#include "modules/dungeon/lakes.h"
#include "modules/dungeon/loop_analysis.h"
#include "modules/dungeon/loop_paths.h"
#include "modules/dungeon/map_readers.h"
#include "modules/dungeon/room_placement.h"
#ifdef KELO_HAVE_TCOD
#include <libtcod.h>
#endif

namespace {

using kelo::DungeonOption;
using kelo::DungeonState;
using kelo::IntGrid;

void Configure(DungeonState& s) {
    s.options = kelo::DungeonOptions();
    s.options.values[static_cast<int>(DungeonOption::LAKE_MIN_COUNT)] = 2;
    s.options.values[static_cast<int>(DungeonOption::LAKE_MAX_COUNT)] = 4;
    for (int32_t& w : s.options.lakeFrequences) w = 1;
    for (auto& e : s.autoGenerators) e = kelo::AutoGeneratorEntry{};
    kelo::AutoGeneratorEntry& rubble = s.autoGenerators[1];
    rubble.minPercent = 3;
    rubble.tile = 18;
    rubble.layer = 2;
    rubble.requiredDungeonFoundationType = rubble.countDungeonFoundationType = 2;
    rubble.requiredLiquidFoundationType = rubble.countLiquidFoundationType = -1;
    rubble.startProbability = 60;
    rubble.probabilityDecrement = 20;
}

// The rooms of one dungeon: the count per type grows with the side (5 + 2 at 80, 16 + 8 at 256).
IntGrid* DigRooms(DungeonState& s, int64_t seed, int32_t side) {
    s.Init(seed, side, side);
    IntGrid* dig = s.NewGrid();
    kelo::RoomSpec spec;
    spec.roomType = 7;
    kelo::AddFirstRoom(s, *dig, spec);
    for (int32_t type = 0; type < 10; ++type) {
        spec.roomType = type;
        spec.corridorChance = 50;
        spec.obliqueHallway = 30;
        spec.outCorridor = 40;
        kelo::AttachRooms(s, *dig, nullptr, spec, side / 16, side / 32);
    }
    return dig;
}

void BM_DungeonDefaultPipeline(benchmark::State& st) {
    DungeonState& s = DungeonState::Get();
    Configure(s);
    const int32_t side = static_cast<int32_t>(st.range(0));
    int64_t seed = 1, floor = 0;
    for (auto _ : st) {
        IntGrid* dig = DigRooms(s, seed++, side);
        kelo::DesignLakes(s, *dig);
        kelo::AddLoopPaths(s, *dig, 30);
        kelo::SmoothGrid(*dig, 5, 1000);
        kelo::FinishDig(s, *dig);
        s.ReleaseGrid(dig);
        kelo::RunAutoGenerators(s);
        kelo::AnalyzeLoops(s, true);
        for (int32_t x = 0; x < side; ++x)
            for (int32_t y = 0; y < side; ++y) floor += kelo::MapTileAt(s, x, y) == kelo::kTileFloor;
    }
    st.counters["floor_share"] = double(floor) / (double(st.iterations()) * side * side);
}
BENCHMARK(BM_DungeonDefaultPipeline)->Arg(80)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// Nearly full maps where every try fails, MAX_ADDROOM_TRY (100) tries in a row for each of the two rooms asked for;
// a try shuffles every cell, designs the room and tests each floor cell as a door. Variant 0: a lattice of door
// values over the whole map, which no room may cover (the fit test fails). Variant 1: the map dug everywhere and
// one dug border cell, which no scan reaches (every fit passes and the reach check fails).
void BM_DungeonFailingRoomTries(benchmark::State& st) {
    DungeonState& s = DungeonState::Get();
    Configure(s);
    const int32_t side = static_cast<int32_t>(st.range(0));
    const int32_t roomType = static_cast<int32_t>(st.range(1));
    IntGrid* dig = DigRooms(s, 5, side);
    for (int32_t x = 1; x < side - 1; ++x)
        for (int32_t y = 1; y < side - 1; ++y)
            (*dig)[x][y] = st.range(2) == 0 && x % 2 == 0 && y % 2 == 0 ? 2000 : 1000;
    if (st.range(2) == 1) (*dig)[side / 2][0] = 1000;
    s.options.values[static_cast<int>(DungeonOption::MAX_ADDROOM_TRY)] = 100;
    kelo::RoomSpec spec;
    spec.roomType = roomType;
    spec.corridorChance = 50;
    size_t placed = 0;
    for (auto _ : st) placed += kelo::AttachRooms(s, *dig, nullptr, spec, 1, 1).size();
    if (placed != 0) st.SkipWithError("a room fitted");
    s.ReleaseGrid(dig);
}
// {side, room type, variant}: small rooms (cheap designs: the placement machinery) and large caves (each try grows
// a blob).
BENCHMARK(BM_DungeonFailingRoomTries)
    ->Args({80, 2, 0})
    ->Args({128, 2, 0})
    ->Args({256, 2, 0})
    ->Args({80, 2, 1})
    ->Args({128, 2, 1})
    ->Args({256, 2, 1})
    ->Args({80, 6, 0})
    ->Args({256, 6, 0})
    ->Unit(benchmark::kMillisecond);

#ifdef KELO_HAVE_TCOD
struct BspDig {
    std::vector<uint8_t> open;
    int side;
    TCOD_random_t random;
};

bool DigNode(TCOD_bsp_t* node, void* data) {
    BspDig& d = *static_cast<BspDig*>(data);
    auto carve = [&](int x0, int y0, int x1, int y1) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) d.open[static_cast<size_t>(x) * d.side + y] = 1;
    };
    if (TCOD_bsp_is_leaf(node)) {
        const int w = TCOD_random_get_int(d.random, 3, node->w - 2), h = TCOD_random_get_int(d.random, 3, node->h - 2);
        const int x = TCOD_random_get_int(d.random, node->x + 1, node->x + node->w - w - 1);
        const int y = TCOD_random_get_int(d.random, node->y + 1, node->y + node->h - h - 1);
        carve(x, y, x + w - 1, y + h - 1);
    } else {
        // Join the two halves' centres with an L-shaped corridor.
        TCOD_bsp_t* a = TCOD_bsp_left(node);
        TCOD_bsp_t* b = TCOD_bsp_right(node);
        const int ax = a->x + a->w / 2, ay = a->y + a->h / 2, bx = b->x + b->w / 2, by = b->y + b->h / 2;
        carve(std::min(ax, bx), ay, std::max(ax, bx), ay);
        carve(bx, std::min(ay, by), bx, std::max(ay, by));
    }
    return true;
}

void BM_LibtcodBspDungeon(benchmark::State& st) {
    const int side = static_cast<int>(st.range(0));
    BspDig d;
    d.side = side;
    d.random = TCOD_random_new_from_seed(TCOD_RNG_MT, 7);
    for (auto _ : st) {
        d.open.assign(static_cast<size_t>(side) * side, 0);
        TCOD_bsp_t* root = TCOD_bsp_new_with_size(0, 0, side, side);
        TCOD_bsp_split_recursive(root, d.random, 2 * (31 - __builtin_clz(unsigned(side))) - 4, 8, 8, 1.5f, 1.5f);
        TCOD_bsp_traverse_inverted_level_order(root, DigNode, &d);
        TCOD_bsp_delete(root);
        benchmark::DoNotOptimize(d.open.data());
    }
    TCOD_random_delete(d.random);
}
BENCHMARK(BM_LibtcodBspDungeon)->Arg(80)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
