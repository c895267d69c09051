// Laying out one long FreeType label text (words, long unbroken runs and line feeds) in a 300-pixel box, at 4 KB,
// 16 KB and 100 KB: the time per byte should stay flat (the O(N) fit next to the runs). Breaking one line at a time
// used to make this quadratic: 16 KB took 11 s and 100 KB did not finish.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/font_file.h"
#include "platform/media/text_layout.h"
#include "platform/media/utf8_decode.h"
#include "tests/support/test_context.h"
#include "tests/support/test_font.h"

namespace {

std::string LongText(size_t bytes) {
    std::string text;
    uint32_t state = 12345;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        const uint32_t r = (state >> 16) % 100;
        text += r < 2 ? "\n" : r < 4 ? std::string(60, 'H') : std::string(1 + r % 9, char('a' + r % 26));
        text += ' ';
    }
    return text;
}

void BM_LayoutLongText(benchmark::State& state) {
    static bool loaded = [] {
        kelo::TestContext context;
        kelo::ScopedContext scoped(&context);
        ResetFontListForTesting();
        return loadFontFile(kelo::kTestFontPath, "DejaVuSans") == 1;
    }();
    if (!loaded) {
        state.SkipWithError("no font");
        return;
    }
    const std::vector<uint64_t> codePoints = decodeUtf8(LongText(size_t(state.range(0))).c_str());
    const int32_t alignSize[2] = {0, 16};
    const int32_t colour[2] = {255, 0};
    size_t lines = 0;
    for (auto _ : state) {
        int32_t bounds[4], metrics[2];
        std::unique_ptr<TextLayout, void (*)(TextLayout*)> layout(
            layoutText(nullptr, codePoints, nullptr, 0, 0, 300, 1 << 30, 0, 0.0f, alignSize, colour, bounds, metrics),
            freeTextLayout);
        lines = layout ? layout->lines.size() : 0;
    }
    state.counters["lines"] = double(lines);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayoutLongText)
    ->Arg(4 << 10)
    ->Arg(16 << 10)
    ->Arg(100 << 10)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
