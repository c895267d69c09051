// Frame building, frame selection, scene events with scripts and sounds, sound masks, sound items and span tweens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <lua.hpp>

#include "engine/element_state.h"
#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "engine/tree_shape.h"
#include "engine/tree_sound.h"
#include "script/lua/script_state.h"
#include "tests/support/tree_fixtures.h"

namespace kelo {
namespace {

// Each test gets a fresh Lua state and a root item placed by a holder with no symbol; scenes built
// with Build hang under that root until DropTree.
class TreeSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = CreateScriptState();
        rootHolder.reset(MakeSymbolHolder(nullptr));
        root = new TreeItemRoot(rootHolder.get(), L);
    }
    void TearDown() override { DropTree(); }
    // Items first: symbols made in a test go with the test body.
    void DropTree() {
        if (!L) return;
        // The root and every item under it are deleted while the timelines they were built from
        // and the Lua state they were made over still exist; the state is closed last.
        delete root;
        root = nullptr;
        timelines.clear();
        CloseLuaState(L);
    }
    // Takes ownership of the timeline, builds exactly one scene from it into the root and returns
    // that scene, the newest entry in root->scenes.
    TreeItemScene* Build(Timeline* timeline) {
        timelines.emplace_back(timeline);
        root->BuildScenes(&timeline, 1);
        return root->scenes.back();
    }
    // A rectangle tweened from x 0 to 10 and on to 30 over two spans of two frames, held at 30; entered.
    TreeItemScene* EnterSpanTween() {
        // Tween flags 1, 1, 0 chain the three keyframes into one span of six frames with two tween
        // keyframes.
        TreeItemScene* scene = Build(MakeTimeline(
            {MakeLayer({MakeKeyframe(2, 1, {MakeRect(0, 0, 10, 10)}), MakeKeyframe(2, 1, {MakeRect(10, 0, 10, 10)}),
                        MakeKeyframe(2, 0, {MakeRect(30, 0, 10, 10)})})}));
        // Entering at frame 0 gives the shapes their working elements before any advance moves
        // them.
        Step(scene, 0, kEventEnter);
        return scene;
    }
    void Step(TreeItemScene* scene, int32_t frame, uint32_t type = kEventAdvance) {
        // The root's play frame is set before the event, so frame selection and anything reading
        // the play state agree on the frame.
        root->playState->frame = frame;
        scene->Event(type, 0, frame);
    }
    // Runs "return <expression>" and reads the top of the stack as text; nil or any value
    // lua_tostring cannot convert comes back as "nil", and a failing chunk returns its error
    // message.
    std::string Global(const char* expression) {
        std::string chunk = std::string("return ") + expression;
        luaL_dostring(L, chunk.c_str());
        std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
        lua_pop(L, 1);
        return value;
    }

    TreeTestContext context;
    // Declared ahead of the items and the Lua state, so the test context outlives them; sound and
    // image symbols made in tests also point at it.
    ScopedContext scoped{&context};
    lua_State* L = nullptr;
    // Owns the symbol-less holder the root is placed by; it is freed only after TearDown has
    // deleted the root.
    std::unique_ptr<ElementHolder> rootHolder;
    TreeItemRoot* root = nullptr;
    // Keeps each built timeline alive for as long as the scenes made from it.
    std::vector<std::unique_ptr<Timeline>> timelines;
};

struct KeyframeSpec {
    // Length of the keyframe in frames, its tween flag and how many rectangle elements it holds.
    uint32_t duration, tween;
    size_t elements;
};
struct SpanSpec {
    // Expected span bounds with end exclusive (two ten-frame keyframes give 0..20), then the
    // expected count of tween keyframes and of shapes.
    int32_t start, end;
    size_t tweens, shapes;
};
struct SpanCase {
    const char* name;
    std::vector<KeyframeSpec> keyframes;
    std::vector<SpanSpec> spans;
    int32_t frameCount;
};

TEST_F(TreeSceneTest, KeyframesFormSpans) {
    // Worked case "tween then plain then empty": the tweening 10-frame keyframe absorbs the plain
    // one into span 0..20 with one tween keyframe and two shapes, while the empty 5-frame keyframe
    // stands alone as 20..25 with nothing in it.
    const SpanCase cases[] = {
        {"tween then plain then empty", {{10, 1, 2}, {10, 0, 2}, {5, 0, 0}}, {{0, 20, 1, 2}, {20, 25, 0, 0}}, 25},
        {"tween chain", {{10, 1, 2}, {10, 1, 2}, {5, 0, 1}}, {{0, 25, 2, 2}}, 25},
        {"empty keyframe breaks", {{5, 0, 1}, {5, 1, 0}, {5, 0, 1}}, {{0, 5, 0, 1}, {5, 10, 0, 0}, {10, 15, 0, 1}}, 15},
        {"tween into empty", {{4, 1, 1}, {3, 0, 0}, {2, 0, 1}}, {{0, 4, 0, 1}, {4, 7, 0, 0}, {7, 9, 0, 1}}, 9},
        {"no keyframes", {}, {}, 0},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerData* layer = MakeLayer({});
        for (const KeyframeSpec& k : c.keyframes)
            layer->frames.push_back(MakeKeyframe(k.duration, k.tween, k.elements));
        TreeItemScene* scene = Build(MakeTimeline({layer}));
        TreeItemLayer* item = scene->layers[0];
        EXPECT_EQ(item->frameCount, c.frameCount);
        // The first layer gets depth -1, and its shapes share that depth.
        EXPECT_EQ(item->depth, -1);
        ASSERT_EQ(item->frames.size(), c.spans.size());
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(item->frames[i]->start, c.spans[i].start);
            EXPECT_EQ(item->frames[i]->end, c.spans[i].end);
            EXPECT_EQ(item->frames[i]->tweenKeyframes.size(), c.spans[i].tweens);
            EXPECT_EQ(item->frames[i]->shapes.size(), c.spans[i].shapes);
            for (TreeItemShape* shape : item->frames[i]->shapes) EXPECT_EQ(shape->depth, -1);
        }
    }
}

// A layer flagged as not built keeps its slot and depth -2 but gets no spans, and its 40 frames do
// not count: totalFrames comes only from the 10-frame layer.
TEST_F(TreeSceneTest, NotBuiltLayerCountsWithNoFrames) {
    LayerData* empty = MakeLayer({MakeKeyframe(40, 0, 1)});
    empty->record.flags = kLayerNotBuilt;
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({MakeKeyframe(10, 0, 1)}), empty}));
    ASSERT_EQ(scene->layers.size(), 2u);
    EXPECT_EQ(scene->layers[1]->depth, -2);
    EXPECT_TRUE(scene->layers[1]->frames.empty());
    EXPECT_EQ(scene->layers[1]->frameCount, 0);
    EXPECT_EQ(scene->totalFrames, 10);
}

// An element marked kDisplayNotBuilt gets no item at all, so shapeElements lists indices 0 and 2;
// an element marked kDisplayHidden gets an item whose Render draws nothing.
TEST_F(TreeSceneTest, DisplayTwoGetsNoItemAndDisplayOneIsNotDrawn) {
    ElementHolder* hidden = MakeRect(0, 0, 10, 10);
    hidden->element->display = kDisplayHidden;
    ElementHolder* skipped = MakeRect(0, 0, 10, 10);
    skipped->element->display = kDisplayNotBuilt;
    TreeItemScene* scene =
        Build(MakeTimeline({MakeLayer({MakeKeyframe(1, 0, {MakeRect(0, 0, 10, 10), skipped, hidden})})}));
    TreeItemFrame* frame = scene->layers[0]->frames[0];
    ASSERT_EQ(frame->shapes.size(), 2u);
    EXPECT_EQ(frame->shapeElements, (EngineVector<uint32_t>{0, 2}));
    Step(scene, 0, kEventEnter);
    const Rect view{-100, -100, 200, 200};
    for (TreeItemShape* shape : frame->shapes) shape->Render(0, nullptr, view);
    EXPECT_EQ(static_cast<RecordingShapeRenderer*>(frame->shapes[0]->renderer)->draws.size(), 1u);
    EXPECT_EQ(static_cast<RecordingShapeRenderer*>(frame->shapes[1]->renderer)->draws.size(), 0u);
}

// totalFrames is 30, the longest built layer (5 + 25); the 7-frame layer is not built and does not
// count.
TEST_F(TreeSceneTest, FrameSelectionWrapsByTotalFrames) {
    LayerData* second = MakeLayer({MakeKeyframe(5, 0, 1), MakeKeyframe(25, 0, 1)});
    LayerData* none = MakeLayer({MakeKeyframe(7, 0, 1)});
    none->record.flags = kLayerNotBuilt;
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({MakeKeyframe(10, 0, 1)}), second, none}));
    ASSERT_EQ(scene->totalFrames, 30);
    struct Case {
        int32_t frame;
        int32_t firstStart;  // start of the first layer's active frame, -1 for none
        int32_t secondStart;
    };
    // Frames wrap by 30: 35 selects frame 5, where the first layer's span 0..10 and the second
    // layer's span 5..30 are active; 60 wraps to 0; 12 is past the first layer's 10 frames, so
    // only the second layer has a span; -3 selects nothing in either layer.
    const Case cases[] = {{0, 0, 0}, {35, 0, 5}, {12, -1, 5}, {29, -1, 5}, {60, 0, 0}, {3, 0, 0}, {-3, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        Step(scene, c.frame);
        TreeItemFrame* a = scene->layers[0]->active;
        TreeItemFrame* b = scene->layers[1]->active;
        EXPECT_EQ(a ? a->start : -1, c.firstStart);
        EXPECT_EQ(b ? b->start : -1, c.secondStart);
        EXPECT_EQ(scene->layers[2]->active, nullptr);
    }
    // A frame's items are displayed only while it is active.
    Step(scene, 12);
    // At frame 12 only the second layer's span is active, so one shape is displayed.
    EXPECT_EQ(root->displayList.size(), 1u);
}

// Worked calls with a total of 8 and spans 0..4 and 4..8: frame 1 selects the first span; frame 3
// falls in that same span and returns nothing; 13 wraps to 5 and selects the second span.
TEST_F(TreeSceneTest, SelectLayerFrameReportsOnlyChanges) {
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({MakeKeyframe(4, 0, 1), MakeKeyframe(4, 0, 1)})}));
    TreeItemLayer* layer = scene->layers[0];
    EXPECT_EQ(SelectLayerFrame(layer, 1, 8, 0), layer->frames[0]);
    EXPECT_EQ(SelectLayerFrame(layer, 3, 8, 0), nullptr);
    EXPECT_EQ(SelectLayerFrame(layer, 13, 8, 0), layer->frames[1]);
    EXPECT_EQ(SelectLayerFrame(layer, 9, 0, 0), nullptr);  // total 0: the number itself, past the frames
    // Calling SelectLayerFrame directly does not set the layer's active span.
    EXPECT_EQ(layer->active, nullptr);
}

// Each span's sound symbol records its play and stop ids, and each span's script appends a letter
// to the global log, so their order can be read back.
TEST_F(TreeSceneTest, SpanChangeLeavesEntersLoadsRunsScriptAndPlaysSoundOnOneTick) {
    TestSoundSymbol first(&context), second(&context);
    FrameData* a = MakeKeyframe(2, 0, 1);
    a->script = "log = (log or '') .. 'a'";
    a->record.sound.sound = &first;
    FrameData* b = MakeKeyframe(2, 0, 1);
    b->script = "log = (log or '') .. 'b'";
    b->record.sound.sound = &second;
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({a, b})}));
    TreeItemFrame* spanA = scene->layers[0]->frames[0];
    TreeItemFrame* spanB = scene->layers[0]->frames[1];

    // Enter only makes the first span active; its script and sound wait for Load.
    Step(scene, 0, kEventEnter);
    EXPECT_EQ(Global("log"), "nil");  // Enter runs no script and starts no sound
    EXPECT_TRUE(first.played.empty());
    Step(scene, 0, kEventLoad);
    EXPECT_EQ(Global("log"), "a");
    ASSERT_EQ(first.played.size(), 1u);
    // The span keeps the id of the sound it started, so it can stop it later.
    EXPECT_EQ(spanA->soundId, 1u);

    Step(scene, 1);  // same span: nothing new
    EXPECT_EQ(Global("log"), "a");
    EXPECT_EQ(first.played.size(), 1u);
    EXPECT_TRUE(first.stopped.empty());

    // One advance into span B leaves A (stopping sound 1 and clearing its id), enters B, runs B's
    // script and starts B's sound.
    Step(scene, 2);
    EXPECT_EQ(Global("log"), "ab");
    EXPECT_EQ(first.stopped, std::vector<int32_t>{1});
    EXPECT_EQ(spanA->soundId, 0u);
    EXPECT_EQ(second.played.size(), 1u);
    EXPECT_EQ(scene->layers[0]->active, spanB);
    // justEntered is back to 0 by the end of the tick that entered the span.
    EXPECT_EQ(spanB->justEntered, 0);
    ASSERT_EQ(root->displayList.size(), 1u);
    EXPECT_EQ(root->displayList[0], spanB->shapes[0]);
    // The tree is torn down here, while the local sound symbols the spans point at still exist.
    DropTree();
}

TEST_F(TreeSceneTest, FrameScriptChunkNames) {
    FrameData* rootFrame = MakeKeyframe(1, 0, 0);
    // debug.getinfo reports the chunk name the frame script was loaded under, and each run appends
    // it.
    rootFrame->script = "names = (names or '') .. debug.getinfo(1, 'S').source .. ';'";
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({rootFrame})}));
    Step(scene, 0, kEventEnter);
    Step(scene, 0, kEventLoad);

    TestMovieClipSymbol hero;
    std::strcpy(hero.record.name, "Hero");
    FrameData* heroFrame = MakeKeyframe(1, 0, 0);
    heroFrame->script = "names = (names or '') .. debug.getinfo(1, 'S').source .. ';'";
    hero.timeline.layers.push_back(MakeLayer({heroFrame}));
    std::unique_ptr<ElementHolder> placed(MakeSymbolHolder(&hero));
    // The clip is built and driven by hand: constructed under the root, given its symbol's
    // timeline, then entered and loaded directly.
    auto* clip = new TreeItemMovieClip(root, root, placed.get());
    Timeline* body = &hero.timeline;
    clip->BuildScenes(&body, 1);
    clip->scenes[0]->Event(kEventEnter, 0, 0);
    clip->scenes[0]->Event(kEventLoad, 0, 0);
    // Chunk names follow run order: "root" for the root timeline's script, then the clip symbol's
    // record name.
    EXPECT_EQ(Global("names"), "root;Hero;");
    clip->scenes[0]->Event(kEventLeave, 0, 0);
    // Left before it is deleted, the same way the scene tests leave their spans.
    delete clip;
}

TEST_F(TreeSceneTest, FailingFrameScriptIsReportedAndTheTreeGoesOn) {
    FrameData* bad = MakeKeyframe(1, 0, 1);
    bad->script = "error('boom')";
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({bad}), MakeLayer({MakeKeyframe(1, 0, 1)})}));
    Step(scene, 0, kEventEnter);
    Step(scene, 0, kEventLoad);
    // The error in the first layer's script does not stop the second layer: both layers' shapes
    // are displayed.
    EXPECT_EQ(root->displayList.size(), 2u);
    bool reported = false;
    // The script error reaches the test context's log with the message raised by the script.
    for (const std::string& line : context.logLines) reported |= line.find("boom") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST_F(TreeSceneTest, SoundMaskFollowsTheOwnerChain) {
    struct Case {
        const char* name;
        uint32_t rootMask, midMask, leafMask;
        bool leafHidden, midHidden;
        uint32_t expected;
    };
    // Masks are ANDed along the chain: 0x0FF0 & 0xF0F0 & ~0 gives 0x00F0. A hidden leaf yields 0,
    // but a hidden mid does not, so only the leaf's own display is checked.
    const Case cases[] = {
        {"all enabled", ~0u, ~0u, ~0u, false, false, ~0u},
        {"hidden owner", ~0u, ~0u, ~0u, true, false, 0},
        {"muted middle", ~0u, 0, ~0u, false, false, 0},
        {"masks combine", 0x0FF0, 0xF0F0, ~0u, false, false, 0x00F0},
        {"hidden ancestor is not asked", ~0u, ~0u, 0xFF, false, true, 0xFF},
    };
    std::unique_ptr<ElementHolder> holder(MakeSymbolHolder(nullptr));
    // mid and leaf are both placed by the same symbol-less holder, yet each gets its own working
    // element, since their display values are set apart below.
    auto* mid = new TreeItemMovieClip(root, root, holder.get());
    auto* leaf = new TreeItemMovieClip(mid, mid, holder.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        root->soundEnableMask = c.rootMask;
        mid->soundEnableMask = c.midMask;
        leaf->soundEnableMask = c.leafMask;
        leaf->working.element->display = c.leafHidden ? kDisplayHidden : kDisplayShown;
        mid->working.element->display = c.midHidden ? kDisplayHidden : kDisplayShown;
        EXPECT_EQ(SoundMask(leaf), c.expected);
    }
    // With no item there is nothing to mask, so every bit is set.
    EXPECT_EQ(SoundMask(nullptr), ~0u);
    delete leaf;
    delete mid;
}

TEST_F(TreeSceneTest, FrameSoundUnderHiddenClipPlaysWithMaskZero) {
    TestSoundSymbol sound(&context);
    FrameData* keyframe = MakeKeyframe(1, 0, 0);
    keyframe->record.sound.sound = &sound;
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({keyframe})}));
    // Hiding the root makes the mask of its frame sounds 0.
    root->working.element->display = kDisplayHidden;
    Step(scene, 0, kEventEnter);
    Step(scene, 0, kEventLoad);
    // The frame sound is still played once, with mask 0, not skipped.
    EXPECT_EQ(sound.playMasks, std::vector<uint32_t>{0});
    DropTree();
}

TEST_F(TreeSceneTest, SoundItemsLoopOrRestart) {
    TestSoundSymbol sound(&context);
    // Runs once looping and once not, clearing the symbol's records so each pass counts only its
    // own calls.
    for (uint32_t loop : {1u, 0u}) {
        SCOPED_TRACE(loop);
        sound.played.clear();
        sound.stopped.clear();
        SoundParams params{};
        params.length = 32;
        params.loop = loop;
        params.sound = &sound;
        TreeItemSound item(root, root, "music", params);
        item.Play();
        const uint32_t first = item.soundId;
        EXPECT_NE(first, 0u);
        item.Play();
        // A looping item already playing keeps its sound and id on a second Play; a non-looping
        // one stops its first id and starts again with a new one.
        if (loop) {
            EXPECT_EQ(item.soundId, first);
            EXPECT_EQ(sound.played.size(), 1u);
            EXPECT_TRUE(sound.stopped.empty());
        } else {
            EXPECT_NE(item.soundId, first);
            EXPECT_EQ(sound.played.size(), 2u);
            EXPECT_EQ(sound.stopped, std::vector<int32_t>{static_cast<int32_t>(first)});
        }
        // A clone carries the name and params but is not playing, so its id is 0.
        std::unique_ptr<TreeItemSound> clone(item.Clone());
        EXPECT_EQ(clone->soundId, 0u);
        EXPECT_STREQ(clone->GetName(), "music");
        // Unary plus turns the field into a plain integer value before the comparison.
        EXPECT_EQ(+clone->params.loop, loop);
    }
    // With no name and default params the item has no sound, so Play gets no id.
    TreeItemSound silent(root, root, nullptr, SoundParams{});
    silent.Play();
    EXPECT_EQ(silent.soundId, 0u);
}

float WorkingX(const TreeItemShape* shape) { return shape->working.element->x; }

TEST_F(TreeSceneTest, SpanTweenMovesThroughKeyframesAndHoldsOnTheLast) {
    TreeItemScene* scene = EnterSpanTween();
    TreeItemFrame* frame = scene->layers[0]->frames[0];
    ASSERT_EQ(frame->tweenKeyframes.size(), 2u);
    TreeItemShape* shape = frame->shapes[0];
    const struct {
        double time;
        float x;
    } steps[] = {{0, 0}, {1, 5}, {2, 10}, {3, 20}, {4, 30}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.time);
        frame->Event(kEventAdvance, 0, s.time);
        EXPECT_FLOAT_EQ(WorkingX(shape), s.x);
        EXPECT_FLOAT_EQ(shape->localState.matrix[6], s.x);
        // Each advance leaves the transform refreshed, with no pending update, and the translation
        // in matrix[6] matching x.
        EXPECT_EQ(shape->transformDirty, 0);
    }
    // Held: the last keyframe is applied again, the transform is not refreshed after the first held step.
    frame->tweenKeyframes[1]->elements[0]->element->x = 50;
    frame->Event(kEventAdvance, 0, 5);
    EXPECT_FLOAT_EQ(WorkingX(shape), 50);
    EXPECT_FLOAT_EQ(shape->localState.matrix[6], 30);
}

// A move of the position alone (UpdatePosition) leaves the values the local state took from the element (colour,
// blend type, blend colour, scale type, R offset) as the last update made them. Wherever the element's values
// changed before, the state after such a move is what a whole computation makes of the element, bit for bit.
TEST_F(TreeSceneTest, PositionMovesLeaveTheStateWhole) {
    // The seed shifts every field, so each route writes values of its own and none matches what an
    // earlier one left.
    auto setValues = [](Element& e, uint32_t seed) {
        e.color = 0x80402010u + seed;
        e.blendType = 1 + seed;
        e.blendColor = 0x10203040u + seed;
        e.scaleType = 2 + seed;
        e.offsetR = 0.5f + float(seed);
    };
    const struct {
        const char* route;
        void (*change)(TreeItemFrame* frame, TreeItemShape* shape, void (*values)(Element&, uint32_t));
    } routes[] = {
        {"no change before", [](TreeItemFrame*, TreeItemShape*, void (*)(Element&, uint32_t)) {}},
        {"values set and updated, as the setters do",
         [](TreeItemFrame*, TreeItemShape* shape, void (*values)(Element&, uint32_t)) {
             values(*shape->working.element, 1);
             shape->transformDirty = 1;
             shape->UpdateTransform();
         }},
        {"values set, the update left pending",
         [](TreeItemFrame*, TreeItemShape* shape, void (*values)(Element&, uint32_t)) {
             values(*shape->working.element, 2);
             shape->transformDirty = 1;
         }},
        {"a held tween writes the last keyframe's values",
         [](TreeItemFrame* frame, TreeItemShape*, void (*values)(Element&, uint32_t)) {
             values(*frame->tweenKeyframes[1]->elements[0]->element, 3);
             frame->Event(kEventAdvance, 0, 5);
         }},
        {"left and entered again over a changed original",
         [](TreeItemFrame*, TreeItemShape* shape, void (*values)(Element&, uint32_t)) {
             values(*shape->original.element, 4);
             shape->Event(kEventLeave, 0, 0);
             shape->Event(kEventEnter, 0, 0);
         }},
        {"turned, then turned back, as the setters do",
         [](TreeItemFrame*, TreeItemShape* shape, void (*values)(Element&, uint32_t)) {
             values(*shape->working.element, 6);
             for (float degrees : {30.0f, 0.0f}) {
                 shape->working.element->rotation = degrees;
                 shape->transformDirty = 1;
                 shape->UpdateTransform();
             }
         }},
        {"turned to -0, untransformed but not by its bits",
         [](TreeItemFrame*, TreeItemShape* shape, void (*values)(Element&, uint32_t)) {
             values(*shape->working.element, 7);
             // -0.0f compares equal to 0.0f but differs in its bits, and the memcmp below compares
             // bits.
             shape->working.element->rotation = -0.0f;
             shape->transformDirty = 1;
             shape->UpdateTransform();
         }},
        {"values set under a kept state forgotten",
         [](TreeItemFrame*, TreeItemShape* shape, void (*values)(Element&, uint32_t)) {
             values(*shape->working.element, 5);
             shape->ForgetKeptTransform();
         }},
    };
    for (const auto& r : routes) {
        SCOPED_TRACE(r.route);
        // Each route gets a fresh scene under the root, so no route sees the state an earlier one
        // left.
        TreeItemScene* scene = EnterSpanTween();
        TreeItemFrame* frame = scene->layers[0]->frames[0];
        ASSERT_EQ(frame->tweenKeyframes.size(), 2u);
        TreeItemShape* shape = frame->shapes[0];
        // Running the tween to its held end leaves the transform clean before the route changes
        // anything.
        for (double time : {0.0, 1.0, 2.0, 3.0, 4.0}) frame->Event(kEventAdvance, 0, time);
        ASSERT_EQ(shape->transformDirty, 0);
        r.change(frame, shape, setValues);
        for (float x : {7.0f, -3.5f}) {
            shape->working.element->x = x;
            shape->UpdatePosition();
            EXPECT_EQ(shape->transformDirty, 0);
            RenderState whole;
            // The whole computation starts from the element alone; the id is not part of it and is
            // copied over before the byte comparison.
            ComputeElementMatrix(*shape->working.element, whole);
            whole.id = shape->localState.id;
            EXPECT_EQ(std::memcmp(&whole, &shape->localState, sizeof(RenderState)), 0) << "x " << x;
            EXPECT_EQ(shape->localState.colour, shape->working.element->color);
            EXPECT_EQ(shape->localState.offsetR, shape->working.element->offsetR);
        }
        // The scene is left before the next route builds another.
        Step(scene, 0, kEventLeave);
    }
}

TEST_F(TreeSceneTest, TweenPairsShapesWithTheirOwnElements) {
    // The first element builds no item (its symbol is missing); the rectangle still tweens with rectangles, and a
    // shape whose element the end keyframe lacks is left alone.
    TreeItemScene* scene = Build(MakeTimeline(
        {MakeLayer({MakeKeyframe(2, 1, {MakeSymbolHolder(nullptr), MakeRect(0, 0, 10, 10), MakeRect(7, 0, 10, 10)}),
                    MakeKeyframe(2, 0, {MakeSymbolHolder(nullptr), MakeRect(10, 0, 10, 10)})})}));
    TreeItemFrame* frame = scene->layers[0]->frames[0];
    ASSERT_EQ(frame->shapes.size(), 2u);
    Step(scene, 0, kEventEnter);
    frame->Event(kEventAdvance, 0, 1);
    // The first rectangle (element 1) tweens from 0 toward element 1 of the end keyframe at x 10,
    // giving 5 at time 1 of 2; the second (element 2) has no partner there and stays at 7.
    EXPECT_FLOAT_EQ(WorkingX(frame->shapes[0]), 5);
    EXPECT_FLOAT_EQ(WorkingX(frame->shapes[1]), 7);
}

TEST_F(TreeSceneTest, SymbolElementsBuildByTheirSymbolsType) {
    TestImageSymbol image(&context);
    TestSoundSymbol sound(&context);
    TestMovieClipSymbol clip;
    clip.timeline.layers.push_back(MakeLayer({MakeKeyframe(3, 0, {MakeSymbolHolder(&clip), MakeRect(0, 0, 1, 1)})}));
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({MakeKeyframe(
        1, 0,
        {MakeSymbolHolder(nullptr), MakeSymbolHolder(&sound), MakeSymbolHolder(&image), MakeSymbolHolder(&clip)})})}));
    TreeItemFrame* frame = scene->layers[0]->frames[0];
    ASSERT_EQ(frame->shapes.size(), 2u);
    EXPECT_EQ(frame->shapeElements, (EngineVector<uint32_t>{2, 3}));
    EXPECT_EQ(dynamic_cast<TreeItemMovieClip*>(frame->shapes[0]), nullptr);
    // An image symbol builds a symbol shape, not a clip.
    EXPECT_NE(dynamic_cast<TreeItemShapeSymbol*>(frame->shapes[0]), nullptr);
    auto* built = dynamic_cast<TreeItemMovieClip*>(frame->shapes[1]);
    ASSERT_NE(built, nullptr);
    // The clip placing itself builds its rectangle but no second copy of itself.
    ASSERT_EQ(built->scenes.size(), 1u);
    TreeItemFrame* inner = built->scenes[0]->layers[0]->frames[0];
    ASSERT_EQ(inner->shapes.size(), 1u);
    // Inside the clip, element 0 (the clip placing itself) is skipped and only the rectangle at
    // index 1 is built.
    EXPECT_EQ(inner->shapeElements, (EngineVector<uint32_t>{1}));
    EXPECT_EQ(inner->owner, built);
    // The inner scene is owned by the built clip and runs the clip timeline's 3 frames.
    EXPECT_EQ(built->scenes[0]->totalFrames, 3);
    DropTree();
}

// The clip test of script methods and removals, against dynamic_cast on every kind of item: movies (the root
// among them), plain clips, a class derived from the clip, symbols, plain shapes, scenes, layers and frames.
TEST_F(TreeSceneTest, AsMovieClipAnswersAsTheDynamicCast) {
    // Inherits the clip's constructors, so it is built just like a plain clip.
    struct DerivedClip : TreeItemMovieClip {
        using TreeItemMovieClip::TreeItemMovieClip;
    };
    TestImageSymbol image(&context);
    TestMovieClipSymbol clip;
    clip.timeline.layers.push_back(MakeLayer({MakeKeyframe(1, 0, {MakeRect(0, 0, 1, 1)})}));
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer(
        {MakeKeyframe(1, 0, {MakeSymbolHolder(&image), MakeSymbolHolder(&clip), MakeRect(0, 0, 1, 1)})})}));
    TreeItemFrame* frame = scene->layers[0]->frames[0];
    ASSERT_EQ(frame->shapes.size(), 3u);
    std::unique_ptr<ElementHolder> holder(MakeSymbolHolder(nullptr));
    auto* movie = new TreeItemMovie(root, root, holder.get());
    auto* derived = new DerivedClip(root, root, holder.get());
    // The movie and the derived clip become children of the root alongside the scene's items.
    root->children.push_back(movie);
    root->children.push_back(derived);
    std::vector<TreeItem*> items = {root, movie, derived, scene, scene->layers[0], frame};
    items.insert(items.end(), frame->shapes.begin(), frame->shapes.end());
    for (TreeItem* item : items) {
        // The type name in the failure message shows which kind of item disagreed.
        EXPECT_EQ(AsMovieClip(item), dynamic_cast<TreeItemMovieClip*>(item)) << typeid(*item).name();
    }
    // A null item gives a null clip.
    EXPECT_EQ(AsMovieClip(nullptr), nullptr);
    DropTree();
}

TEST_F(TreeSceneTest, SymbolShapesRenderWithPassAndSpanLength) {
    TestImageSymbol image(&context);
    TreeItemScene* scene = Build(MakeTimeline({MakeLayer({MakeKeyframe(20, 0, {MakeSymbolHolder(&image)})})}));
    Step(scene, 0, kEventEnter);
    TreeItemShape* shape = scene->layers[0]->frames[0]->shapes[0];
    // Pass 7 and the view are handed straight to the renderer.
    shape->Render(7, nullptr, Rect{-1, -1, 2, 2});
    auto* renderer = static_cast<RecordingShapeRenderer*>(shape->renderer);
    ASSERT_EQ(renderer->draws.size(), 1u);
    EXPECT_EQ(renderer->draws[0].pass, 7);
    // The recorded span is the 20-frame length of the span holding the shape.
    EXPECT_EQ(renderer->draws[0].span, 20);
    DropTree();
}

}  // namespace
}  // namespace kelo
