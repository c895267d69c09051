// Drawing a scene of 10,000 image shapes cut from one texture pack: the CPU cost of the tree render into the
// textured batch (the GL flush is not timed), the draw calls one whole frame makes, and the whole frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/movie_clip.h"
#include "engine/movie_data.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/shape_renderer_factory.h"
#include "platform/render/texture_manager.h"
#include "tests/support/counting_engine.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_png.h"

namespace {

// The shape count also sets the items processed per iteration in both benchmarks, so items/s reads
// as shapes rendered per second.
constexpr int kShapes = 10000;
// Frame i takes the atlas rect at x = i % 4 * 16, y = i / 4 * 16; for example frame 6 is
// [32,16,16,16], and shape i uses frame i % kFrames.
constexpr int kFrames = 16;  // 4 x 4 frames of 16 x 16 texels in a 64 x 64 atlas
// Used for the GL surface, the context's screen size, the clip bounds and the view, and to keep
// every shape fully on screen.
constexpr int kWidth = 960, kHeight = 640;

// Only the shape-renderer factory is replaced, so each TreeItemShape built below gets the platform
// shape renderer.
class SceneContext : public kelo::TestContext {
public:
    kelo::IShapeRenderer* NewShapeRenderer(kelo::ElementHolder* holder) override {
        return NewPlatformShapeRenderer(holder);
    }
};

// Everything the scene needs, made once: GL context, texture pack, the clip with its shapes, the renderer.
struct Scene {
    kelo::GlTestContext gl;
    SceneContext context;
    std::unique_ptr<kelo::ScopedContext> scope;
    kelo_test::TempDir dir;
    std::unique_ptr<TextureMgr> textures;
    kelo::ElementHolder symbol;
    std::unique_ptr<kelo::TreeItemMovieClip> clip;
    std::vector<kelo::TreeItemShape*> shapes;
    kelo::CountingEngine* engine = nullptr;
    std::unique_ptr<KeloRenderer> renderer;
    std::string error;

    // Returns false with `error` set when any step fails. The steps run in order: GL context,
    // context fields, then the installed scope, then the pack files written and built, then the
    // frames checked, and finally the tree and renderer.
    bool Build() {
        if (!gl.Create(kelo::GlApi::kES2, kWidth, kHeight, &error)) return false;
        context.screenWidth = kWidth;
        context.screenHeight = kHeight;
        context.resourceDir = dir.path();
        scope.reset(new kelo::ScopedContext(&context));
        // An opaque white RGBA atlas of 64 * 64 * 4 bytes; its content does not matter for timing.
        std::vector<uint8_t> atlas(64 * 64 * 4, 0xFF);
        dir.Write("pack/atlas.png", kelo_test::EncodePng(64, 64, atlas));
        std::string frames;
        for (int i = 0; i < kFrames; ++i) {
            // For i = 5 this builds "[16,16,16,16]": column 5 % 4 = 1 and row 5 / 4 = 1, each 16
            // texels.
            const std::string rect = "[" + std::to_string(i % 4 * 16) + "," + std::to_string(i / 4 * 16) + ",16,16]";
            // The comma is prepended only from the second frame on, so the frames array stays
            // valid JSON.
            frames += (i ? "," : "") + std::string("{\"fileName\":\"f") + std::to_string(i) +
                      ".png\",\"frame\":" + rect + ",\"sourceColorRect\":[0,0,16,16],\"sourceSize\":[16,16]}";
        }
        dir.Write("pack/pack.json", "{\"dict\":[{\"frames\":[" + frames +
                                        "],\"metadata\":{\"textureFileName\":\"atlas.png\",\"size\":[64,64]}}]}");
        textures.reset(new TextureMgr());
        // Any result other than 1 ends Build; the "ui/" prefix given here is the one each Acquire
        // name below carries.
        if (textures->BuildPack("pack/pack.json", "ui/") != 1) {
            error = "pack not built";
            return false;
        }
        std::vector<uint32_t> handles;
        for (int i = 0; i < kFrames; ++i) {
            // handles[i] is frame i. A null texture record for any frame stops Build before shapes
            // refer to it.
            handles.push_back(textures->Acquire(("ui/f" + std::to_string(i) + ".png").c_str(), TextureParams{}));
            if (!textures->GetTexture(TextureMgr::HandleType(handles.back()))) {
                error = "frame not loadable";
                return false;
            }
        }

        symbol.element = kelo::NewElement(kelo::kTagSymbol);
        clip.reset(new kelo::TreeItemMovieClip(nullptr, nullptr, &symbol));
        clip->bounds = kelo::Rect{0, 0, float(kWidth), float(kHeight)};
        // A fixed seed, so every run places the 10,000 shapes at the same spots.
        uint32_t seed = 12345;
        for (int i = 0; i < kShapes; ++i) {
            kelo::ElementHolder holder;
            holder.element = kelo::NewElement(kelo::kTagImage);
            static_cast<kelo::ElementImage*>(holder.element)->texture = handles[size_t(i % kFrames)];
            auto* shape = new kelo::TreeItemShape(nullptr, clip.get(), &holder);
            // One linear congruential step; the arithmetic wraps modulo 2^32 because seed is
            // uint32_t.
            seed = seed * 1664525u + 1013904223u;
            // Modulo 944 and 624 keeps x in [0, 943] and y in [0, 623], so each 16 x 16 shape ends
            // inside the 960 x 640 view. y takes higher bits of the seed, so it is not tied to x.
            const float x = float(seed % (kWidth - 16));
            const float y = float((seed >> 12) % (kHeight - 16));
            // The position goes into matrix entries 6 and 7, and the bounds are set to the same
            // spot and the frame's 16 x 16 size.
            shape->localState.matrix[6] = x;
            shape->localState.matrix[7] = y;
            shape->bounds = kelo::Rect{x, y, 16, 16};
            shape->depth = i;
            // Each shape is held both by the clip's display list and by `shapes`; only `shapes` is
            // used to delete them.
            clip->displayList.push_back(shape);
            shapes.push_back(shape);
        }
        engine = kelo::CountingEngine::Create();
        renderer.reset(new KeloRenderer(engine));
        return true;
    }

    // The renderer goes first. The display list is emptied before the shapes are deleted and
    // before the clip is reset, so the clip never holds a pointer to a deleted shape.
    ~Scene() {
        renderer.reset();
        if (clip) clip->displayList.clear();
        for (kelo::TreeItemShape* s : shapes) delete s;
        clip.reset();
        textures.reset();
    }

    const kelo::Rect view{0, 0, float(kWidth), float(kHeight)};
};

// Builds the scene on the first call only and keeps it for the rest of the run. After a failed
// build, that benchmark is skipped, and `tried` stays true, so every later call returns null
// without retrying.
Scene* SharedScene(benchmark::State& state) {
    static Scene* scene = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        scene = new Scene;
        if (!scene->Build()) {
            state.SkipWithError(("no scene: " + scene->error).c_str());
            delete scene;
            scene = nullptr;
        }
    }
    return scene;
}

void BM_RenderSceneIntoBatch(benchmark::State& state) {
    Scene* scene = SharedScene(state);
    if (!scene) return;
    // The timed part is BeginFrame and the tree render into the batch; EndFrame's flush runs with
    // timing paused.
    for (auto _ : state) {
        scene->renderer->BeginFrame();
        scene->clip->Render(0, scene->renderer.get(), scene->view);
        state.PauseTiming();
        scene->renderer->EndFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}
BENCHMARK(BM_RenderSceneIntoBatch)->Unit(benchmark::kMillisecond);

void BM_RenderSceneWholeFrame(benchmark::State& state) {
    Scene* scene = SharedScene(state);
    if (!scene) return;
    size_t drawCalls = 0;
    for (auto _ : state) {
        // The engine's call list is cleared each frame, so drawCalls counts the calls of a single
        // frame; the counter keeps the last iteration's value.
        scene->engine->calls.clear();
        scene->renderer->BeginFrame();
        scene->clip->Render(0, scene->renderer.get(), scene->view);
        scene->renderer->EndFrame();
        drawCalls = scene->engine->calls.size();
    }
    state.counters["draw_calls_per_frame"] = double(drawCalls);
    state.SetItemsProcessed(int64_t(state.iterations()) * kShapes);
}
BENCHMARK(BM_RenderSceneWholeFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
