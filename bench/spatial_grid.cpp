// 10,000 objects moving in a 4096 x 4096 world: per frame every object is set (SetObject) and asks for its nearest
// neighbour within 64 units; the spatial grid (cells of 64) next to a brute-force scan of all objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "modules/dungeon/random_stream.h"
#include "modules/nav/spatial_grid.h"

namespace {

constexpr int kObjects = 10000;
// The brute-force scan accepts neighbours closer than kReach + kRadius = 68 units.
constexpr double kWorld = 4096, kCell = 64, kReach = 64, kRadius = 4;

struct Mover {
    double x, y, vx, vy;
};

// Seed 3 gives both benchmarks the same starting positions in [0, 4096) and the same velocities.
std::vector<Mover> Movers() {
    kelo::RandomStream r;
    r.Seed(3);
    std::vector<Mover> m(kObjects);
    for (Mover& o : m)
        o = {double(r.Below(4096)), double(r.Below(4096)), double(r.Range(-3, 3)), double(r.Range(-3, 3))};
    return m;
}

// A coordinate that leaves [0, 4096) has its velocity flipped and is moved back by twice the new
// velocity. For example, x = 4094 with vx = 3 goes to 4097, then vx = -3 and x = 4091.
void Step(Mover& o) {
    o.x += o.vx, o.y += o.vy;
    if (o.x < 0 || o.x >= kWorld) o.vx = -o.vx, o.x += 2 * o.vx;
    if (o.y < 0 || o.y >= kWorld) o.vy = -o.vy, o.y += 2 * o.vy;
}

void BM_SpatialGridFrame(benchmark::State& st) {
    std::vector<Mover> movers = Movers();
    std::vector<kelo::GridObject> objects(kObjects);
    kelo::SpatialGrid grid;
    grid.Init(kWorld, kWorld, kCell);
    int64_t found = 0;
    for (auto _ : st) {
        // Every object is moved and set in the grid before any query, so each query sees this
        // frame's positions for all objects.
        for (int i = 0; i < kObjects; ++i) {
            Step(movers[i]);
            grid.SetObject(objects[i], i, movers[i].x, movers[i].y, kRadius, 0, 0, 1);
        }
        for (int i = 0; i < kObjects; ++i)
            found += grid.QueryNearest(&objects[i], movers[i].x, movers[i].y, kReach, 0, 0).object != nullptr;
    }
    // This keeps found live, so the queries are not removed as dead code.
    benchmark::DoNotOptimize(found);
    st.counters["found/frame"] = double(found) / double(st.iterations());
    grid.Clear();
}
BENCHMARK(BM_SpatialGridFrame)->Unit(benchmark::kMillisecond);

void BM_BruteForceFrame(benchmark::State& st) {
    std::vector<Mover> movers = Movers();
    int64_t found = 0;
    for (auto _ : st) {
        for (Mover& o : movers) Step(o);
        for (int i = 0; i < kObjects; ++i) {
            // Any distance squared within reach (below 68² = 4624) is smaller than this start
            // value, so the first in-reach object always replaces it.
            double best = 2147483647.0;
            int bestId = -1;
            for (int j = 0; j < kObjects; ++j) {
                if (j == i) continue;
                double dx = movers[j].x - movers[i].x, dy = movers[j].y - movers[i].y;
                double d2 = dx * dx + dy * dy, reach = kReach + kRadius;
                // The test is strict, so an object exactly 68 units away is not counted.
                if (d2 < reach * reach && d2 < best) best = d2, bestId = j;
            }
            found += bestId >= 0;
        }
    }
    benchmark::DoNotOptimize(found);
    st.counters["found/frame"] = double(found) / double(st.iterations());
}
BENCHMARK(BM_BruteForceFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
