// Updating and drawing constrained skeletons: 100 skeletons of 150 bones and 50 attachments (40 regions and 10
// meshes of 16 vertices), each with 4 two-bone IK limbs, 4 transform constraints, 2 path constraints of 10 bones (a
// closed and an open path) and 10 physics constraints, playing one animation. The peer in the same run: the very
// same skeletons, bones, attachments and animation with every constraint (and its keys) taken out. Per frame:
// animation, world transforms (with physics stepped), and drawing into the textured batch and flushing it; and the
// update alone. Counters: ns per bone and per drawn vertex.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render_state.h"
#include "modules/spine/skeleton.h"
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

using S = std::string;
using V = std::vector<double>;

constexpr int kSkeletons = 100;
constexpr int kBones = 150;
constexpr int kRegions = 40, kMeshes = 10, kMeshVertices = 16;
// 40 regions at 4 vertices plus 10 meshes at 16 gives 320 vertices per skeleton.
constexpr int kDrawnVertices = kRegions * 4 + kMeshes * kMeshVertices;
constexpr int kWidth = 960, kHeight = 640;

// For example, N("spine", 3) gives "spine3".
S N(const char* prefix, int i) { return prefix + std::to_string(i); }

// A 4 x 4 grid of vertices over a 24 x 24 square, two triangles a cell.
spine::writer::Fields Mesh() {
    // The uvs run from 0 to 1 in thirds. The vertices span x 0..24 and y -12..12, with vertex
    // index y * 4 + x.
    V uvs, vertices, triangles;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uvs.insert(uvs.end(), {x / 3.0, y / 3.0});
            vertices.insert(vertices.end(), {x * 8.0, y * 8.0 - 12});
        }
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // Cell (x, y) with i = y * 4 + x gives triangles (i, i+1, i+5) and (i, i+5, i+4); cell
            // 0 gives 0,1,5 and 0,5,4. The hull of 12 is the border vertices of the 4 x 4 grid.
            double i = y * 4 + x;
            triangles.insert(triangles.end(), {i, i + 1, i + 5, i, i + 5, i + 4});
        }
    return {{"type", S("mesh")}, {"path", S("r1")}, {"uvs", uvs}, {"triangles", triangles},
            {"vertices", vertices}, {"hull", 12.0}};
}

// A path through `points` (x, y), handles a third of the way to the neighbouring points.
V PathVertices(const std::vector<std::pair<double, double>>& points, bool closed) {
    // Each point yields six values: the in-handle, the point and the out-handle. So 4 closed
    // points give 12 vertices and 3 open points give 9, matching the vertexCount values below.
    V out;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        // For the closed square, at (60,0) prev is (0,-60) and next is (0,60), so tx = 0 and ty =
        // 20, giving handles (60,-20) and (60,20).
        auto prev = points[(i + n - 1) % n], next = points[(i + 1) % n];
        // An open path's end point lacks a neighbour, so the one it has is mirrored through the
        // point. At (-20,0) with next (-70,30), prev becomes (30,-30).
        if (!closed && i == 0) prev = {2 * points[0].first - next.first, 2 * points[0].second - next.second};
        if (!closed && i == n - 1) next = {2 * points[i].first - prev.first, 2 * points[i].second - prev.second};
        double tx = (next.first - prev.first) / 6, ty = (next.second - prev.second) / 6;
        out.insert(out.end(), {points[i].first - tx, points[i].second - ty, points[i].first, points[i].second,
                               points[i].first + tx, points[i].second + ty});
    }
    return out;
}

// Both variants share bones, slots, attachments and bone keys. The constrained one adds
// path-constraint keys and then the IK, transform, path and physics constraints, so the two differ
// only by the constraints.
std::string SkeletonText(bool constrained) {
    spine::writer::SkeletonWriter w;
    int bones = 0;
    // Bones are counted here so the filler loop below stops at exactly kBones.
    auto bone = [&](const S& name, const S& parent, const spine::writer::Fields& f) {
        w.bone(name, parent, f);
        ++bones;
    };
    bone("root", "", {});
    // chain0 hangs from root at x 0; every later link sits 10 along its parent, which is also 10
    // long.
    for (const char* chain : {"spine", "tail"})  // 2 x 10, on paths
        for (int i = 0; i < 10; ++i)
            bone(N(chain, i), i ? N(chain, i - 1) : S("root"), {{"x", i ? 10.0 : 0.0}, {"length", 10.0}});
    for (int i = 0; i < 4; ++i) {  // limbs: 3 bones each
        bone(N("upper", i), "root", {{"x", i * 10.0 - 15}, {"y", 20.0}, {"rotation", -90.0}, {"length", 20.0}});
        bone(N("lower", i), N("upper", i), {{"x", 20.0}, {"length", 20.0}});
        bone(N("target", i), "root", {{"x", i * 10.0 - 10}, {"y", -15.0}});
    }
    for (int i = 0; i < 4; ++i) {  // transform-constrained bones and their targets
        bone(N("follower", i), "root", {{"x", i * 8.0}, {"y", 40.0}, {"length", 8.0}});
        bone(N("leader", i), "root", {{"x", i * 8.0}, {"y", 50.0}, {"rotation", i * 20.0}});
    }
    // Each chain starts on spine9; its first bone is rotated i * 36, so the 10 chains fan around a
    // full turn.
    for (int i = 0; i < 10; ++i)  // hair: 10 chains of 3, physics on the first of each
        for (int k = 0; k < 3; ++k)
            bone(N("hair", i * 3 + k), k ? N("hair", i * 3 + k - 1) : S("spine9"),
                 {{"x", k ? 8.0 : 0.0}, {"rotation", k ? 10.0 : i * 36.0}, {"length", 8.0}});
    // The fixed bones number 1 + 20 + 12 + 8 + 30 = 71, so parts 0..78 fill up to 150. Part i
    // hangs from part (i - 1) / 3; for example part 4 hangs from part 1.
    for (int i = 0; bones < kBones; ++i)  // the rest: a tree of small parts
        bone(N("part", i), i ? N("part", (i - 1) / 3) : S("root"), {{"x", 4.0}, {"rotation", i % 7 * 5.0}});

    // 50 attachments on the first 50 bones after the root that are not IK targets.
    int slots = 0;
    // 20 + 8 + 4 + 18 = 50 bones. Each gets one slot, so the ten hair bones hair18..hair29 have no
    // attachment.
    std::vector<S> drawn;
    for (int i = 0; i < 10; ++i) drawn.push_back(N("spine", i)), drawn.push_back(N("tail", i));
    for (int i = 0; i < 4; ++i) drawn.push_back(N("upper", i)), drawn.push_back(N("lower", i));
    for (int i = 0; i < 4; ++i) drawn.push_back(N("follower", i));
    for (int i = 0; i < 18; ++i) drawn.push_back(N("hair", i));
    // The two path slots come first and are not counted in `slots`, so the s0..s49 numbering
    // covers only drawn attachments.
    w.slot("spinepath", "root", {{"attachment", S("p")}}).slot("tailpath", "root", {{"attachment", S("p")}});
    for (const S& b : drawn) {
        const S slot = N("s", slots);
        w.slot(slot, b, {{"attachment", S("a")}});
        // drawn alternates spine and tail, so the first 10 slots, the meshes, go on spine0..4 and
        // tail0..4. The rest are 12 x 12 regions cycling r2, r3, r0, r1.
        if (slots < kMeshes)
            w.attachment("default", slot, "a", Mesh());
        else
            w.attachment("default", slot, "a",
                         {{"path", N("r", slots % 4)}, {"x", 5.0}, {"width", 12.0}, {"height", 12.0}});
        ++slots;
    }
    w.attachment("default", "spinepath", "p",
                 {{"type", S("path")},
                  {"closed", true},
                  {"vertexCount", 12.0},
                  {"vertices", PathVertices({{60, 0}, {0, 60}, {-60, 0}, {0, -60}}, true)}});
    w.attachment("default", "tailpath", "p",
                 {{"type", S("path")},
                  {"vertexCount", 9.0},
                  {"lengths", V{70, 140}},
                  {"vertices", PathVertices({{-20, 0}, {-70, 30}, {-120, -10}}, false)}});

    // Only the middle key at 0.5 swings; the keys at 0 and 1 are at rest, so each looped value
    // goes out and back to zero.
    const double times[] = {0, 0.5, 1};
    for (int k = 0; k < 3; ++k) {
        const double t = times[k], swing = k == 1 ? 1 : 0;
        w.boneKey("move", "root", "translate", {{"time", t}, {"x", swing * 40}, {"y", swing * 10}});
        w.boneKey("move", "root", "rotate", {{"time", t}, {"value", swing * 15}});
        for (int i = 0; i < 4; ++i) {
            w.boneKey("move", N("target", i), "translate", {{"time", t}, {"x", swing * 8}, {"y", swing * 12}});
            w.boneKey("move", N("leader", i), "rotate", {{"time", t}, {"value", swing * 40}});
        }
        for (int i = 0; i < 20; ++i) w.boneKey("move", N("part", i), "rotate", {{"time", t}, {"value", swing * 20}});
        if (constrained) {
            // These keys target the path constraints, so only the constrained variant writes them.
            // Position goes 0, 0.25, 0.5, and spacing goes 2, 6, 2.
            w.pathKey("move", "spinefollow", "position", {{"time", t}, {"value", t * 0.5}});
            w.pathKey("move", "tailfollow", "spacing", {{"time", t}, {"value", 2 + swing * 4}});
        }
    }
    // The free variant leaves here, before any constraint is written.
    if (!constrained) return w.text();
    for (int i = 0; i < 4; ++i) {
        // bendPositive alternates, true for limbs 0 and 2.
        w.ik(N("leg", i), {{"bones", std::vector<S>{N("upper", i), N("lower", i)}},
                           {"target", N("target", i)},
                           {"bendPositive", i % 2 == 0}});
        // Follower i copies leader i with the X, scale-X and shear-Y mixes set to zero.
        w.transform(N("copy", i), {{"bones", std::vector<S>{N("follower", i)}},
                                   {"target", N("leader", i)},
                                   {"mixX", 0.0},
                                   {"mixScaleX", 0.0},
                                   {"mixShearY", 0.0}});
    }
    std::vector<S> spine, tail;
    for (int i = 0; i < 10; ++i) spine.push_back(N("spine", i)), tail.push_back(N("tail", i));
    // Percent spacing of 0.05 for each of the 10 spine bones on the closed loop.
    w.path("spinefollow", {{"bones", spine},
                           {"target", S("spinepath")},
                           {"spacingMode", S("percent")},
                           {"spacing", 0.05},
                           {"rotateMode", S("chain")}});
    w.path("tailfollow", {{"bones", tail},
                          {"target", S("tailpath")},
                          {"spacingMode", S("length")},
                          {"spacing", 2.0},
                          {"rotateMode", S("chainScale")}});
    // Physics goes on the first bone of each hair chain: hair0, hair3 and so on up to hair27.
    for (int i = 0; i < 10; ++i)
        w.physics(N("sway", i), {{"bone", N("hair", i * 3)},
                                 {"x", 0.5},
                                 {"y", 0.5},
                                 {"rotate", 1.0},
                                 {"gravity", 2.0},
                                 {"strength", 60.0}});
    return w.text();
}

struct Crowd {
    kelo::GlTestContext gl;
    kelo::TestContext context;
    std::unique_ptr<kelo::ScopedContext> scope;
    kelo_test::TempDir dir;
    std::unique_ptr<TextureMgr> textures;  // the atlas pages' textures
    kelo::CountingEngine* engine = nullptr;
    std::unique_ptr<KeloRenderer> renderer;
    // Index 0 holds the free skeletons and index 1 the constrained ones, 100 each; skeleton i of
    // either kind uses states[i].
    std::vector<spine::Skeleton*> skeletons[2];  // without, with constraints
    std::vector<kelo::RenderState> states;
    std::string error;

    bool Build() {
        if (!gl.Create(kelo::GlApi::kES2, kWidth, kHeight, &error)) return false;
        context.resourceDir = dir.path();
        scope.reset(new kelo::ScopedContext(&context));
        dir.Write("free.json", SkeletonText(false));
        dir.Write("constrained.json", SkeletonText(true));
        spine::writer::AtlasWriter atlas;
        atlas.page("crowd.png", 32, 32);
        // A 32 x 32 page split 2 x 2 into 16 x 16 regions; r1 is at (16,0) and r2 at (0,16).
        for (int i = 0; i < 4; ++i) atlas.region({"r" + std::to_string(i), i % 2 * 16, i / 2 * 16, 16, 16});
        dir.Write("crowd.atlas", atlas.text());
        dir.Write("crowd.png", kelo_test::EncodePng(32, 32, std::vector<uint8_t>(32 * 32 * 4, 200)));
        textures.reset(new TextureMgr());
        // Load writes its error message into this buffer, and Build copies it into `error`.
        char text[1024];
        for (int kind = 0; kind < 2; ++kind)
            for (int i = 0; i < kSkeletons; ++i) {
                auto* s = new spine::Skeleton;
                if (!s->Load(kind ? "constrained.json" : "free.json", "crowd.atlas", text, sizeof text)) {
                    error = text;
                    delete s;
                    return false;
                }
                // Start times step by 0.01 s so the skeletons are not all in the same pose.
                // Update(0) poses each one before its first frame.
                s->SetAnimation(0, "move", true, i * 0.01f, 0, 0);
                s->Update(0);
                skeletons[kind].push_back(s);
            }
        for (int i = 0; i < kSkeletons; ++i) {
            kelo::RenderState st;
            st.id = kelo::NextRenderStateId();
            st.matrix[4] = -1;
            // Ten per row, 90 apart, with rows 60 apart going down from the top; i = 23 lands at
            // (310, 480).
            st.matrix[6] = float(i % 10 * 90 + 40);
            st.matrix[7] = float(kHeight - i / 10 * 60 - 40);
            states.push_back(st);
        }
        engine = kelo::CountingEngine::Create();
        renderer.reset(new KeloRenderer(engine));
        return true;
    }

    // Every skeleton of one kind advances 1/60 s; when draw is true, all 100 are drawn between
    // BeginFrame and EndFrame.
    void Frame(int kind, bool draw = true) {
        for (spine::Skeleton* s : skeletons[kind]) s->Update(1 / 60.f);
        if (!draw) return;
        renderer->BeginFrame();
        for (int i = 0; i < kSkeletons; ++i)
            skeletons[kind][size_t(i)]->Draw(states[size_t(i)], states[size_t(i)], renderer.get());
        renderer->EndFrame();
    }
};

// Built once and shared by all four benchmarks, so the skeletons keep advancing from one benchmark
// to the next. After a failed build, every later call returns null without retrying.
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

void Run(benchmark::State& state, int kind, bool draw) {
    Crowd* c = Shared(state);
    if (!c) return;
    // This warm-up frame also draws in the update-only runs, and it is not timed.
    c->Frame(kind);  // loads the page texture
    for (auto _ : state) c->Frame(kind, draw);
    // The value is multiplied by iterations, divided by elapsed seconds and inverted, giving
    // seconds per frame over 1e-9 × items. With 15,000 bones that is ns per bone; the vertex
    // counter uses 32,000 vertices even when nothing is drawn.
    const auto perFrame = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["ns_per_bone"] = benchmark::Counter(1e-9 * kSkeletons * kBones, perFrame);
    state.counters["ns_per_vertex"] = benchmark::Counter(1e-9 * kSkeletons * kDrawnVertices, perFrame);
}

void BM_UpdateAndDrawWithoutConstraints(benchmark::State& state) { Run(state, 0, true); }
void BM_UpdateAndDrawWithConstraints(benchmark::State& state) { Run(state, 1, true); }
// The update alone (animation, world transforms, constraints), where the constraints' share shows most.
void BM_UpdateWithoutConstraints(benchmark::State& state) { Run(state, 0, false); }
void BM_UpdateWithConstraints(benchmark::State& state) { Run(state, 1, false); }

BENCHMARK(BM_UpdateAndDrawWithoutConstraints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAndDrawWithConstraints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateWithoutConstraints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateWithConstraints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
