// Path finding, field of view and clearance growth of the navigation worlds next to libtcod's A* and shadowcast field
// of view on the same maps in the same run. libtcod is a benchmark-only peer: its diagonal cost is set to 1.4 to match
// the grids' 14/10.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <libtcod/fov.h>
#include <libtcod/path.h>

#include "modules/nav/astar2_world.h"
#include "modules/nav/astar_world.h"

namespace {

enum MapKind { kOpen, kBlocked30, kRooms, kUnreachable };

struct Map {
    int w = 0, h = 0;
    std::vector<uint8_t> blocked;  // 1 = wall
    int sx = 1, sy = 1, tx = 0, ty = 0;
    bool Blocked(int x, int y) const { return blocked[size_t(x + y * w)] != 0; }
};

Map MakeMap(MapKind kind, int size) {
    Map m;
    m.w = m.h = size;
    m.blocked.assign(size_t(size) * size, 0);
    m.tx = size - 2;
    m.ty = size - 2;
    if (kind == kBlocked30) {
        std::mt19937 rng(20261214);
        std::uniform_int_distribution<int> pct(0, 99);
        for (auto& b : m.blocked) b = pct(rng) < 30 ? 1 : 0;
    } else if (kind == kRooms) {
        // Rooms of 16 x 16 cells with walls between them and a door in the middle of every wall.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const bool wall = x % 16 == 15 || y % 16 == 15;
                const bool door = (x % 16 == 15 && y % 16 == 7) || (y % 16 == 15 && x % 16 == 7);
                m.blocked[size_t(x + y * size)] = wall && !door;
            }
    } else if (kind == kUnreachable) {
        // The target sits in a closed ring in the middle of the last room.
        for (int d = -2; d <= 2; ++d) {
            m.blocked[size_t((m.tx - 4 + d) + (m.ty - 6) * size)] = 1;
            m.blocked[size_t((m.tx - 4 + d) + (m.ty - 2) * size)] = 1;
            m.blocked[size_t((m.tx - 6) + (m.ty - 4 + d) * size)] = 1;
            m.blocked[size_t((m.tx - 2) + (m.ty - 4 + d) * size)] = 1;
        }
        m.tx -= 4;
        m.ty -= 4;
    }
    m.blocked[size_t(m.sx + m.sy * size)] = 0;
    m.blocked[size_t(m.tx + m.ty * size)] = 0;
    return m;
}

void FillWorld(kelo::Astar2World& world, const Map& m) {
    world.Init(m.w, m.h, 1, 1.0, 0);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x)
            if (m.Blocked(x, y)) {
                world.SetWalkability(x + 0.5, y + 0.5, 1);
                world.SetVisibility(x + 0.5, y + 0.5, 1);
            }
}

TCOD_Map* MakeTcodMap(const Map& m) {
    TCOD_Map* map = TCOD_map_new(m.w, m.h);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) TCOD_map_set_properties(map, x, y, !m.Blocked(x, y), !m.Blocked(x, y));
    return map;
}

void BM_Goto(benchmark::State& state) {
    const Map m = MakeMap(MapKind(state.range(0)), int(state.range(1)));
    kelo::Astar2World world;
    FillWorld(world, m);
    int64_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.Goto(0, {m.sx + 0.5, m.sy + 0.5}, {m.tx + 0.5, m.ty + 0.5}, 0));
        length = world.Unit(0)->length;
    }
    state.counters["path"] = double(length);
}

void BM_TcodPath(benchmark::State& state) {
    const Map m = MakeMap(MapKind(state.range(0)), int(state.range(1)));
    TCOD_Map* map = MakeTcodMap(m);
    TCOD_path_t path = TCOD_path_new_using_map(map, 1.4f);
    int64_t length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TCOD_path_compute(path, m.sx, m.sy, m.tx, m.ty));
        length = TCOD_path_size(path);
    }
    state.counters["path"] = double(length);
    TCOD_path_delete(path);
    TCOD_map_delete(map);
}

void GotoArgs(benchmark::internal::Benchmark* b) {
    for (int kind : {kOpen, kBlocked30, kRooms, kUnreachable}) b->Args({kind, 256});
    b->Args({kOpen, 1024});
    b->Args({kRooms, 1024});
}

BENCHMARK(BM_Goto)->Apply(GotoArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TcodPath)->Apply(GotoArgs)->Unit(benchmark::kMicrosecond);

// Field of view from the middle of the rooms map and of a map with 10% scattered pillars.
Map FovMap(int kind) {
    if (kind == kRooms) return MakeMap(kRooms, 256);
    Map m = MakeMap(kOpen, 256);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pct(0, 99);
    for (auto& b : m.blocked) b = pct(rng) < 10 ? 1 : 0;
    return m;
}

void BM_ComputeLOS(benchmark::State& state) {
    const Map m = FovMap(int(state.range(0)));
    kelo::Astar2World world;
    FillWorld(world, m);
    for (auto _ : state) {
        world.ComputeLOS(120, 120, state.range(1), 0);
        benchmark::DoNotOptimize(world.LOS(121, 121));
    }
}

void BM_TcodFov(benchmark::State& state) {
    const Map m = FovMap(int(state.range(0)));
    TCOD_Map* map = MakeTcodMap(m);
    for (auto _ : state) {
        TCOD_map_compute_fov(map, 120, 120, int(state.range(1)), true, FOV_SHADOW);
        benchmark::DoNotOptimize(TCOD_map_is_in_fov(map, 121, 121));
    }
    TCOD_map_delete(map);
}

void FovArgs(benchmark::internal::Benchmark* b) {
    for (int kind : {kOpen, kRooms})
        for (int radius : {16, 32}) b->Args({kind, radius});
}

BENCHMARK(BM_ComputeLOS)->Apply(FovArgs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TcodFov)->Apply(FovArgs)->Unit(benchmark::kMicrosecond);

// Clearance growth on the rooms map, next to the cell-by-cell square scan that defines it.
void PaintClearance(kelo::AstarWorld& world, const Map& m) {
    world.Init(m.w, m.h, 0, 1.0, 0);
    for (int y = 0; y < m.h; ++y)
        for (int x = 0; x < m.w; ++x) world.SetWalkabilityPoint(x + 0.5, y + 0.5, m.Blocked(x, y) ? 0 : 1, 0);
}

void BM_CalcWalkability(benchmark::State& state) {
    const Map m = MakeMap(kRooms, int(state.range(1)));
    kelo::AstarWorld world;
    PaintClearance(world, m);
    for (auto _ : state) {
        world.CalcWalkability(int32_t(state.range(0)), false);
        benchmark::DoNotOptimize(world.ClearanceAt(8, 8));
    }
}

void BM_SquareScanClearance(benchmark::State& state) {
    const Map m = MakeMap(kRooms, int(state.range(1)));
    const int maxSize = int(state.range(0));
    std::vector<int32_t> out(m.blocked.size());
    for (auto _ : state) {
        for (int y = 0; y < m.h; ++y)
            for (int x = 0; x < m.w; ++x) {
                if (m.Blocked(x, y)) {
                    out[size_t(x + y * m.w)] = 0;
                    continue;
                }
                int r = 0;
                for (bool ok = true; ok && r < maxSize;) {
                    const int n = r + 1;
                    for (int yy = y - n; yy <= y + n && ok; ++yy)
                        for (int xx = x - n; xx <= x + n && ok; ++xx)
                            ok = xx >= 0 && yy >= 0 && xx < m.w && yy < m.h && !m.Blocked(xx, yy);
                    if (ok) r = n;
                }
                out[size_t(x + y * m.w)] = 1 + r;
            }
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_CalcWalkability)
    ->Args({16, 256})
    ->Args({64, 256})
    ->Args({16, 1024})
    ->Args({64, 1024})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SquareScanClearance)->Args({16, 256})->Args({64, 256})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
