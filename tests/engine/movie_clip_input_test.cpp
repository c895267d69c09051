/*
 * Tests how pointer, key and accelerometer events travel through a tree of movie clips. The
 * ClipInput fixture builds on PlayerFixture and installs a Lua function `handlers`. Each handler
 * it installs writes "name:Handler:phase" to the log and returns a result set per test, where true
 * stops the event. AddClip builds run-time children and files their script objects under the
 * global `clips`. Pointer sends one event straight through the root and returns the log. The tests
 * cover topmost-first order, capture before children, bubbling to the root, hit edges, hidden,
 * removed and disabled clips, mouse locks, capture counts and lists changed by handlers during a
 * walk.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "tests/engine/player_fixture.h"

namespace {

using kelo::TreeItemMovieClip;

class ClipInput : public kelo_test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // `handlers(name, results)` puts all seven handlers on the clip's object, or on `game` for
        // 'root'. The logged phase is the fourth argument, or the second for key handlers. A
        // handler returns results[h], else results.all, else false. For example, handlers('a',
        // {onMouseDown = true}) logs "a:MouseDown:false" and returns true, which stops the event
        // at a. A hook in hooks[name] runs after the note and before the return.
        Run("function handlers(name, results) "
            "  local t = name == 'root' and game or clips[name] "
            "  for _, h in ipairs({'onMouseMove', 'onMouseDown', 'onMouseUp', 'onWheel', 'onKeyDown', 'onKeyUp', "
            "                      'onAccelerate'}) do "
            "    t[h] = function(self, a, b, c, d) "
            "      local phase = d if h == 'onKeyDown' or h == 'onKeyUp' then phase = b end "
            "      note(name .. ':' .. h:sub(3) .. ':' .. tostring(phase)) "
            "      if hooks and hooks[name] then hooks[name]() end "
            "      return results[h] or results.all or false end "
            "  end "
            "end "
            "clips = {}");
        // Registered before any handler runs, so hooks can call takeOut, toFront and removeNow.
        RegisterWalkFunctions();
        // The root gets handlers too, so an event that bubbles all the way ends with a "root:"
        // entry.
        Run("handlers('root', {})");
    }

    // A run-time child clip of `owner` entered with its object, a 100 x 100 rectangle at the origin.
    TreeItemMovieClip* AddClip(TreeItemMovieClip* owner, const char* name, int32_t depth) {
        kelo::ElementHolder* holder = kelo::MakeSymbolHolder(nullptr);
        // snprintf cuts a name that is too long to fit the element's name field and always ends it
        // with a terminator.
        std::snprintf(holder->element->name, sizeof holder->element->name, "%s", name);
        auto* clip = new TreeItemMovieClip(owner, owner, holder);
        delete holder;
        clip->depth = depth;
        owner->children.push_back(clip);
        // Stack trace: owner object, then Enter makes the clip's object, then rawget of owner[clip
        // pointer] pushes it. `clips` and a copy follow; setfield pops the copy. Popping 3 leaves
        // the stack as it was.
        PushObject(owner);
        clip->Event(kelo::kEventEnter, 0, 0.0);
        lua_pushlightuserdata(L, clip);
        lua_rawget(L, -2);
        lua_getglobal(L, "clips");
        lua_pushvalue(L, -2);
        lua_setfield(L, -2, name);
        lua_pop(L, 3);
        // Set after Enter; this 100 x 100 rectangle at the origin is what the pointer hit tests
        // below measure against.
        clip->localRect = kelo::Rect{0, 0, 100, 100};
        return clip;
    }

    // Places the clip at (x, 0) in its owner's space.
    static void MoveTo(TreeItemMovieClip* clip, float x) {
        clip->working.element->x = x;
        // Without the dirty flag UpdateTransform would keep the old matrix and the new x would not
        // reach hit tests or pointer positions.
        clip->transformDirty = 1;
        clip->UpdateTransform();
    }

    // Recurses up to the root's `game` table, then looks up each level's object under the child's
    // pointer as a light userdata key. lua_remove drops the owner so exactly one value is left
    // pushed.
    void PushObject(TreeItemMovieClip* clip) {
        if (clip == root) {
            lua_getglobal(L, "game");
            return;
        }
        PushObject(clip->owner);
        lua_pushlightuserdata(L, clip);
        lua_rawget(L, -2);
        lua_remove(L, -2);
    }

    // takeOut(obj): the clip leaves its owner's lists; toFront(obj): moves it below its siblings;
    // removeNow(obj): the owner removes the run-time child at once (Leave and delete).
    void RegisterWalkFunctions() {
        lua_register(L, "takeOut", [](lua_State* L) {
            auto* clip = kelo::Self<TreeItemMovieClip>(L, 1);
            if (clip && clip->owner) clip->owner->RemoveFromDisplayList(clip);
            return 0;
        });
        lua_register(L, "toFront", [](lua_State* L) {
            auto* clip = kelo::Self<TreeItemMovieClip>(L, 1);
            if (clip && clip->owner) {
                auto& list = clip->owner->inputList;
                list.erase(std::find(list.begin(), list.end(), clip));
                list.insert(list.begin(), clip);
            }
            return 0;
        });
        lua_register(L, "removeNow", [](lua_State* L) {
            auto* clip = kelo::Self<TreeItemMovieClip>(L, 1);
            if (clip && clip->owner) {
                // The value GetParentField pushes is popped afterwards, so the C function leaves
                // the Lua stack as it found it.
                kelo::GetParentField(L, 1);
                clip->owner->RemoveSound(clip);
                lua_pop(L, 1);
            }
            return 0;
        });
    }

    // One pointer event of the given bits through the root, the pointer table set to (x, y), down.
    std::string Pointer(float x, float y, int32_t bits = kelo::kPointerDown) {
        // Slot 0 of the root's pointer table is set before the event, since the event itself
        // carries only slot, id and bits. Each returned log holds only this event's notes, as the
        // repeated calls in the tests show.
        root->pointers[0] = kelo::PointerState{1, x, y, 0.0f, 1};
        kelo::TouchEvent event;
        event.slot = 0;
        event.pointerId = 1;
        event.bits = bits;
        root->MouseEvent(event);
        return Log();
    }
};

struct SiblingCase {
    const char* name;
    const char* resultA;
    const char* resultB;
    // The expected log, entries separated by spaces in the order the handlers ran.
    const char* log;
};

class SiblingDispatch : public ClipInput, public ::testing::WithParamInterface<SiblingCase> {};

// b at depth 1 lies above a and both cover (10, 10). This path goes through the player's touch
// queue and Update rather than Pointer.
TEST_P(SiblingDispatch, TopmostFirstThenLowerThenParentBubble) {
    AddClip(root, "a", 0);
    AddClip(root, "b", 1);
    Run((std::string("handlers('a', {onMouseDown = ") + GetParam().resultA +
         "}) handlers('b', {onMouseDown = " + GetParam().resultB + "})")
            .c_str());
    player.OnTouch(1, true, 10, 10, 0);
    ASSERT_TRUE(player.Update(0.0));
    EXPECT_EQ(Log(), GetParam().log);
}

// b returning true ends the walk. b false hands the event to a. Both false bubble to the root.
INSTANTIATE_TEST_SUITE_P(
    Cases, SiblingDispatch,
    ::testing::Values(SiblingCase{"HigherTakesIt", "true", "true", "b:MouseDown:false"},
                      SiblingCase{"LowerTakesIt", "true", "false", "b:MouseDown:false a:MouseDown:false"},
                      SiblingCase{"ParentBubble", "false", "false",
                                  "b:MouseDown:false a:MouseDown:false root:MouseDown:false"}),
    [](const ::testing::TestParamInfo<SiblingCase>& info) { return std::string(info.param.name); });

TEST_F(ClipInput, CaptureHandlerStopsTheEventBeforeChildren) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    AddClip(a, "c", 0);
    // c returns true for everything and a for mouse down.
    Run("handlers('c', {all = true}) handlers('a', {onMouseDown = true})");
    // With capture on, a's handler runs before its children's and its true stops the event before
    // c. With capture off, c takes it first and its true keeps it from a.
    a->eventCapture = 1;
    EXPECT_EQ(Pointer(10, 10), "a:MouseDown:true");
    a->eventCapture = 0;
    EXPECT_EQ(Pointer(10, 10), "c:MouseDown:false");
}

TEST_F(ClipInput, EveryBitCallsItsHandlerAndTheLastDecides) {
    AddClip(root, "a", 0);
    Run("handlers('a', {onMouseMove = true, onMouseDown = false})");
    // Both bits set: each clip calls move then down, and only the last handler's result counts.
    // Down false lets both bits bubble to the root even though move returned true.
    EXPECT_EQ(Pointer(10, 10, kelo::kPointerMove | kelo::kPointerDown),
              "a:MouseMove:false a:MouseDown:false root:MouseMove:false root:MouseDown:false");
    Run("handlers('a', {onMouseMove = false, onMouseDown = true})");
    EXPECT_EQ(Pointer(10, 10, kelo::kPointerMove | kelo::kPointerDown), "a:MouseMove:false a:MouseDown:false");
}

TEST_F(ClipInput, WheelAndUpHandlers) {
    AddClip(root, "a", 0);
    Run("handlers('a', {all = true})");
    // Up is handled before wheel, whatever order the bits are written in.
    EXPECT_EQ(Pointer(10, 10, kelo::kPointerUp | kelo::kPointerWheel), "a:MouseUp:false a:Wheel:false");
}

TEST_F(ClipInput, ClipRectangleLimitsThePointerUnlessCaptured) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    Run("handlers('a', {all = true})");
    auto* symbol = static_cast<kelo::ElementSymbol*>(a->working.element);
    // The clip rectangle is 50 x 50, inside the clip's 100 x 100 local rectangle, so x = 60 misses
    // a and goes to the root.
    symbol->clipX = symbol->clipY = 0;
    symbol->clipWidth = symbol->clipHeight = 50;
    EXPECT_EQ(Pointer(60, 10), "root:MouseDown:false");
    EXPECT_EQ(Pointer(10, 10), "a:MouseDown:false");
    // Once a holds the mouse capture, it takes the pointer even outside both its rectangles, for
    // example at (500, 500).
    a->SetMouseCapture(true);
    EXPECT_EQ(Pointer(60, 10), "a:MouseDown:false");
    EXPECT_EQ(Pointer(500, 500), "a:MouseDown:false");
}

TEST_F(ClipInput, EdgesLeftAndTopInsideRightAndBottomOutside) {
    AddClip(root, "a", 0);
    Run("handlers('a', {all = true})");
    // The hit rectangle is half-open: (0, 0) hits. x = 100 or y = 100 misses.
    EXPECT_EQ(Pointer(0, 0), "a:MouseDown:false");
    EXPECT_EQ(Pointer(100, 50), "root:MouseDown:false");
    EXPECT_EQ(Pointer(50, 100), "root:MouseDown:false");
}

TEST_F(ClipInput, HiddenAndRemovedChildrenAreSkipped) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    TreeItemMovieClip* b = AddClip(root, "b", 1);
    Run("handlers('a', {all = true}) handlers('b', {all = true})");
    // Hidden b is skipped, so a takes the event. Then the removed flag on a skips it as well.
    b->working.element->display = kelo::kDisplayHidden;
    EXPECT_EQ(Pointer(10, 10), "a:MouseDown:false");
    a->removed = 1;
    EXPECT_EQ(Pointer(10, 10), "root:MouseDown:false");
}

// A search of the live list for every child made the walk quadratic: a script with tens of thousands of clips hung
// on each pointer event.
TEST_F(ClipInput, PointerWalkIsLinearInTheNumberOfChildren) {
    // Every child is hidden, so each of the 100 events walks all 20000 and ends at the root. The
    // one-second bound only holds if the walk is linear.
    constexpr int kChildren = 20000;
    for (int i = 0; i < kChildren; ++i)
        AddClip(root, ("c" + std::to_string(i)).c_str(), i)->working.element->display = kelo::kDisplayHidden;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(Pointer(10, 10), "root:MouseDown:false");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));  // quadratic: 6 s
}

TEST_F(ClipInput, MouseLockReservesHandlersNewestOfEqualPriorityFirst) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    TreeItemMovieClip* b = AddClip(root, "b", 1);
    Run("handlers('a', {}) handlers('b', {})");
    // Locks of equal priority go to the newest, so b holds it. After b is released, a holds it
    // again.
    root->SetMouseLock(a, 5);
    root->SetMouseLock(b, 5);
    EXPECT_EQ(root->MouseLockHolder(), b);
    EXPECT_EQ(Pointer(10, 10), "b:MouseDown:false");
    root->ReleaseMouseLock(b);
    EXPECT_EQ(root->MouseLockHolder(), a);
    EXPECT_EQ(Pointer(10, 10), "a:MouseDown:false");
    // Priority beats age: b at 9 holds over a at 5 and the root at 1. There is one entry per clip,
    // three in all.
    root->SetMouseLock(b, 9);
    root->SetMouseLock(root, 1);
    EXPECT_EQ(root->mouseLocks.size(), 3u);
    EXPECT_EQ(root->MouseLockHolder(), b);
}

TEST_F(ClipInput, ClipLockedTwiceLeavesNoStaleEntry) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    TreeItemMovieClip* b = AddClip(root, "b", 1);
    root->SetMouseLock(a, 1);
    root->SetMouseLock(b, 2);
    // Locking a again replaces its entry rather than adding one, so there are two entries and a,
    // now at 3, holds the lock.
    root->SetMouseLock(a, 3);
    ASSERT_EQ(root->mouseLocks.size(), 2u);
    EXPECT_EQ(root->MouseLockHolder(), a);
    root->ReleaseMouseLock(a);
    EXPECT_EQ(root->MouseLockHolder(), b);
    root->ReleaseMouseLock(b);
    EXPECT_TRUE(root->mouseLocks.empty());
}

TEST_F(ClipInput, ClipRemovedWhileLockedReleasesItsLock) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    root->SetMouseLock(a, 1);
    // Two locks of one clip leave a single entry. Removing the clip clears it, so the next pointer
    // bubbles to the root with no holder.
    root->SetMouseLock(a, 2);
    root->RemoveSound(a);  // Leave and delete
    EXPECT_TRUE(root->mouseLocks.empty());
    EXPECT_EQ(Pointer(10, 10), "root:MouseDown:false");
}

TEST_F(ClipInput, CaptureCountsRiseAndFallOnce) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    TreeItemMovieClip* c = AddClip(a, "c", 0);
    const int32_t rootCount = root->mouseCaptureCount;
    c->SetMouseCapture(true);
    // A second capture of the same clip adds nothing. c, a and the root each rise by exactly one
    // and fall back on the first release.
    c->SetMouseCapture(true);
    EXPECT_EQ(c->mouseCaptureCount, 1);
    EXPECT_EQ(a->mouseCaptureCount, 1);
    EXPECT_EQ(root->mouseCaptureCount, rootCount + 1);
    c->SetMouseCapture(false);
    c->SetMouseCapture(false);
    EXPECT_EQ(c->mouseCaptureCount, 0);
    EXPECT_EQ(a->mouseCaptureCount, 0);
    EXPECT_EQ(root->mouseCaptureCount, rootCount);
}

// Handlers that change the list being walked: each child is visited at most once, none after it left.
struct WalkCase {
    const char* name;
    const char* hook;  // run inside b's handler
    const char* log;
};

class WalkChanges : public ClipInput, public ::testing::WithParamInterface<WalkCase> {};

// Depths 0, 1 and 2 put c on top, so the walk visits c, then b, whose hook changes the list, then
// a.
TEST_P(WalkChanges, DoNotBreakTheDispatch) {
    AddClip(root, "a", 0);
    AddClip(root, "b", 1);
    AddClip(root, "c", 2);
    Run((std::string("handlers('a', {}) handlers('b', {}) handlers('c', {}) hooks = {b = function() ") +
         GetParam().hook + " end}")
            .c_str());
    EXPECT_EQ(Pointer(10, 10), GetParam().log);
    // A second event proves the lists and locks are still usable after the changes.
    EXPECT_EQ(Pointer(10, 10).empty(), false);  // and the tree still dispatches afterwards
}

// Taking a out during b's handler means a is never visited. Moving b or taking out the already
// visited c does not repeat or skip anyone. Deleting all three still lets the walk finish at the
// root.
INSTANTIATE_TEST_SUITE_P(
    Cases, WalkChanges,
    ::testing::Values(WalkCase{"RemoveLowerSibling", "takeOut(clips.a)",
                               "c:MouseDown:false b:MouseDown:false root:MouseDown:false"},
                      WalkCase{"ReorderSelf", "toFront(clips.b)",
                               "c:MouseDown:false b:MouseDown:false a:MouseDown:false root:MouseDown:false"},
                      WalkCase{"RemoveHigherSibling", "takeOut(clips.c)",
                               "c:MouseDown:false b:MouseDown:false a:MouseDown:false root:MouseDown:false"},
                      WalkCase{"DeleteSelf", "removeNow(clips.b)",
                               "c:MouseDown:false b:MouseDown:false a:MouseDown:false root:MouseDown:false"},
                      WalkCase{"DeleteEveryone", "removeNow(clips.a) removeNow(clips.b) removeNow(clips.c)",
                               "c:MouseDown:false b:MouseDown:false root:MouseDown:false"}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST_F(ClipInput, KeysCaptureAndBubbleSkippingHiddenClips) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    TreeItemMovieClip* b = AddClip(root, "b", 1);
    Run("handlers('a', {onKeyDown = true}) handlers('b', {})");
    // Keys also visit the clip above first: b returns false. a's capture handler returns true, so
    // the root gets nothing.
    a->eventCapture = 1;
    player.OnKey(40, true);
    player.Update(0.0);
    EXPECT_EQ(Log(), "b:KeyDown:false a:KeyDown:true");  // b is above a: it comes first
    a->eventCapture = 0;
    // With b hidden and a now returning false, the key-up skips b and bubbles from a to the root.
    b->working.element->display = kelo::kDisplayHidden;
    Run("handlers('a', {})");
    player.OnKey(40, false);
    player.Update(1.0);
    EXPECT_EQ(Log(), "a:KeyUp:false root:KeyUp:false");
}

TEST_F(ClipInput, AccelerometerGoesThroughTheClips) {
    AddClip(root, "a", 0);
    // a returns true, so the reading stops at a and never reaches the root.
    Run("handlers('a', {onAccelerate = true})");
    player.OnAccelerate(0.5f, 0, 0);
    player.Update(0.0);
    EXPECT_EQ(Log(), "a:Accelerate:false");
}

TEST_F(ClipInput, DisabledClipTakesNoPointerKeyOrAccelerometer) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    Run("handlers('a', {all = true})");
    // A disabled clip is passed over for keys, the accelerometer and the pointer, so only the root
    // logs each.
    a->inputEnabled = 0;
    player.OnKey(1, true);
    player.OnAccelerate(1, 1, 1);
    player.Update(0.0);
    EXPECT_EQ(Log(), "root:KeyDown:false root:Accelerate:false");
    EXPECT_EQ(Pointer(10, 10), "root:MouseDown:false");
}

TEST_F(ClipInput, QueriesRejectOutOfRangeNumbers) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    player.OnTouch(1, true, 10, 10, 0);
    player.OnKey(255, true);
    player.Update(0.0);
    // Button queries accept slots 0 to 3 and key queries 0 to 255, both taking 64-bit arguments,
    // so negative and INT64_MIN are refused rather than wrapped.
    EXPECT_TRUE(a->GetMouseDown(0));
    EXPECT_FALSE(a->GetMouseDown(4));
    EXPECT_FALSE(a->GetMouseDown(-1));
    EXPECT_FALSE(a->GetMouseDown(INT64_MIN));
    EXPECT_TRUE(a->GetKeyDown(255));
    EXPECT_FALSE(a->GetKeyDown(256));
    EXPECT_FALSE(a->GetKeyDown(-1));
    EXPECT_FALSE(a->GetKeyDown(INT64_MIN));
    a->pointerPositions[3] = kelo::Point{7, 8};
    // Position queries do wrap the slot: -1 and INT64_MIN + 3 both read slot 3, just as they do
    // modulo 4.
    EXPECT_EQ(a->GetMousePos(-1, false).x, 7.0f);
    EXPECT_EQ(a->GetMousePos(INT64_MIN + 3, false).y, 8.0f);
}

TEST_F(ClipInput, RefreshedPositionComesFromTheOwner) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    TreeItemMovieClip* c = AddClip(a, "c", 0);
    MoveTo(a, 10);  // a's space is the root's moved by (-10, 0)
    root->pointers[1] = kelo::PointerState{2, 30, 40, 0, 1};
    // A refresh reads the owner's stored position. The root has not refreshed slot 1 yet, so a
    // gets 0 - 10 = -10.
    a->GetMousePos(1, true);  // the root has not looked at the pointer yet
    EXPECT_EQ(a->pointerPositions[1].x, -10.0f);
    EXPECT_EQ(root->GetMousePos(1, true).x, 30.0f);
    // After the root stores x = 30, a's refresh gives 30 - 10 = 20. c, at a's origin, reads a's
    // stored 20 through slot 5, which wraps to slot 1.
    a->GetMousePos(1, true);
    EXPECT_EQ(a->pointerPositions[1].x, 20.0f);
    EXPECT_EQ(c->GetMousePos(5, true).x, 20.0f);  // slot 1 through a's stored position
    EXPECT_EQ(c->GetMousePos(1, false).y, 40.0f);
}

TEST_F(ClipInput, HitTestFindsChildrenAndSkipsHiddenOnes) {
    TreeItemMovieClip* a = AddClip(root, "a", 0);
    MoveTo(a, 10);
    // The root's own rectangle is empty, so any hit must come from a, which spans x 10 to 110
    // after the move: (15, 5) hits and (5, 5) misses.
    root->localRect = kelo::Rect{};
    kelo::Point inside{15, 5};
    EXPECT_TRUE(root->HitTest(inside));
    kelo::Point outside{5, 5};
    EXPECT_FALSE(root->HitTest(outside));
    a->working.element->display = kelo::kDisplayHidden;
    kelo::Point again{15, 5};
    EXPECT_FALSE(root->HitTest(again));
}

}  // namespace
