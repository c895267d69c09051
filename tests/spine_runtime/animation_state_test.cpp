/*
 * Checks the spine runtime's animation state on a skeleton built in memory: one bone driven by
 * three held translations and by a rotating walk that carries three events. SetUp writes the
 * skeleton text, loads it, and creates the skeleton, the state data and the state. The state's
 * listener finds the fixture through rendererObject, logs each notification as a line such as
 * "EVENT walk:mid", and then runs an optional hook, so a test can change the state while events
 * are being delivered. Step updates and then applies, so X reads the pose after each step, and
 * TakeLog hands over what was logged and clears it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::SkeletonWriter;

constexpr float kStateTol = 1e-4f;
// Indexed by the spEventType value, so the order has to follow that enum.
const char* const kTypeNames[] = {"START", "INTERRUPT", "END", "COMPLETE", "DISPOSE", "EVENT"};

// A state over one skeleton whose listener records "TYPE anim[:event]" and may run a hook.
class SpineAnimationState : public ::testing::Test {
protected:
    void SetUp() override {
        SkeletonWriter w;
        w.bone("root").bone("b", "root");
        w.event("e");
        // A: x held at 0 for 1 s; B: x held at 10 for 1 s.
        w.boneKey("A", "b", "translatex", {{"value", 0.0}})
            .boneKey("A", "b", "translatex", {{"time", 1.0}, {"value", 0.0}});
        w.boneKey("C", "b", "translatex", {{"value", 20.0}})
            .boneKey("C", "b", "translatex", {{"time", 1.0}, {"value", 20.0}});
        w.boneKey("B", "b", "translatex", {{"value", 10.0}})
            .boneKey("B", "b", "translatex", {{"time", 1.0}, {"value", 10.0}});
        // walk: rotation keyed for 1 s, events at 0, 0.5 and 0.9.
        w.boneKey("walk", "b", "rotate", {{"value", 0.0}})
            .boneKey("walk", "b", "rotate", {{"time", 1.0}, {"value", 90.0}});
        w.eventKey("walk", "e", {{"time", 0.0}, {"string", std::string("start")}});
        w.eventKey("walk", "e", {{"time", 0.5}, {"string", std::string("mid")}});
        w.eventKey("walk", "e", {{"time", 0.9}, {"string", std::string("late")}});
        spine_test::Load(l_, dir_, w.text(), spine_test::AtlasWith({}));
        ASSERT_NE(l_.data, nullptr) << l_.error;
        sk_ = spSkeleton_create(l_.data);
        stateData_ = spAnimationStateData_create(l_.data);
        state_ = spAnimationState_create(stateData_);
        // The listener is a capture-less lambda converted to a C function pointer, so the fixture
        // has to be reached through rendererObject.
        state_->rendererObject = this;
        state_->listener = [](spAnimationState* s, spEventType type, spTrackEntry* entry, spEvent* event) {
            auto* self = static_cast<SpineAnimationState*>(s->rendererObject);
            std::string line = std::string(kTypeNames[type]) + " " + entry->animation->name;
            // Only EVENT notifications bring an event; the others pass null.
            if (event) line += std::string(":") + event->stringValue;
            self->log_.push_back(line);
            // The hook runs after the line is logged, so any notifications it causes appear after
            // that line.
            if (self->hook_) self->hook_(type, entry);
        };
    }
    void TearDown() override {
        spAnimationState_dispose(state_);
        spAnimationStateData_dispose(stateData_);
        spSkeleton_dispose(sk_);
    }
    void Step(float dt) {
        spAnimationState_update(state_, dt);
        spAnimationState_apply(state_, sk_);
    }
    spAnimation* Anim(const char* name) { return spSkeletonData_findAnimation(l_.data, name); }
    float X() { return spSkeleton_findBone(sk_, "b")->x; }
    std::vector<std::string> TakeLog() {
        std::vector<std::string> out;
        out.swap(log_);
        return out;
    }

    kelo_test::TempDir dir_;
    spine_test::Loaded l_;
    spSkeleton* sk_ = nullptr;
    spAnimationStateData* stateData_ = nullptr;
    spAnimationState* state_ = nullptr;
    std::vector<std::string> log_;
    std::function<void(spEventType, spTrackEntry*)> hook_;
};

using Log = std::vector<std::string>;

TEST_F(SpineAnimationState, MixFromAToBOverAFifthOfASecondIsHalfwayAtATenth) {
    // The mix is set for A to B only. B to A still gets the default of 0.
    spAnimationStateData_setMixByName(stateData_, "A", "B", 0.2f);
    EXPECT_FLOAT_EQ(spAnimationStateData_getMix(stateData_, Anim("A"), Anim("B")), 0.2f);
    EXPECT_FLOAT_EQ(spAnimationStateData_getMix(stateData_, Anim("B"), Anim("A")), 0);  // the default
    spAnimationState_setAnimation(state_, 0, Anim("A"), 1);
    // Step(0) lets A play once. Without it, setting B would replace A with no mix, as a later test
    // shows.
    Step(0);
    EXPECT_NEAR(X(), 0, kStateTol);
    spTrackEntry* b = spAnimationState_setAnimation(state_, 0, Anim("B"), 1);
    EXPECT_FLOAT_EQ(b->mixDuration, 0.2f);
    ASSERT_NE(b->mixingFrom, nullptr);
    EXPECT_EQ(b->mixingFrom->animation, Anim("A"));
    Step(0.1f);
    // 0.1 of a 0.2 s mix: 0 + (10 - 0) x 0.5 = 5, and 7.5 at 0.15.
    EXPECT_NEAR(X(), 5, kStateTol);
    Step(0.05f);
    EXPECT_NEAR(X(), 7.5f, kStateTol);
    Step(0.05f);
    EXPECT_NEAR(X(), 10, kStateTol);
    // At 0.2 the pose is already B's, but A is only removed on the update after that.
    Step(0.01f);  // the mix is over: A leaves
    EXPECT_EQ(b->mixingFrom, nullptr);
    EXPECT_EQ(TakeLog(), (Log{"START A", "INTERRUPT A", "START B", "END A", "DISPOSE A"}));
}

TEST_F(SpineAnimationState, MixIntoAnEntryThatIsStillMixingCountsItsPartialMix) {
    stateData_->defaultMix = 0.2f;
    spAnimationState_setAnimation(state_, 0, Anim("A"), 1);
    Step(0);
    spAnimationState_setAnimation(state_, 0, Anim("B"), 1);
    // 0.05 / 0.2 of the way from 0 to 10.
    Step(0.05f);
    EXPECT_NEAR(X(), 2.5f, kStateTol);  // a quarter of the way from A (0) to B (10)
    spAnimationState_setAnimation(state_, 0, Anim("C"), 1);
    Step(0.05f);
    // B is half in over A (5), and C a quarter in over that: 5 + (20 - 5) / 4.
    EXPECT_NEAR(X(), 8.75f, kStateTol);
    // Another 0.25 s completes C's 0.2 s mix and empties the chain of entries being mixed from.
    for (int i = 0; i < 5; ++i) Step(0.05f);
    EXPECT_NEAR(X(), 20, kStateTol);
    EXPECT_EQ(spAnimationState_getCurrent(state_, 0)->mixingFrom, nullptr);
    Log log = TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "DISPOSE A"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "DISPOSE B"), 1);
    // Clearing the track ends and disposes the one entry left.
    spAnimationState_clearTrack(state_, 0);
    EXPECT_EQ(TakeLog(), (Log{"END C", "DISPOSE C"}));
}

TEST_F(SpineAnimationState, DisposalReadsNoSharedData) {
    // The engine releases the skeleton data before the skeleton and the states made from it.
    spAnimationState_setAnimation(state_, 0, Anim("A"), 1);
    spAnimationState_addAnimation(state_, 0, Anim("B"), 1, 0);
    Step(0.1f);
    spAnimationState_setAnimation(state_, 0, Anim("walk"), 1);
    // Nothing is asserted: the entries for A, B and walk are disposed after the skeleton data they
    // came from.
    spSkeletonData_dispose(l_.data);
    // Each pointer is nulled once it is released, so the fixture's clean-up does not release it
    // again.
    l_.data = nullptr;
    spSkeleton_dispose(sk_);
    sk_ = nullptr;
    spAnimationStateData_dispose(stateData_);
    stateData_ = nullptr;
    spAnimationState_dispose(state_);
    state_ = nullptr;
}

TEST_F(SpineAnimationState, DefaultMixAndTrackFadingToTheSetupPose) {
    stateData_->defaultMix = 0.4f;
    spAnimationState_setAnimation(state_, 0, Anim("B"), 0);
    Step(0);
    EXPECT_NEAR(X(), 10, kStateTol);
    // walk does not key x, so B's x fades to the setup pose (0) over the mix.
    spAnimationState_setAnimation(state_, 0, Anim("walk"), 0);
    Step(0.1f);
    // A quarter of the 0.4 s mix: 10 x (1 - 0.25) = 7.5.
    EXPECT_NEAR(X(), 7.5f, kStateTol);
    Step(0.3f);
    EXPECT_NEAR(X(), 0, kStateTol);
}

TEST_F(SpineAnimationState, EventsFireOnceEachAndCompleteComesAfterTheLoopPointsEvents) {
    spAnimationState_setAnimation(state_, 0, Anim("walk"), 1);
    // A zero step still fires the event keyed at time 0.
    Step(0);
    Step(0.5f);
    Step(0.45f);
    EXPECT_EQ(TakeLog(), (Log{"START walk", "EVENT walk:start", "EVENT walk:mid", "EVENT walk:late"}));
    Step(0.1f);  // 1.05: past the loop point
    // Completion is reported before the events of the new loop.
    EXPECT_EQ(TakeLog(), (Log{"COMPLETE walk", "EVENT walk:start"}));
    Step(0.8f);  // 1.85
    EXPECT_EQ(TakeLog(), (Log{"EVENT walk:mid"}));
    Step(0.2f);  // 2.05: the late event belongs to the loop that ends
    EXPECT_EQ(TakeLog(), (Log{"EVENT walk:late", "COMPLETE walk", "EVENT walk:start"}));
    // A zero step after that fires nothing again, because no event is repeated.
    Step(0);
    EXPECT_EQ(TakeLog(), Log{});
    spTrackEntry* e = spAnimationState_getCurrent(state_, 0);
    EXPECT_NEAR(e->trackTime, 2.05f, kStateTol);
    // 2.05 s of track time in a looping 1 s animation is 0.05 s into it.
    EXPECT_NEAR(spTrackEntry_getAnimationTime(e), 0.05f, kStateTol);
}

TEST_F(SpineAnimationState, OnceThroughCompletesOnceAndHoldsTheLastPose) {
    spAnimationState_setAnimation(state_, 0, Anim("walk"), 0);
    Step(0);
    Step(0.7f);
    Step(0.7f);
    Step(0.7f);
    // Three steps take the track to 2.1 s, but an animation that does not loop completes once.
    EXPECT_EQ(TakeLog(), (Log{"START walk", "EVENT walk:start", "EVENT walk:mid", "EVENT walk:late", "COMPLETE walk"}));
    spTrackEntry* e = spAnimationState_getCurrent(state_, 0);
    // The animation time is held at the end, so the bone keeps walk's last key of 90.
    EXPECT_FLOAT_EQ(spTrackEntry_getAnimationTime(e), 1);
    EXPECT_NEAR(spSkeleton_findBone(sk_, "b")->rotation, 90, kStateTol);
}

TEST_F(SpineAnimationState, NextAnimationLastSkipsEarlierKeys) {
    spTrackEntry* e = spAnimationState_setAnimation(state_, 0, Anim("walk"), 0);
    e->trackTime = 0.6f;
    // Marks everything up to 0.6 as already passed, so start (0) and mid (0.5) are skipped. 0.6 +
    // 0.35 = 0.95 passes only late (0.9).
    e->nextAnimationLast = e->nextTrackLast = 0.6f;
    Step(0.35f);
    EXPECT_EQ(TakeLog(), (Log{"START walk", "EVENT walk:late"}));
}

TEST_F(SpineAnimationState, AListenerMaySetOrClearAnimationsWhileEventsAreDelivered) {
    hook_ = [this](spEventType type, spTrackEntry* entry) {
        if (type == SP_ANIMATION_COMPLETE && std::string(entry->animation->name) == "walk")
            spAnimationState_setAnimation(state_, 0, Anim("A"), 0);
        if (type == SP_ANIMATION_START && std::string(entry->animation->name) == "A")
            spAnimationState_setAnimation(state_, 1, Anim("B"), 0);
    };
    spAnimationState_setAnimation(state_, 0, Anim("walk"), 0);
    Step(0);
    Step(1.0f);
    // COMPLETE walk sets A, which interrupts walk. A's START then sets B on track 1. walk is not
    // ended here, because it stays as the entry A mixes from.
    EXPECT_EQ(TakeLog(), (Log{"START walk", "EVENT walk:start", "EVENT walk:mid", "EVENT walk:late", "COMPLETE walk",
                              "INTERRUPT walk", "START A", "START B"}));
    hook_ = [this](spEventType type, spTrackEntry*) {
        // Clears every track at the first event delivered.
        if (type == SP_ANIMATION_EVENT) spAnimationState_clearTracks(state_);
    };
    spAnimationState_setAnimation(state_, 2, Anim("walk"), 1);
    // The new walk on track 2 fires its time-0 event on this step, and the hook clears everything
    // from inside that delivery.
    Step(0.01f);
    Log log = TakeLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "START walk");
    EXPECT_EQ(log[1], "EVENT walk:start");
    // Every entry ends and goes: A mixing out behind nothing, B and walk.
    EXPECT_EQ(std::count(log.begin(), log.end(), "END A"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "DISPOSE A"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "END B"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "DISPOSE walk"), 2);  // the mixed-out walk and the new one
    // After the clear, every track slot is empty.
    for (int i = 0; i < state_->tracksCount; ++i) EXPECT_EQ(state_->tracks[i], nullptr);
    hook_ = nullptr;
    Step(0.1f);
    EXPECT_EQ(TakeLog(), Log{});
}

TEST_F(SpineAnimationState, ReplacingAnEntryThatNeverPlayedDoesNotMixFromIt) {
    spAnimationState_setAnimation(state_, 0, Anim("A"), 0);
    // No update ran between the two calls, so A never played and B takes its place without mixing.
    spTrackEntry* b = spAnimationState_setAnimation(state_, 0, Anim("B"), 0);
    EXPECT_EQ(b->mixingFrom, nullptr);
    EXPECT_EQ(TakeLog(), (Log{"START A", "INTERRUPT A", "END A", "DISPOSE A", "START B"}));
}

TEST_F(SpineAnimationState, QueuedAnimationStartsWhenThePreviousCompletesLessTheMix) {
    spAnimationState_setAnimation(state_, 0, Anim("A"), 0);
    // The mix is set after A, and it is read when B is queued.
    spAnimationStateData_setMix(stateData_, Anim("A"), Anim("B"), 0.25f);
    spTrackEntry* b = spAnimationState_addAnimation(state_, 0, Anim("B"), 0, 0);
    // A zero delay means: when A ends, less the mix. A's 1 s - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(b->delay, 0.75f);
    spTrackEntry* walk = spAnimationState_addAnimation(state_, 0, Anim("walk"), 0, 0.5f);
    // A positive delay is kept as given.
    EXPECT_FLOAT_EQ(walk->delay, 0.5f);
    Step(0);
    Step(0.5f);
    EXPECT_EQ(spAnimationState_getCurrent(state_, 0)->animation, Anim("A"));
    Step(0.375f);  // A at 0.875 after this update: B starts on the next one
    Step(0.125f);
    spTrackEntry* current = spAnimationState_getCurrent(state_, 0);
    ASSERT_EQ(current, b);
    EXPECT_NEAR(b->trackTime, 0.25f, kStateTol);  // 0.875 - 0.75 + 0.125
    EXPECT_NEAR(X(), 5, kStateTol);               // the mix counts from the update that started B: half of it
    Step(0.125f);
    // Another 0.125 s finishes the 0.25 s mix, leaving B's own x.
    EXPECT_NEAR(X(), 10, kStateTol);
    // Adding to an empty track starts at once, after the delay.
    spTrackEntry* later = spAnimationState_addAnimation(state_, 3, Anim("walk"), 0, 0.2f);
    EXPECT_EQ(spAnimationState_getCurrent(state_, 3), later);
    Step(0.1f);
    // The 0.2 s delay has not yet passed, so track time stays at 0. After 0.25 s it is 0.05.
    EXPECT_NEAR(later->trackTime, 0, kStateTol);
    Step(0.15f);
    EXPECT_NEAR(later->trackTime, 0.05f, kStateTol);
}

TEST_F(SpineAnimationState, TimeScalesAndAnimationTime) {
    // The state's 2 times the entry's 0.5 is 1, so a 0.25 step adds 0.25 of track time.
    state_->timeScale = 2;
    spTrackEntry* e = spAnimationState_setAnimation(state_, 0, Anim("walk"), 1);
    e->timeScale = 0.5f;
    Step(0.25f);
    EXPECT_NEAR(e->trackTime, 0.25f, kStateTol);
    e->trackTime = 2.5f;
    // Looping: 2.5 in a 1 s animation is 0.5.
    EXPECT_NEAR(spTrackEntry_getAnimationTime(e), 0.5f, kStateTol);
    e->loop = 0;
    // Not looping: held at the end, 1.
    EXPECT_NEAR(spTrackEntry_getAnimationTime(e), 1, kStateTol);
    e->animationStart = 0.2f;
    e->trackTime = 0.3f;
    // animationStart 0.2 + 0.3 of track time.
    EXPECT_NEAR(spTrackEntry_getAnimationTime(e), 0.5f, kStateTol);
    // A null animation, an unknown name and a negative track each give no entry.
    EXPECT_EQ(spAnimationState_setAnimation(state_, 0, nullptr, 0), nullptr);
    EXPECT_EQ(spAnimationState_setAnimationByName(state_, 0, "nope", 0), nullptr);
    EXPECT_EQ(spAnimationState_addAnimation(state_, -1, Anim("A"), 0, 0), nullptr);
    spAnimationState_clearTrack(state_, 7);  // no such track: nothing
}

}  // namespace
