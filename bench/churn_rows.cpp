// Objects made and removed every frame, gamehost next to LÖVE 11.4 doing the same, at 167 and 1,000 objects a frame,
// each program in a 1024 x 768 window of its own Xvfb server with Mesa's rasterising switched off (`GALLIUM_NOOP=1`):
// what is left is each program's own CPU. Each frame gamehost's script removes the last frame's objects (Remove) and
// makes as many (AddSymbol of a 32 x 32 image, named "o" .. i, placed with SetX and SetY); the peer
// (bench/peers/love-churn) drops its last frame's tables from its list and its names, makes as many tables named
// "o" .. i that its names find, sets their two coordinates and draws each. CPU ms per frame over frames 10..200 as
// each program measures it itself; each iteration runs both, alternating which goes first; medians and minima over
// the iterations, ratios gamehost / LÖVE.
//
// A frame's fixed part (events, the frame's own drawing, the swap) is most of either program's CPU at 167 objects,
// and LÖVE's is not gamehost's: the 1,000-object row also gives what an object costs between the two sizes,
// (CPU at 1,000 - CPU at 167) / 833 for each program from the medians of both rows (us_per_object_added, and
// added_ratio, gamehost's over LÖVE's), beside each row's CPU over its objects (us_per_object).
//
// Each iteration also times the row's own loop alone in this process (bench/support/script_vm.h): under the Lua 5.4
// library gamehost links with its allocator and under LÖVE's LuaJIT 2.1, every engine method a near-empty C
// function; vm_lua54_ms is what Lua 5.4 spends on the row's script itself (the Lua work the engine's methods ask
// for, tables, keys, boxes and the collector's steps, is in gamehost's CPU besides).
// LÖVE and Xvfb are benchmark-only dependencies (Debian's `love`, `xvfb` and `xauth`): without them the rows say so
// and are skipped.
//
// Where an object's cost goes and what grows with the count. Callgrind, frames 13..42 of a 12- and a 42-frame run,
// gamehost alone, rasterising off, instructions an object:
//   part                                          167      1,000
//   all                                           12,164   12,640   (+3.9 %)
//   the Lua 5.4 library's own code                6,967    7,456    (57 -> 59 %)
//   the Lua state's allocator (LuaBlockPool)        183      229
//   the C library (snprintf for "o" .. i, ...)      809      843
//   the engine and the rest                       4,205    4,112
// All the growth is in the Lua library: the owner's table rehashed (295 -> 551 an object inclusive; 93 rehashes in
// the 42 frames at 1,000, some 150,000 instructions each) and the collector's steps. Each object adds two keys
// to its owner's table (the item's light userdata and its name) and Remove sets both to nil: an item removed this
// frame is deleted at the owner's next advance, so the objects made in the same frame have other addresses and so
// other keys, and each collector pass marks the emptied name keys dead; both need fresh nodes, which run out and
// rehash the table to its live keys, leaving it as little room as the power of two above them gives. The keys and
// their order are what scripts see of their objects, so the engine leaves them as they are. The engine's part is
// flat (the display list's erasures move the shorter side). Cachegrind (as bench_sprite_frame's), misses an object:
// D1 48.3 + 20.4 -> 56.4 + 22.1, 8.4 of the 9.8 more in the Lua library, 1.2 in releaseBoxes (the process-wide
// table of boxed natives, twice the entries); none from memory at either size (the live set, 2 x 1,000 items with
// their elements and Lua objects, stays in the last level); instruction-cache misses 175 -> 167.
// The row's own loop alone under Lua 5.4 (liblua5.4 with the C library's allocator, the engine's methods near-empty
// C functions, AddSymbol returning `game`), callgrind as above: 3,077 -> 3,878 instructions an object. At 167 the
// collector never runs between frames 13 and 42 (the names "o1".."o167" are found interned from the frame before and
// nothing else is made); at 1,000 it does, and the names are freed and made again. So Lua 5.4's own loop costs more
// an object at 1,000 with no engine at all; in gamehost, whose Lua heap is far larger, the same effect is the
// +489 above. vm_lua54_ms times that loop in every iteration.
// The rows on a machine that other builds kept at a load of 15-25, one run of four iterations each, ms a frame:
//   objects   gamehost CPU   LÖVE CPU   cpu_ratio min / median   vm_lua54_ms   vm_luajit_ms
//   167       0.642          0.505      1.00 / 1.33              0.061         0.028
//   1,000     2.307          0.945      2.02 / 2.72              0.277         0.108
// an added object (1,000 less 167, over 833): gamehost 2.00 us, LÖVE 0.53 us (added_ratio 3.78); an earlier run
// 0.466 / 2.918 ms for gamehost and 0.315 / 0.785 for LÖVE (2.94 and 0.56 us an added object), a later one 0.594 /
// 2.311 and 0.770 / 1.114 (2.06 and 0.41). The quiet-machine rows decide.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/support/churn_row.h"
#include "bench/support/love_peer.h"
#include "bench/support/row_next_to_love.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kFrames = 200;
constexpr int kSmall = 167, kLarge = 1000;

// Medians of each row run so far, by its objects a frame: gamehost's and LÖVE's CPU ms.
std::map<int, std::pair<double, double>>& RowMedians() {
    static std::map<int, std::pair<double, double>> medians;
    return medians;
}

void BM_ChurnNextToLove(benchmark::State& state) {
    const int objects = int(state.range(0));
    kelo_test::TempDir dir;
    std::string error;
    if (!kelo_bench::MakeChurnBundle(dir, objects, kFrames, &error)) {
        state.SkipWithError(("the bundle could not be built: " + error).c_str());
        return;
    }
    const std::string gamehost =
        kelo_bench::GamehostCommand(kelo_bench::RasterOffEnvironment(300), "1024x768", kFrames, dir.path());
    const std::string love = "FRAMES=" + std::to_string(kFrames) + " OBJECTS=" + std::to_string(objects) + " " +
                             kelo_bench::RasterOffEnvironment(300) + "love '" KELO_LOVE_ROW_PEERS "/love-churn'";
    const std::string vmSetup = "local N = " + std::to_string(objects) + "\n" + kelo_bench::kChurnVmSetup;
    kelo_bench::RowFigures figures;
    if (!kelo_bench::RunRowIterations(state, gamehost, love, vmSetup, kelo_bench::kChurnFrame, kFrames,
                                      kelo_bench::IterationTime::kCpu, &figures)) {
        return;
    }
    kelo_bench::SetRowCounters(state, figures, objects, "object");
    const double hostMs = kelo_bench::Median(figures.hostCpu), loveMs = kelo_bench::Median(figures.loveCpu);
    RowMedians()[objects] = {hostMs, loveMs};
    const auto small = RowMedians().find(kSmall);
    if (objects == kLarge && small != RowMedians().end()) {
        const double added = kLarge - kSmall;
        const double hostAdded = (hostMs - small->second.first) * 1000 / added;
        const double peerAdded = (loveMs - small->second.second) * 1000 / added;
        state.counters["gamehost_us_per_object_added"] = hostAdded;
        state.counters["love_us_per_object_added"] = peerAdded;
        if (peerAdded > 0) state.counters["added_ratio"] = hostAdded / peerAdded;
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* missing = kelo_bench::MissingLovePeer(KELO_LOVE_ROW_PEERS "/love-churn")) {
        std::printf("bench_churn_rows: the rows next to LÖVE are skipped, %s is not installed\n", missing);
    } else {
        kelo_bench::ConfigureRow(
            benchmark::RegisterBenchmark("BM_ChurnNextToLove", BM_ChurnNextToLove)->Arg(kSmall)->Arg(kLarge));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
