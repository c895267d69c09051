// Laying out and drawing 1,000 labels of 20 characters per frame with the glyph cache warm: bitmap-font labels
// (glyph quads from one page texture) and FreeType labels (one text texture each, rasterised again by every
// layout), next to their peer, the same 20,000 glyph quads drawn without any layout. CPU time per frame and the GL
// draw calls one frame makes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

}  // namespace

BENCHMARK_MAIN();
