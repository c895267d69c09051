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
// Figures on an 8-core machine other builds shared. Callgrind (gamehost alone, `GALLIUM_NOOP=1`), frames 13..22 of
// a 12- and a 22-frame run, a label a frame: instructions, and the data lines missed in a simulated 1 MB cache (an
// L2's size: from 1,000 labels on nothing a label touches stays there from one frame to the next, so this counts
// the memory a label touches).
//
// First round: a changed text redrawn only in the columns where its glyph drawings differ, matched from both ends
// (1,000 middle-changing labels: glyph drawing 3.93M -> 0.74M instructions a frame), the words of a drawing packed
// and written in place, the name index doubled as its names outnumber its buckets (Acquire's misses 2.9 -> 0.2 a
// label), the page's gutter written only where the columns drawn reach it: end, 5,000 labels, 19,136 -> 18,336
// instructions and 79.7 -> 58.8 misses a label; middle, 5,000, 23,625 -> 19,426 and 115.7 -> 66.3.
//
// Second round, before -> after:
//   row              instructions          1 MB cache misses
//   end, 100         18,580 -> 14,993       4.3 ->  4.1 (all fits)
//   end, 1,000       18,545 -> 14,942      55.5 -> 51.6
//   end, 5,000       18,621 -> 14,922      59.0 -> 56.1
//   middle, 1,000    19,770 -> 15,837      62.5 -> 53.7
//   middle, 5,000    19,686 -> 15,755      66.2 -> 58.9
// Step by step (end, 5,000). A one-line ASCII text laid out and its drawings listed without a TextLayout (the same
// placement, bounds, metrics and drawings; the glyphs read from the font's slots of ASCII code points): 18,584 ->
// 14,519 (the layout 5,174 -> 1,775, its freeing and the UTF-8 decoding gone). The changed columns drawn into a
// small image apart and stored onto the page with their gutter (PutColumns): the page's rows are no longer read
// back just after stores that missed, which stalled on each (perf: 75% of drawTextDraws' samples on its two loads
// of the page), +420 instructions, the misses the same; and the rows asked for (prefetch) before that drawing.
// The label draws the record and frame its layout met while no texture entry has dropped a record since (a
// process-wide count): the entry and payload are no longer looked up at each draw, 59.0 -> 56.2 misses. A
// one-line text's changed columns stored only in the rows where its old or new glyphs in them lie (middle, 5,000:
// 63.6 -> 58.7 misses, +500 instructions; the end row's digits span every row, no change).
// Left: about 56 lines a label a frame, 13 of them the page rows of its changed columns (one a row), the rest the
// label's item, element, renderer, texture entry and payload, and its Lua objects and string. Of a label's
// instructions the script takes 4,200 (string.format and the call), the text's layout, drawing and storing onto the
// page about 6,000, the texture entry's release and acquisition with its place on a page about 2,000, the frame's
// draw 1,000.
// CPU, this benchmark, two runs of each build alternately at a load of 2-7 (noisy: LÖVE's own figures moved by up
// to 50% between runs): ratio gamehost / LÖVE median / min, then µs a label:
//   row              before                     after
//   end, 100         0.75/0.56, 1.04/0.81       0.74/0.68, 0.76/0.71
//   end, 1,000       1.44/1.34, 1.94/1.52       1.39/0.80, 1.13/0.86
//   end, 5,000       2.49/1.75, 2.37/2.28       1.77/1.65, 1.60/1.48
//   middle, 1,000    1.65/1.63, 1.86/1.69       1.16/1.11, 1.03/0.85
//   middle, 5,000    2.41/2.10, 2.25/2.11       1.62/1.30, 1.39/1.09
//   µs a label, end  3.45/2.82/3.53, 4.07/3.25/4.24    2.72/2.03/3.09, 2.66/1.78/2.80  (100 / 1,000 / 5,000)
// A run at a load of 4-8 before those: after, end 2.44/1.62/2.08 µs a label (LÖVE 3.44/1.80/1.22), ratio at 5,000
// 1.70/1.55 (end) and 1.65/1.31 (middle). gamehost alone (offscreen, pinned to one core, seven alternating runs at
// a load of 9-11, median / min µs a label at 1,000 and 5,000): end 2.72/2.43, 3.68/3.42 -> 2.16/1.76, 2.70/2.34;
// middle 3.00/2.77, 3.71/3.55 -> 2.06/1.78, 2.68/2.38. What is left of the growth past 1,000 is the caches' room:
// the instructions a label stay flat, and asking the kernel for huge pages (glibc.malloc.hugetlb=1, 100 MB of
// them taken) changed nothing.
// A text change asks ahead (AskForLabelsAhead), as a shape's move does: for the item lines of the label four places on
// in the owner's display list, and for the text, element and renderer of the one two places on. gamehost alone, one
// vCPU, 200 frames, base and after in turn, six rounds, ms a frame and the median of after / base: end, 5,000 labels
// 9.54-10.41 -> 9.15-10.18 (0.984); middle, 5,000 10.49-12.47 -> 9.87-10.89 (0.966); at 1,000 (four rounds of 600
// frames) 0.98 and 0.99. Where the end row's growth a label from 1,000 to 5,000 went before it (perf, gamehost alone,
// 1.78 -> 2.07 us a label): a third is Lua 5.4's string table, which the script's string.format enters each new text
// into (its short-string lookup behind lua_pushlstring, 0.055 -> 0.155 us a label: at 5,000 labels the chains it
// walks come from memory); the label's first reads (SetText and the method's type check) 0.065; the page and entry
// bookkeeping most of the rest. The collector in generational mode (the script's collectgarbage("generational"))
// changed nothing: 9.41-10.29 ms against 9.90-10.33.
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
