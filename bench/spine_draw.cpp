// Drawing skeletons into the textured batch: 100 skeletons of 30 region slots each (one atlas page, normal blend),
// each at its own place, drawn and flushed once per frame; the CPU time of a frame and the GL draw calls it makes.
// Peers in the same run: the same 3,000 quads drawn through the frame renderer's own textured-polygon call, and the
// 60 Hz frame budget (16.7 ms) as the limit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render_state.h"
#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_data_cache.h"
#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/texture_manager.h"
#include "tests/support/counting_engine.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_png.h"

namespace {

constexpr int kSkeletons = 100;
constexpr int kSlots = 30;
constexpr int kWidth = 960, kHeight = 640;

// Bone i sits at (i % 6 * 10, i / 6 * 10) on a 6 x 5 grid and carries region r(i % 4) at 12 x 12.
// Its walk key rotates it from 0 to 45 + i degrees over one second.
std::string SkeletonText() {
    using S = std::string;
    spine::writer::SkeletonWriter w;
    w.bone("root");
    for (int i = 0; i < kSlots; ++i) {
        const S bone = "b" + std::to_string(i), slot = "s" + std::to_string(i);
        w.bone(bone, "root", {{"x", double(i % 6 * 10)}, {"y", double(i / 6 * 10)}});
        w.slot(slot, bone, {{"attachment", S("a")}});
        w.attachment("default", slot, "a", {{"path", S("r" + std::to_string(i % 4))}, {"width", 12.0}, {"height", 12.0}});
        w.boneKey("walk", bone, "rotate", {{"time", 0.0}, {"value", 0.0}});
        w.boneKey("walk", bone, "rotate", {{"time", 1.0}, {"value", 45.0 + i}});
    }
    return w.text();
}

struct Crowd {
    kelo::GlTestContext gl;
    kelo::TestContext context;
    std::unique_ptr<kelo::ScopedContext> scope;
    kelo_test::TempDir dir;
    std::unique_ptr<TextureMgr> textures;
    kelo::CountingEngine* engine = nullptr;
    std::unique_ptr<KeloRenderer> renderer;
    std::vector<spine::Skeleton*> skeletons;
    std::vector<kelo::RenderState> states;
    std::string error;

    bool Build() {
        if (!gl.Create(kelo::GlApi::kES2, kWidth, kHeight, &error)) return false;
        context.resourceDir = dir.path();
        scope.reset(new kelo::ScopedContext(&context));
        dir.Write("crowd.json", SkeletonText());
        spine::writer::AtlasWriter atlas;
        atlas.page("crowd.png", 32, 32);
        for (int i = 0; i < 4; ++i) atlas.region({"r" + std::to_string(i), i % 2 * 16, i / 2 * 16, 16, 16});
        dir.Write("crowd.atlas", atlas.text());
        dir.Write("crowd.png", kelo_test::EncodePng(32, 32, std::vector<uint8_t>(32 * 32 * 4, 200)));
        textures.reset(new TextureMgr());
        char text[1024];
        // Each skeleton is loaded from the same files and placed at its own state; a load failure
        // stops Build with the loader's message.
        for (int i = 0; i < kSkeletons; ++i) {
            auto* s = new spine::Skeleton;
            if (!s->Load("crowd.json", "crowd.atlas", text, sizeof text)) {
                error = text;
                delete s;
                return false;
            }
            // Start times step by 0.01 s so the poses differ, and Update(0) poses each one before
            // the first frame.
            s->SetAnimation(0, "walk", true, i * 0.01f, 0, 0);
            s->Update(0);
            skeletons.push_back(s);
            kelo::RenderState st;
            st.id = kelo::NextRenderStateId();
            st.matrix[4] = -1;
            // Ten columns 90 apart from x = 20, and rows 60 apart from the top; i = 57 lands at
            // (650, 320).
            st.matrix[6] = float(i % 10 * 90 + 20);
            st.matrix[7] = float(kHeight - i / 10 * 60 - 20);
            states.push_back(st);
        }
        engine = kelo::CountingEngine::Create();
        renderer.reset(new KeloRenderer(engine));
        return true;
    }

    // One full frame: all 100 skeletons drawn into the batch, then flushed by EndFrame.
    void Draw() {
        renderer->BeginFrame();
        for (int i = 0; i < kSkeletons; ++i) skeletons[size_t(i)]->Draw(states[size_t(i)], states[size_t(i)], renderer.get());
        renderer->EndFrame();
    }
};

// Built once and shared by all five benchmarks. After a failed build, every later call returns
// null without retrying.
Crowd* Shared(benchmark::State& state) {
    static Crowd* crowd = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        crowd = new Crowd;
        if (!crowd->Build()) {
            state.SkipWithError(("no crowd: " + crowd->error).c_str());
            crowd = nullptr;
        }
    }
    return crowd;
}

// Items are quads, 100 × 30 = 3,000 per frame; draw calls come from the last iteration, and the
// budget is the constant 16.67 ms.
void Report(benchmark::State& state, size_t calls) {
    state.counters["draw_calls_per_frame"] = double(calls);
    state.counters["frame_budget_ms"] = 1000.0 / 60.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkeletons * kSlots);
}

void BM_DrawSkeletons(benchmark::State& state) {
    Crowd* c = Shared(state);
    if (!c) return;
    // An untimed warm-up draw, before the first timed frame.
    c->Draw();  // loads the page texture
    size_t calls = 0;
    for (auto _ : state) {
        // Cleared each frame, so the count covers a single frame.
        c->engine->calls.clear();
        c->Draw();
        calls = c->engine->calls.size();
    }
    Report(state, calls);
}
BENCHMARK(BM_DrawSkeletons)->Unit(benchmark::kMillisecond);

void BM_UpdateAndDrawSkeletons(benchmark::State& state) {
    Crowd* c = Shared(state);
    if (!c) return;
    size_t calls = 0;
    for (auto _ : state) {
        c->engine->calls.clear();
        // The animation step of 1/60 s is inside the timing, unlike in BM_DrawSkeletons.
        for (spine::Skeleton* s : c->skeletons) s->Update(1 / 60.f);
        c->Draw();
        calls = c->engine->calls.size();
    }
    Report(state, calls);
}
BENCHMARK(BM_UpdateAndDrawSkeletons)->Unit(benchmark::kMillisecond);

// Filling the batch alone: the flush (the driver's share) is left out of the timing.
void BM_DrawSkeletonsIntoBatch(benchmark::State& state) {
    Crowd* c = Shared(state);
    if (!c) return;
    size_t calls = 0;
    for (auto _ : state) {
        c->engine->calls.clear();
        c->renderer->BeginFrame();
        for (int i = 0; i < kSkeletons; ++i)
            c->skeletons[size_t(i)]->Draw(c->states[size_t(i)], c->states[size_t(i)], c->renderer.get());
        // EndFrame and reading the call count run paused, so only filling the batch is timed.
        state.PauseTiming();
        c->renderer->EndFrame();
        calls = c->engine->calls.size();
        state.ResumeTiming();
    }
    Report(state, calls);
}
BENCHMARK(BM_DrawSkeletonsIntoBatch)->Unit(benchmark::kMillisecond);

// The peer: the same number of quads, posed the same way, through the frame renderer's textured polygons.
void BM_SameQuadsAsTexturedPolygons(benchmark::State& state) {
    Crowd* c = Shared(state);
    if (!c) return;
    // Uses the page image crowd.png, the same file the atlas page names.
    TextureRecord* record = c->textures->GetTexture(c->textures->Acquire("crowd.png", TextureParams()));
    // UV 0 to 0.5 on a 32 x 32 page is one 16 x 16 region in the top-left corner, listed in the
    // same corner order as the quad.
    const kelo::Point uvs[4] = {{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}};
    size_t calls = 0;
    for (auto _ : state) {
        c->engine->calls.clear();
        c->renderer->BeginFrame();
        for (int i = 0; i < kSkeletons; ++i) {
            const kelo::RenderState& st = c->states[size_t(i)];
            for (int k = 0; k < kSlots; ++k) {
                // Offsets follow the skeleton's bone grid, with y going down; for example k = 13
                // gives x + 10 and y - 20.
                const float x = st.matrix[6] + float(k % 6 * 10), y = st.matrix[7] - float(k / 6 * 10);
                // A 12 x 12 quad, the attachments' size, centred on the bone spot.
                const kelo::Point quad[4] = {{x - 6, y - 6}, {x - 6, y + 6}, {x + 6, y + 6}, {x + 6, y - 6}};
                c->renderer->DrawTexturedPolygon(record, quad, uvs, 0xFFFFFFFF, 0, 0, 4);
            }
        }
        c->renderer->EndFrame();
        calls = c->engine->calls.size();
    }
    Report(state, calls);
}
BENCHMARK(BM_SameQuadsAsTexturedPolygons)->Unit(benchmark::kMillisecond);

void BM_SameQuadsIntoBatch(benchmark::State& state) {
    Crowd* c = Shared(state);
    if (!c) return;
    // Same quads as BM_SameQuadsAsTexturedPolygons, but EndFrame runs paused, matching
    // BM_DrawSkeletonsIntoBatch.
    TextureRecord* record = c->textures->GetTexture(c->textures->Acquire("crowd.png", TextureParams()));
    const kelo::Point uvs[4] = {{0, 0}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 0}};
    size_t calls = 0;
    for (auto _ : state) {
        c->engine->calls.clear();
        c->renderer->BeginFrame();
        for (int i = 0; i < kSkeletons; ++i) {
            const kelo::RenderState& st = c->states[size_t(i)];
            for (int k = 0; k < kSlots; ++k) {
                const float x = st.matrix[6] + float(k % 6 * 10), y = st.matrix[7] - float(k / 6 * 10);
                const kelo::Point quad[4] = {{x - 6, y - 6}, {x - 6, y + 6}, {x + 6, y + 6}, {x + 6, y - 6}};
                c->renderer->DrawTexturedPolygon(record, quad, uvs, 0xFFFFFFFF, 0, 0, 4);
            }
        }
        state.PauseTiming();
        c->renderer->EndFrame();
        calls = c->engine->calls.size();
        state.ResumeTiming();
    }
    Report(state, calls);
}
BENCHMARK(BM_SameQuadsIntoBatch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
