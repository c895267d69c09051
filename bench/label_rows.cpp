// Labels whose text changes every frame, gamehost next to LÖVE 11.4 doing the same, at several label counts and with
// the change at two places in the text: each program in a 1024 x 768 window of its own Xvfb server with Mesa's
// rasterising switched off (`GALLIUM_NOOP=1`), CPU ms per frame over frames 10..200 as each program measures it
// itself; each iteration runs both, alternating which goes first; medians and minima over the iterations, ratios
// gamehost / LÖVE, and each program's CPU a label (us_per_label, µs).
//  - BM_LabelsNextToLove/end/N: N labels (DejaVu Sans 16 px) showing "Label %04d %9d" (label, frame): the change at
//    the text's end;
//  - BM_LabelsNextToLove/middle/N: "L%04d F%05d abcdefg": the change in the middle, seven glyphs after it.
// Label k lies at ((k % 5) * 200, (k / 5 % 40) * 19), as the peer prints it (bench/peers/love-changing-labels, TEXT
// and LABELS given). Each iteration also times the label loop alone under Lua 5.4 and LuaJIT 2.1 (the vm_ counters,
// as bench_frame_rows gives them). LÖVE and Xvfb are benchmark-only dependencies (Debian's `love`, `xvfb` and
// `xauth`): without them the rows say so and are skipped.
// KELO_LABEL_ROWS_BUNDLES=DIR writes each row's bundle to DIR/<place>-<N> and runs nothing (for a profiler's runs of
// gamehost on them).
//
// Figures, base (the commit before the changes below) and after, on an 8-core machine other builds shared.
// Callgrind (gamehost alone, `GALLIUM_NOOP=1`, time() pinned), frames 13..22 of a 12- and a 22-frame run, a label a
// frame: instructions, and the data lines missed in a simulated 1 MB cache (an L2's size: from 1,000 labels on
// nothing a label touches stays there from one frame to the next, so this counts the memory a label touches):
//   row              instructions          1 MB cache misses
//   end, 100         19,454 -> 18,292       8.8 ->  4.4 (all fits)
//   end, 1,000       19,218 -> 18,341      75.6 -> 55.6
//   end, 5,000       19,136 -> 18,336      79.7 -> 58.8
//   middle, 1,000    23,679 -> 19,460     111.9 -> 62.4
//   middle, 5,000    23,625 -> 19,426     115.7 -> 66.3
// Step by step. A changed text redrawn only in the columns where its glyph drawings differ, matched from both ends
// (1,000 middle-changing labels, frames 13..42: 23.60M -> 20.48M instructions a frame, glyph drawing 3.93M ->
// 0.74M, clearing 0.42M -> 0.20M, the comparison +0.24M; the end row +0.18M), then two words a drawing, packed
// (-0.10M) and written in place (-0.16M on the end row). The name index doubled as its names outnumber its
// buckets, chained through the slots with each slot's hash beside it, Acquire hashing once and copying no name:
// end, 5,000 labels, 19,262 -> 18,373 instructions and 79.7 -> 75.3 misses a label (Acquire's misses 2.9 -> 0.2,
// RemoveEntry's 2.4 -> 1.7; HashName 576 -> 288 instructions, the name's copy and the buckets' vectors about 500).
// The page's gutter written only where the columns drawn reach it, nothing marked for upload when nothing was
// drawn: -> 18,336 and 58.8 (Finish and its row copies 13.7 -> 1.5 misses, the clearing 16.8 -> 13.1).
// CPU, this benchmark, base and after in turn; ratio gamehost / LÖVE median / min, then µs a label at 100 / 1,000
// / 5,000 (end), three pairs of runs at a load of 0.4-0.9, 5-8 and 1.5-2 (LÖVE 2.5-2.9 / 1.25-1.43 / 1.10 µs in the
// quiet one):
//   row              base                              after
//   middle, 1,000    2.44/2.18, 2.23/2.01, 2.10/2.06   1.74/1.00, 1.50/1.36, 1.71/1.61
//   middle, 5,000    3.32/2.49, 3.19/2.91, 2.55/2.35   1.95/1.55, 2.09/1.60, 2.09/1.48
//   end, 1,000       1.69/1.64, 1.18/0.98, 1.69/1.35   1.58/1.42, 1.87/1.69, 1.41/1.18
//   end, 5,000       2.78/2.53, 2.43/1.95, 2.88/2.22   2.85/2.16, 2.86/1.66, 2.53/1.55
//   µs a label       2.96/2.14/3.17, 3.48/2.57/3.46,   2.88/2.40/3.02, 2.73/2.63/4.09,
//                    2.92/2.21/3.32                    4.04/2.01/2.72
// gamehost alone (offscreen, five alternating runs at a load of 5-8, medians, ms a frame): end 1,000 4.22 -> 3.09,
// 5,000 23.9 -> 17.8; middle 1,000 3.50 -> 3.78, 5,000 22.4 -> 15.5. The middle change now costs about what the end
// one does (its text has five more glyphs with ink). Left at 5,000: the CPU a label still grows past 1,000 while
// the instructions do not: about 59 lines a label a frame, of which the page rows of its text 14 (one a row) and
// the label's own objects (item, renderer, entry, payload, Lua object) most of the rest, go beyond the caches.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/love_peer.h"
#include "bench/support/row_next_to_love.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kFrames = 200;

struct Row {
    const char* place;
    const char* text;  // string.format's pattern of (label, frame)
};
const Row kRows[] = {{"end", "Label %04d %9d"}, {"middle", "L%04d F%05d abcdefg"}};

std::string Loop(const Row& row) {
    return std::string("for k = 1, N do labels[k]:SetText(string.format(\"") + row.text + "\", k - 1, frame)) end";
}

std::string Script(int labels, const Row& row) {
    return kelo_bench::RowScript("local N, FRAMES = " + std::to_string(labels) + ", " + std::to_string(kFrames) +
                                     "\nlocal labels = {}\nfor k = 1, N do labels[k] = game[\"t\" .. (k - 1)] end",
                                 Loop(row));
}

// Label k is "t<k>"; its first text is the row's for frame 0 of another run (every label's text changes at once).
bool WriteBundle(const std::filesystem::path& dir, int labels, const Row& row, std::string* error) {
    std::string elements;
    for (int k = 0; k < labels; ++k) {
        char text[64], element[320];
        std::snprintf(text, sizeof text, row.text, k, 99999);
        std::snprintf(element, sizeof element,
                      R"(%s{"type": "label", "name": "t%d", "x": %d, "y": %d, "width": 200, "height": 24,
                      "font_size": 16, "fill_color": "0xFFFFFFFF", "text": "%s"})",
                      k ? "," : "", k, k % 5 * 200, k / 5 % 40 * 19, text);
        elements += element;
    }
    const std::string movieJson =
        R"json({"header": {"frame_rate": 60, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 1024, 768]},
      "symbols": [{"type": "font", "name": "DejaVu", "file": "DejaVuSans.ttf"}], "scenes": [{"layers": [{"name": "l",
      "keyframes": [{"duration": 1, "script": "loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring)()",
      "elements": [)json" +
        elements + "]}]}]}]}";
    std::vector<uint8_t> movie;
    if (!kelo::movie_tool::BuildMovie(movieJson, &movie, error)) return false;
    std::ifstream font(kelo::kTestFontPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        *error = std::string("no font at ") + kelo::kTestFontPath;
        return false;
    }
    const auto write = [&dir](const std::string& name, const std::string& content) {
        std::filesystem::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << content;
    };
    write("app.kelo", std::string(movie.begin(), movie.end()));
    write("media/font/DejaVuSans.ttf", bytes);
    write("media/script/main.lua", Script(labels, row));
    return true;
}

void LabelsNextToLove(benchmark::State& state, const Row& row, int labels) {
    kelo_test::TempDir dir;
    std::string error;
    if (!WriteBundle(dir.path(), labels, row, &error)) {
        state.SkipWithError(("the bundle could not be built: " + error).c_str());
        return;
    }
    const std::string gamehost =
        kelo_bench::GamehostCommand(kelo_bench::RasterOffEnvironment(600), "1024x768", kFrames, dir.path());
    const std::string love = "FRAMES=" + std::to_string(kFrames) + " LABELS=" + std::to_string(labels) + " TEXT='" +
                             row.text + "' FONT='" + kelo::kTestFontPath + "' " +
                             kelo_bench::RasterOffEnvironment(600) + "love '" + KELO_LOVE_ROW_PEERS +
                             "/love-changing-labels'";
    const std::string vmSetup = "local N = " + std::to_string(labels) + R"(
local labels, class = {}, {SetText = nothing}
class.__index = class
for k = 1, N do labels[k] = setmetatable({}, class) end)";
    kelo_bench::RowFigures figures;
    if (kelo_bench::RunRowIterations(state, gamehost, love, vmSetup, Loop(row), kFrames,
                                     kelo_bench::IterationTime::kCpu, &figures)) {
        kelo_bench::SetRowCounters(state, figures, labels, "label");
    }
}

struct Size {
    const Row& row;
    int labels;
};
const Size kSizes[] = {{kRows[0], 100}, {kRows[0], 1000}, {kRows[0], 5000}, {kRows[1], 1000}, {kRows[1], 5000}};

}  // namespace

int main(int argc, char** argv) {
    if (const char* out = std::getenv("KELO_LABEL_ROWS_BUNDLES")) {
        for (const Size& size : kSizes) {
            std::string error;
            const std::string name = std::string(size.row.place) + "-" + std::to_string(size.labels);
            if (!WriteBundle(std::filesystem::path(out) / name, size.labels, size.row, &error)) {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
                return 1;
            }
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (const char* missing = kelo_bench::MissingLovePeer(KELO_LOVE_ROW_PEERS "/love-changing-labels")) {
        std::printf("bench_label_rows: the rows next to LÖVE are skipped, %s is not installed\n", missing);
    } else {
        for (const Size& size : kSizes) {
            const std::string name =
                std::string("BM_LabelsNextToLove/") + size.row.place + "/" + std::to_string(size.labels);
            kelo_bench::ConfigureRow(
                benchmark::RegisterBenchmark(name.c_str(), LabelsNextToLove, size.row, size.labels));
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
