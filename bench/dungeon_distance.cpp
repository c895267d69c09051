// Distance maps over a 256 x 256 dig grid (caves of floor among undug rock): the dungeon's distance scan from a dig
// grid, as `dungeon.distance` runs it natively, next to libtcod's four-way Dijkstra on the same map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/map_readers.h"
#ifdef KELO_HAVE_TCOD
#include <libtcod.h>
#endif

namespace {

constexpr int32_t kSide = 256;

// Floor (1000) everywhere but a border and scattered rock blocks (0), so most cells are reachable.
const kelo::IntGrid& DigGrid() {
    static const kelo::IntGrid* grid = [] {
        auto* made = new kelo::IntGrid(kSide, kSide);
        kelo::IntGrid& g = *made;
        kelo::FillIntGrid(g, 1000);
        kelo::RandomStream r;
        r.Seed(17);
        for (int i = 0; i < 900; ++i)
            kelo::FillGridRect(g, r.Range(1, kSide - 6), r.Range(1, kSide - 6), r.Range(1, 5), r.Range(1, 5), 0);
        for (int32_t i = 0; i < kSide; ++i) g[i][0] = g[i][kSide - 1] = g[0][i] = g[kSide - 1][i] = 0;
        g[kSide / 2][kSide / 2] = 1000;
        return made;
    }();
    return *grid;
}

void BM_DungeonDistance(benchmark::State& st) {
    auto& state = kelo::DungeonState::Get();
    const kelo::IntGrid& dig = DigGrid();
    kelo::IntGrid cost(kSide, kSide), dist(kSide, kSide);
    for (auto _ : st) {
        kelo::DigCostGrid(dig, cost);
        kelo::ScanFrom(state, cost, kSide / 2, kSide / 2, dist);
        benchmark::DoNotOptimize(dist.values.data());
    }
}
BENCHMARK(BM_DungeonDistance)->Unit(benchmark::kMicrosecond);

#ifdef KELO_HAVE_TCOD
void BM_LibtcodDijkstra(benchmark::State& st) {
    const kelo::IntGrid& dig = DigGrid();
    TCOD_Map* map = TCOD_map_new(kSide, kSide);
    for (int32_t x = 0; x < kSide; ++x)
        for (int32_t y = 0; y < kSide; ++y) TCOD_map_set_properties(map, x, y, true, dig[x][y] >= 1);
    TCOD_dijkstra_t dijkstra = TCOD_dijkstra_new(map, 0.0f);  // four-way, as the scan

    // Both must agree on every reachable distance, or the comparison means nothing.
    auto& state = kelo::DungeonState::Get();
    kelo::IntGrid cost(kSide, kSide), dist(kSide, kSide);
    kelo::DigCostGrid(dig, cost);
    kelo::ScanFrom(state, cost, kSide / 2, kSide / 2, dist);
    TCOD_dijkstra_compute(dijkstra, kSide / 2, kSide / 2);
    for (int32_t x = 1; x < kSide - 1; ++x) {
        for (int32_t y = 1; y < kSide - 1; ++y) {
            float d = TCOD_dijkstra_get_distance(dijkstra, x, y);
            bool reached = dist[x][y] < kelo::kUnreached;
            if (reached != (d >= 0) || (reached && std::lround(d) != dist[x][y])) {
                st.SkipWithError("libtcod and the scan disagree");
                TCOD_dijkstra_delete(dijkstra);
                TCOD_map_delete(map);
                return;
            }
        }
    }
    for (auto _ : st) {
        TCOD_dijkstra_compute(dijkstra, kSide / 2, kSide / 2);
        benchmark::ClobberMemory();
    }
    TCOD_dijkstra_delete(dijkstra);
    TCOD_map_delete(map);
}
BENCHMARK(BM_LibtcodDijkstra)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
