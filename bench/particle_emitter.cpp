// Particle emitters at 10,000 particles: the CPU cost of one frame's update, of turning the particles into quads
// in the textured batch (GL flush not timed) and of the whole frame with its draw calls, next to the floor of
// handing 10,000 ready quads to the batch and the 16.7 ms budget of a 60 Hz frame. Then the cost of spawning a
// particle that carries an emitter of its own, next to spawning a plain one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render_state.h"
#include "modules/spine/particle/emitter.h"
#include "platform/media/json_manager.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/skeleton_batch.h"
#include "platform/render/texture_manager.h"
#include "tests/support/counting_engine.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_png.h"

namespace {

// Ten thousand quads need vertex indices up to 4 x 9,999 + 3 = 39,999, which still fits the uint16
// indices of the ready-quads floor; past 16,383 quads they would wrap.
constexpr int kParticles = 10000;
constexpr int kWidth = 960, kHeight = 640;
constexpr float kFrame = 1.0f / 60.0f;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

// The emitter's JSON configuration; only the pool size, the lifespan (written by std::to_string,
// so 2.0 becomes "2.000000") and the texture name vary between the four files. The texture name
// can be another configuration, as burst.json's is.
std::string Config(int maxParticles, double life, const std::string& texture) {
    return "{\"maxParticles\": " + std::to_string(maxParticles) + ", \"particleLifespan\": " + std::to_string(life) +
           ", \"particleLifespanVariance\": 0.5, \"duration\": -1, \"emitterType\": 0, \"angle\": 90, "
           "\"angleVariance\": 180, \"speed\": 120, \"speedVariance\": 40, \"gravityy\": -50, "
           "\"radialAcceleration\": 10, \"tangentialAcceleration\": 5, \"sourcePositionVariancex\": 50, "
           "\"startColorRed\": 1, \"startColorGreen\": 0.5, \"startColorBlue\": 0.2, \"startColorAlpha\": 1, "
           "\"startColorVarianceRed\": 0.1, \"finishColorRed\": 0.2, \"finishColorGreen\": 0.2, "
           "\"finishColorBlue\": 1, \"finishColorAlpha\": 0, \"startParticleSize\": 12, "
           "\"startParticleSizeVariance\": 4, \"finishParticleSize\": 2, \"rotationStart\": 0, \"rotationEnd\": 360, "
           "\"textureFileName\": \"" +
           texture + "\"}";
}

// Everything the benchmarks share: a GL ES2 context, the installed TestContext, the JSON and
// texture managers, one warmed emitter and a renderer over a counting engine whose recorded calls
// the whole-frame row reads.
struct Bench {
    kelo::GlTestContext gl;
    kelo::TestContext context;
    std::unique_ptr<kelo::ScopedContext> scope;
    kelo_test::TempDir dir;
    std::unique_ptr<JsonMgr> json;
    std::unique_ptr<TextureMgr> textures;
    kelo::CountingEngine* engine = nullptr;
    std::unique_ptr<KeloRenderer> renderer;
    std::unique_ptr<spine::Emitter> emitter;
    kelo::RenderState place;
    std::string error;

    // The order matters: the GL context exists before anything that may touch GL, the context's
    // resource directory is set before the scope installs it, and every file is written before
    // Emitter::Create reads fire.json. Returns false with error set when the GL context or the
    // emitter cannot be made.
    bool Build() {
        if (!gl.Create(kelo::GlApi::kES2, kWidth, kHeight, &error)) return false;
        context.screenWidth = kWidth;
        context.screenHeight = kHeight;
        context.resourceDir = dir.path();
        scope.reset(new kelo::ScopedContext(&context));
        json.reset(new JsonMgr(64));
        textures.reset(new TextureMgr(64));
        // A 16 x 16 RGBA image with every byte 0xFF, so 1,024 bytes of opaque white.
        std::vector<uint8_t> dot(16 * 16 * 4, 0xFF);
        dir.Write("fx/dot.png", kelo_test::EncodePng(16, 16, dot));
        // 10,000 particles living 2 s (+- 0.5): emitted at 5,000 a second the pool stays full.
        dir.Write("fx/fire.json", Config(kParticles, 2.0, "dot.png"));
        // Spark is a small 16-particle, 0.5 s emitter for burst's particles to carry; burst and
        // plain keep particles 100 s, so none die of age during a 0.5 s spawn run.
        dir.Write("fx/spark.json", Config(16, 0.5, "dot.png"));
        dir.Write("fx/burst.json", Config(kParticles, 100.0, "spark.json"));
        dir.Write("fx/plain.json", Config(kParticles, 100.0, "dot.png"));
        emitter.reset(spine::Emitter::Create("fx/fire.json", true));
        if (!emitter) {
            error = "emitter not made";
            return false;
        }
        // At 20,000 a second, about 333 particles a frame, the 10,000 pool fills in about 30
        // frames; 240 frames (4 s, past the longest 2.5 s life) leave it full with particles of
        // mixed ages before any timing.
        emitter->setEmissionRate(20000.0f);
        for (int i = 0; i < 240; ++i) emitter->update(kFrame);
        // Entries 6 and 7 of the draw matrix take the window's centre, 480 and 320.
        place.matrix[6] = kWidth / 2.0f;
        place.matrix[7] = kHeight / 2.0f;
        engine = kelo::CountingEngine::Create();
        renderer.reset(new KeloRenderer(engine));
        return true;
    }

    // Releases the renderer before the emitter, the reverse of what declaration order would give,
    // and both before the managers, all while the scope and GL context are still alive.
    ~Bench() {
        renderer.reset();
        emitter.reset();
        textures.reset();
        json.reset();
    }
};

// Builds the Bench once for every benchmark in the process. The tried flag keeps a failed build
// from being retried: only the first caller reports the skip, and later ones just get null and
// return.
Bench* Shared(benchmark::State& state) {
    static Bench* bench = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        bench = new Bench;
        if (!bench->Build()) {
            state.SkipWithError(("no bench: " + bench->error).c_str());
            delete bench;
            bench = nullptr;
        }
    }
    return bench;
}

void BM_Particles10kUpdate(benchmark::State& state) {
    Bench* b = Shared(state);
    if (!b) return;
    // Each step keeps emitting, so the pool stays full and every iteration updates about 10,000
    // particles.
    for (auto _ : state) b->emitter->update(kFrame);
    state.counters["particles"] = double(b->emitter->getParticleCount());
    state.counters["budget_ms"] = kFrameBudgetMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * b->emitter->getParticleCount());
}
BENCHMARK(BM_Particles10kUpdate)->Unit(benchmark::kMillisecond);

void BM_Particles10kIntoBatch(benchmark::State& state) {
    Bench* b = Shared(state);
    if (!b) return;
    for (auto _ : state) {
        b->renderer->BeginFrame();
        b->emitter->Visit(kelo::RenderState(), b->place, b->renderer.get(), 0, 0);
        // EndFrame is paused so the GL flush is left out; only BeginFrame and turning the
        // particles into quads are timed.
        state.PauseTiming();
        b->renderer->EndFrame();
        state.ResumeTiming();
    }
    state.counters["budget_ms"] = kFrameBudgetMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * b->emitter->getParticleCount());
}
BENCHMARK(BM_Particles10kIntoBatch)->Unit(benchmark::kMillisecond);

// The floor: 10,000 quads already made, copied into the batch as one command.
void BM_Peer10kReadyQuadsIntoBatch(benchmark::State& state) {
    Bench* b = Shared(state);
    if (!b) return;
    // The vertices' contents do not matter; only copying them into the batch is timed.
    std::vector<spine::SkeletonBatch::Vertex> ready(size_t(kParticles) * 4);
    std::vector<uint16_t> readyIndices(size_t(kParticles) * 6);
    for (int k = 0; k < kParticles; ++k) {
        // Two triangles, (0, 1, 2) and (2, 3, 0), over the quad's four vertices.
        const uint16_t q[6] = {uint16_t(4 * k),     uint16_t(4 * k + 1), uint16_t(4 * k + 2),
                               uint16_t(4 * k + 2), uint16_t(4 * k + 3), uint16_t(4 * k)};
        std::memcpy(&readyIndices[size_t(k) * 6], q, sizeof q);
    }
    // The emitter's texture is looked up once, outside the timed loop.
    const TextureRecord* texture = b->textures->GetTexture(TextureMgr::HandleType(b->emitter->getTexture()));
    for (auto _ : state) {
        b->renderer->BeginFrame();
        spine::SkeletonBatch* batch = spine::SkeletonBatch::Instance();
        spine::SkeletonBatch::Geometry g;
        g.vertices = batch->AllocVertices(uint32_t(ready.size()));
        g.indices = batch->AllocIndices(int32_t(readyIndices.size()));
        std::memcpy(g.vertices, ready.data(), ready.size() * sizeof(ready[0]));
        std::memcpy(g.indices, readyIndices.data(), readyIndices.size() * sizeof(uint16_t));
        g.vertexCount = int32_t(ready.size());
        g.indexCount = int32_t(readyIndices.size());
        // One command carrying all 40,000 vertices and 60,000 indices.
        batch->PushCommand(b->renderer.get(), 0, 0, texture, 1 | (uint64_t(771) << 32), g, b->place, 3,
                           spine::SkeletonBatch::ClipRecord());
        benchmark::DoNotOptimize(g.vertices);
        state.PauseTiming();
        b->renderer->EndFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_Peer10kReadyQuadsIntoBatch)->Unit(benchmark::kMillisecond);

void BM_Particles10kWholeFrame(benchmark::State& state) {
    Bench* b = Shared(state);
    if (!b) return;
    size_t drawCalls = 0;
    for (auto _ : state) {
        // Clearing the recorded calls each frame leaves drawCalls as the count for the last frame
        // alone.
        b->engine->calls.clear();
        b->emitter->update(kFrame);
        b->renderer->BeginFrame();
        b->emitter->Visit(kelo::RenderState(), b->place, b->renderer.get(), 0, 0);
        b->renderer->EndFrame();
        drawCalls = b->engine->calls.size();
    }
    state.counters["draw_calls_per_frame"] = double(drawCalls);
    state.counters["budget_ms"] = kFrameBudgetMs;
    state.SetItemsProcessed(int64_t(state.iterations()) * b->emitter->getParticleCount());
}
BENCHMARK(BM_Particles10kWholeFrame)->Unit(benchmark::kMillisecond);

// Spawning 1,000 particles, each carrying an emitter of its own (its configuration cached), then letting them die;
// next to the same with plain textured particles.
void Spawn(benchmark::State& state, const char* config) {
    Bench* b = Shared(state);
    if (!b) return;
    std::unique_ptr<spine::Emitter> e(spine::Emitter::Create(config, false));
    if (!e) {
        state.SkipWithError("spawning emitter not made");
        return;
    }
    constexpr int kSpawns = 1000;
    for (auto _ : state) {
        e->Reset();
        e->update(0.0f);  // the last batch dies (and frees its sub-emitters)
        e->setEmissionRate(kSpawns / 0.5f);
        e->update(0.5f + 1e-4f);
        benchmark::DoNotOptimize(e->getParticleCount());
    }
    // The count left after the last iteration, expected to be the 1,000 just spawned, since both
    // pools hold 10,000.
    state.counters["spawned"] = double(e->getParticleCount());
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpawns);
}

// Burst's texture is spark.json, so each particle spawns a 16-particle emitter of its own; plain
// is the same configuration with the PNG as its texture.
void BM_SpawnWithSubEmitters(benchmark::State& state) { Spawn(state, "fx/burst.json"); }
BENCHMARK(BM_SpawnWithSubEmitters)->Unit(benchmark::kMicrosecond);

void BM_PeerSpawnPlain(benchmark::State& state) { Spawn(state, "fx/plain.json"); }
BENCHMARK(BM_PeerSpawnPlain)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
