// Per-frame cost of skeletons: animation state update and apply, then world transforms, for 100 skeletons of
// 50 bones. The peer plays one animation on one track; the measured case mixes on track 0 all the time (a new
// animation every 0.2 s with a 0.2 s mix) while track 1 plays a second animation over it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "modules/spine/runtime/spine_runtime.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"

extern "C" {
// The atlas is made with no pages and the skeleton comes from text, so these runtime hooks have
// nothing to load or free; reading a file yields no data.
void _spAtlasPage_createTexture(spAtlasPage*, const char*) {}
void _spAtlasPage_disposeTexture(spAtlasPage*) {}
char* _spUtil_readFile(const char*, int*) { return nullptr; }
}

namespace {

constexpr int kSkeletons = 100;
constexpr int kBones = 50;
// One 60 Hz frame, the step each state and skeleton advances per iteration.
constexpr float kFrame = 1 / 60.f;

// Bone i hangs from bone (i - 1) / 2, a binary tree (b1 and b2 under b0, b3 and b4 under b1).
// Rotate is keyed at 0, 0.5 and 1 s, peaking at 30 + 10a + i, e.g. "run" on b3 reaches 43.
std::string SkeletonText() {
    using V = std::vector<double>;
    spine::writer::SkeletonWriter w;
    w.bone("b0");
    for (int i = 1; i < kBones; ++i)
        w.bone("b" + std::to_string(i), "b" + std::to_string((i - 1) / 2), {{"x", 10.0}, {"length", 10.0}});
    const char* names[] = {"walk", "run", "wave"};
    for (int a = 0; a < 3; ++a) {
        for (int i = 0; i < kBones; ++i) {
            // Bones 0, 5, ..., 45: 10 of the 50.
            if (a == 2 && i % 5) continue;  // the overlay keys every fifth bone
            const std::string bone = "b" + std::to_string(i);
            w.boneKey(names[a], bone, "rotate", {{"value", 0.0}, {"curve", V{0.15, 5, 0.35, 20}}});
            w.boneKey(names[a], bone, "rotate", {{"time", 0.5}, {"value", 30.0 + a * 10 + i}});
            w.boneKey(names[a], bone, "rotate", {{"time", 1.0}, {"value", 0.0}});
            w.boneKey(names[a], bone, "translate", {{"x", 0.0}, {"y", 0.0}});
            w.boneKey(names[a], bone, "translate", {{"time", 1.0}, {"x", 2.0 + a}, {"y", 1.0}});
        }
    }
    return w.text();
}

struct Crowd {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    spAnimationStateData* mixes = nullptr;
    std::vector<spSkeleton*> skeletons;
    std::vector<spAnimationState*> states;

    // Every animation replaced on a track mixes for defaultMix, 0.2 s. The start offsets spread
    // the crowd: skeleton 99 starts 1.287 s in, past one loop of a 1 s looping animation.
    explicit Crowd(bool mixing) {
        atlas = spAtlas_create("", 0, "", nullptr);
        json = spSkeletonJson_create(atlas);
        data = spSkeletonJson_readSkeletonData(json, SkeletonText().c_str());
        mixes = spAnimationStateData_create(data);
        mixes->defaultMix = 0.2f;
        for (int i = 0; i < kSkeletons; ++i) {
            skeletons.push_back(spSkeleton_create(data));
            spAnimationState* s = spAnimationState_create(mixes);
            spAnimationState_setAnimationByName(s, 0, "walk", 1);
            if (mixing) spAnimationState_setAnimationByName(s, 1, "wave", 1);
            spAnimationState_update(s, i * 0.013f);  // not all in step
            states.push_back(s);
        }
    }
    // Released in reverse order of creation: states use the mix data, which uses the skeleton
    // data.
    ~Crowd() {
        for (auto* s : states) spAnimationState_dispose(s);
        for (auto* s : skeletons) spSkeleton_dispose(s);
        spAnimationStateData_dispose(mixes);
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
    // Apply writes the tracks' local pose, and the world transform then combines it down the bone
    // tree. Reordering the calls would draw the previous frame's pose.
    void Frame() {
        for (int i = 0; i < kSkeletons; ++i) {
            spAnimationState_update(states[i], kFrame);
            spAnimationState_apply(states[i], skeletons[i]);
            spSkeleton_update(skeletons[i], kFrame);
            spSkeleton_updateWorldTransform(skeletons[i], SP_PHYSICS_UPDATE);
        }
    }
};

void Run(benchmark::State& state, bool mixing) {
    Crowd crowd(mixing);
    if (!crowd.data) {
        state.SkipWithError("skeleton did not load");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        // The post-increment switches at frames 0, 12, 24 and so on. 12 frames of 1/60 s are 0.2
        // s, the mix length, so track 0 never finishes a mix. The names alternate as frame / 12
        // goes 0, 1, 2: "walk" (over walk), then "run", then "walk".
        if (mixing && frame++ % 12 == 0) {  // every 0.2 s: always mixing
            const char* next = (frame / 12) % 2 ? "run" : "walk";
            for (auto* s : crowd.states) spAnimationState_setAnimationByName(s, 0, next, 1);
        }
        crowd.Frame();
    }
    // Rate counts 5,000 bones per iteration over the run time, and kInvert turns it into seconds
    // per bone.
    state.counters["per_bone"] =
        benchmark::Counter(static_cast<double>(kSkeletons) * kBones,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same crowd without the mixing: track 0 only, and no animation changes.
void BM_SkeletonsOneTrack(benchmark::State& state) { Run(state, false); }
void BM_SkeletonsTwoTracksMixing(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_SkeletonsOneTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkeletonsTwoTracksMixing)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
