// 1,000 labels of 20 characters per frame with the glyph cache warm, in process: bitmap-font labels (glyph quads
// from one page texture) and FreeType labels laid out again every frame (their text textures rasterised again by
// every layout) or laid out once (text unchanged: drawing only), next to their peer, the same 20,000 glyph quads
// drawn without any layout. CPU time per frame and the GL draw calls one frame makes.
//
// Then the same 1,000 FreeType labels, text unchanged, played by gamehost next to LÖVE 11.4 drawing the same strings
// in the same font file and size (the love-labels peer, KELO_LOVE_LABELS_PEER), each in a 1024 x 768 window of its
// own Xvfb server with Mesa rasterising on one thread (`LP_NUM_THREADS=0`): CPU and wall ms per frame over frames
// 10..200 as each program measures them itself, medians over the iterations, ratios gamehost / LÖVE. LÖVE and Xvfb
// are benchmark-only dependencies (Debian's `love`, `xvfb` and `xauth`): without them that part says so and is
// skipped.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/love_peer.h"
#include "engine/movie_data.h"
#include "engine/render_state.h"
#include "platform/media/bitmap_font.h"
#include "platform/media/font_file.h"
#include "platform/media/font_manager.h"
#include "platform/render/image_fill.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/label_renderer.h"
#include "platform/render/my_shape_renderer.h"
#include "platform/render/texture_manager.h"
#include "tests/support/counting_engine.h"
#include "tests/support/game_bundle.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_font.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kLabels = 1000;
constexpr int kWidth = 960, kHeight = 640;

struct Labels {
    kelo::GlTestContext gl;
    kelo::TestContext context;
    std::unique_ptr<kelo::ScopedContext> scope;
    kelo_test::TempDir dir;
    std::unique_ptr<TextureMgr> textures;
    std::unique_ptr<FontMgr> fonts;
    std::vector<std::unique_ptr<kelo::ElementHolder>> bitmapHolders, freeTypeHolders;
    std::vector<std::unique_ptr<LabelRenderer>> bitmapLabels, freeTypeLabels;
    kelo::CountingEngine* engine = nullptr;
    std::unique_ptr<KeloRenderer> renderer;
    std::string error;

    static std::unique_ptr<kelo::ElementHolder> Holder(int i, const char* font) {
        auto h = std::make_unique<kelo::ElementHolder>();
        h->element = kelo::NewElement(kelo::kTagLabel);
        auto& e = *static_cast<kelo::ElementLabel*>(h->element);
        e.width = 300;
        e.height = 30;
        e.fontSize = 16;
        e.fillColor = 0xFFFFFFFFu;
        std::strncpy(e.fontName, font, sizeof(e.fontName) - 1);
        char text[32];
        std::snprintf(text, sizeof(text), "Label %04d abcdefghi", i);  // 20 characters
        h->extra.assign(text, text + std::strlen(text) + 1);
        return h;
    }

    bool Build() {
        if (!gl.Create(kelo::GlApi::kES2, kWidth, kHeight, &error)) return false;
        context.screenWidth = kWidth;
        context.screenHeight = kHeight;
        context.resourceDir = dir.path();
        scope.reset(new kelo::ScopedContext(&context));
        dir.Write("media/font/.keep", "");
        const std::string command = "'" + kelo_test::BinDir() + "/kelo-font' '" + kelo::kTestFontPath + "' 16 '" +
                                    dir.Join("media/font") + "' bench";
        if (std::system(command.c_str()) != 0) {
            error = "kelo-font failed";
            return false;
        }
        loadFontFile(kelo::kTestFontPath, "DejaVuSans");
        textures.reset(new TextureMgr());
        textures->SetTextRenderer(LabelRenderer::LoadTextEntry);
        fonts.reset(new FontMgr);
        for (int i = 0; i < kLabels; ++i) {
            bitmapHolders.push_back(Holder(i, "bench"));
            freeTypeHolders.push_back(Holder(i, ""));
            bitmapLabels.emplace_back(new LabelRenderer);
            freeTypeLabels.emplace_back(new LabelRenderer);
        }
        engine = kelo::CountingEngine::Create();
        renderer.reset(new KeloRenderer(engine));
        return true;
    }

    // One frame: every label laid out and drawn at its own place.
    void Frame(std::vector<std::unique_ptr<kelo::ElementHolder>>& holders,
               std::vector<std::unique_ptr<LabelRenderer>>& labels) {
        renderer->BeginFrame();
        for (int i = 0; i < kLabels; ++i) {
            labels[size_t(i)]->Update(holders[size_t(i)].get());
            kelo::RenderState s;
            s.matrix[4] = -1;
            s.matrix[6] = float(i % 3 * 320);
            s.matrix[7] = float(kHeight - i / 3 % 20 * 32);
            labels[size_t(i)]->Render(s, s, holders[size_t(i)].get(), renderer.get(), 0, 0);
        }
        renderer->EndFrame();
    }
};

Labels* Shared(benchmark::State& state) {
    static Labels* labels = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        labels = new Labels;
        if (!labels->Build()) {
            state.SkipWithError(("no labels: " + labels->error).c_str());
            labels = nullptr;
        }
    }
    return labels;
}

void Run(benchmark::State& state, bool bitmap) {
    Labels* l = Shared(state);
    if (!l) return;
    auto& holders = bitmap ? l->bitmapHolders : l->freeTypeHolders;
    auto& labels = bitmap ? l->bitmapLabels : l->freeTypeLabels;
    l->Frame(holders, labels);  // warms the glyph cache and loads the page
    size_t calls = 0;
    for (auto _ : state) {
        l->engine->calls.clear();
        l->Frame(holders, labels);
        calls = l->engine->calls.size();
    }
    state.counters["draw_calls_per_frame"] = double(calls);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLabels);
}

void BM_BitmapFontLabels(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_BitmapFontLabels)->Unit(benchmark::kMillisecond);

void BM_FreeTypeLabels(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_FreeTypeLabels)->Unit(benchmark::kMillisecond);

// Laid out once, drawn every frame: what a scene of labels whose text does not change costs.
void BM_FreeTypeLabelsTextUnchanged(benchmark::State& state) {
    Labels* l = Shared(state);
    if (!l) return;
    for (int i = 0; i < kLabels; ++i) l->freeTypeLabels[size_t(i)]->Update(l->freeTypeHolders[size_t(i)].get());
    size_t calls = 0;
    for (auto _ : state) {
        l->engine->calls.clear();
        l->renderer->BeginFrame();
        for (int i = 0; i < kLabels; ++i) {
            kelo::RenderState s;
            s.matrix[4] = -1;
            s.matrix[6] = float(i % 3 * 320);
            s.matrix[7] = float(kHeight - i / 3 % 20 * 32);
            l->freeTypeLabels[size_t(i)]->Render(s, s, l->freeTypeHolders[size_t(i)].get(), l->renderer.get(), 0, 0);
        }
        l->renderer->EndFrame();
        calls = l->engine->calls.size();
    }
    state.counters["draw_calls_per_frame"] = double(calls);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLabels);
}
BENCHMARK(BM_FreeTypeLabelsTextUnchanged)->Unit(benchmark::kMillisecond);

// The peer: the bitmap labels' 20,000 glyph quads from the same page, drawn without layout.
void BM_GlyphQuadsWithoutLayout(benchmark::State& state) {
    Labels* l = Shared(state);
    if (!l) return;
    BitmapFont* font = l->fonts->GetFont("bench");
    const TextureRecord* record = nullptr;
    const PackFrameGeometry* frame = nullptr;
    const BitmapGlyph* glyph = font ? font->Glyph('a') : nullptr;
    if (!glyph || !ResolveImageTexture(font->PageTexture(*glyph), &record, &frame)) {
        state.SkipWithError("no page");
        return;
    }
    const float source[4] = {float(glyph->x), float(glyph->y), float(glyph->x + glyph->width),
                             float(glyph->y + glyph->height)};
    size_t calls = 0;
    for (auto _ : state) {
        l->engine->calls.clear();
        l->renderer->BeginFrame();
        for (int i = 0; i < kLabels * 20; ++i) {
            kelo::RenderState s;
            s.matrix[4] = -1;
            s.matrix[6] = float(i % 60 * 16);
            s.matrix[7] = float(kHeight - i / 60 % 40 * 16);
            DrawImageFill(s, record, frame, source, l->renderer.get(), nullptr, nullptr, nullptr, 0);
        }
        l->renderer->EndFrame();
        calls = l->engine->calls.size();
    }
    state.counters["draw_calls_per_frame"] = double(calls);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLabels);
}
BENCHMARK(BM_GlyphQuadsWithoutLayout)->Unit(benchmark::kMillisecond);

// gamehost next to LÖVE: the peer's labels ("Label 0000 abcdefghi" ..., label k at ((k % 5) * 200, (k / 5 % 40) * 19),
// white, in DejaVu Sans at 16 px) as label elements of one keyframe.
constexpr int kPeerFrames = 200;
constexpr int kPeerWidth = 1024, kPeerHeight = 768;

std::string PeerScript() {
    char text[1024];
    std::snprintf(text, sizeof text, R"(local FRAMES, frame, t0, c0 = %d, 0, 0, 0
function game:onEnterFrame()
  frame = frame + 1
  if frame == 10 then t0, c0 = sys.getSystemTime(), os.clock() end
  if frame == FRAMES then
    local n = FRAMES - 10
    print(string.format("gamehost labels=%%d frames=%%d wall_ms_per_frame=%%.3f cpu_ms_per_frame=%%.3f", %d, FRAMES,
      (sys.getSystemTime() - t0) * 1000 / n, (os.clock() - c0) * 1000 / n))
  end
end
)",
                  kPeerFrames, kLabels);
    return text;
}

std::string PeerDescription() {
    std::string d = R"json({"header": {"frame_rate": 60, "background": "0x000000", "fit_mode": 1,
      "canvas": [0, 0, 1024, 768]}, "symbols": [{"type": "font", "name": "DejaVu", "file": "DejaVuSans.ttf"}],
      "scenes": [{"layers": [{"name": "labels", "keyframes": [{"duration": 1,
      "script": "loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring)()", "elements": [)json";
    for (int k = 0; k < kLabels; ++k) {
        char element[256];
        std::snprintf(element, sizeof element,
                      R"(%s{"type": "label", "x": %d, "y": %d, "width": 200, "height": 24, "font_size": 16,
                      "fill_color": "0xFFFFFFFF", "text": "Label %04d abcdefghi"})",
                      k ? "," : "", k % 5 * 200, k / 5 % 40 * 19, k);
        d += element;
    }
    return d + "]}]}]}]}";
}

bool MakePeerBundle(const kelo_test::TempDir& dir, std::string* error) {
    std::vector<uint8_t> movie;
    if (!kelo::movie_tool::BuildMovie(PeerDescription(), &movie, error)) return false;
    dir.Write("app.kelo", std::string(movie.begin(), movie.end()));
    dir.Write("media/script/main.lua", PeerScript());
    std::ifstream font(kelo::kTestFontPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        *error = std::string("no font at ") + kelo::kTestFontPath;
        return false;
    }
    dir.Write("media/font/DejaVuSans.ttf", bytes);
    return true;
}

// Both programs see the same environment: one X server each, no sound device, Mesa on one raster thread. A program
// that hangs (LÖVE's error screen waits for a key) is stopped.
std::string Environment() {
    return "env -u SDL_VIDEODRIVER -u LP_NUM_THREADS SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LP_NUM_THREADS=0 "
           "timeout 300 xvfb-run -a -s '-screen 0 1024x768x24' ";
}

void BM_FreeTypeLabelsNextToLove(benchmark::State& state) {
    kelo_test::TempDir dir;
    std::string error;
    if (!MakePeerBundle(dir, &error)) {
        state.SkipWithError(("the bundle could not be built: " + error).c_str());
        return;
    }
    const std::string host = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "gamehost").string();
    const std::string gamehost = Environment() + "'" + host + "' --size " + std::to_string(kPeerWidth) + "x" +
                                 std::to_string(kPeerHeight) + " --dt 0.0166666667 --frames " +
                                 std::to_string(kPeerFrames) + " '" + dir.path() + "'";
    const std::string love = "LABELS=" + std::to_string(kLabels) + " FRAMES=" + std::to_string(kPeerFrames) +
                             " SIZE=16 FONT='" + kelo::kTestFontPath + "' " + Environment() +
                             "love '" KELO_LOVE_LABELS_PEER "'";
    std::vector<double> hostWall, hostCpu, loveWall, loveCpu, cpuRatio;
    double drawCalls = -1;
    for (auto _ : state) {
        kelo_bench::FrameFigures figures[2];  // gamehost, LÖVE
        if (!kelo_bench::RunBoth(state, gamehost, love, figures)) return;
        hostWall.push_back(figures[0].wallMs);
        hostCpu.push_back(figures[0].cpuMs);
        loveWall.push_back(figures[1].wallMs);
        loveCpu.push_back(figures[1].cpuMs);
        cpuRatio.push_back(figures[0].cpuMs / figures[1].cpuMs);
        drawCalls = figures[1].drawCalls;
        state.SetIterationTime(figures[0].cpuMs / 1000.0);
    }
    state.counters["gamehost_cpu_ms_min"] = *std::min_element(hostCpu.begin(), hostCpu.end());
    state.counters["gamehost_cpu_ms"] = kelo_bench::Median(hostCpu);
    state.counters["gamehost_wall_ms"] = kelo_bench::Median(hostWall);
    state.counters["love_cpu_ms_min"] = *std::min_element(loveCpu.begin(), loveCpu.end());
    state.counters["love_cpu_ms"] = kelo_bench::Median(loveCpu);
    state.counters["love_wall_ms"] = kelo_bench::Median(loveWall);
    state.counters["love_draw_calls"] = drawCalls;
    state.counters["cpu_ratio_min"] = *std::min_element(cpuRatio.begin(), cpuRatio.end());
    state.counters["cpu_ratio"] = kelo_bench::Median(cpuRatio);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const char* missing = kelo_bench::MissingLovePeer(KELO_LOVE_LABELS_PEER)) {
        std::printf("bench_label_render: the LÖVE peer is skipped, %s is not installed (peer " KELO_LOVE_LABELS_PEER
                    ")\n",
                    missing);
    } else {
        benchmark::RegisterBenchmark("BM_FreeTypeLabelsNextToLove", BM_FreeTypeLabelsNextToLove)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
