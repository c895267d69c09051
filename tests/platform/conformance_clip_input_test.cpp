// Clip input driven in-process through the player, for what scripts cannot yet switch on: the capture pass, mouse
// capture, mouse locks, disabled input, pointer events of several bits, the accelerometer and the state queries.
// The tree is that of the end-to-end dispatch tests: side (150, 20) over outer (20, 20) holding inner at (50, 50).
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/tree_root.h"
#include "lua/lua_call.h"
#include "tests/support/game_bundle.h"
#include "tests/support/recording_player.h"
#include "tests/support/tree_fixtures.h"

namespace {

// Canvas positions: outer covers 20..220, and inner sits at 70..170 but clips to 50 by 50, so it
// is hit only in 70..120. Side covers 150..250 by 20..120. A tap at (80, 80) is (60, 60) in outer
// and (10, 10) in inner.
const char* kConformanceClipInputMovie = R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
 "symbols": [
  {"type": "movieclip", "name": "Box", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "rectangle", "width": 100, "height": 100}]}]}]}},
  {"type": "movieclip", "name": "Outer", "timeline": {"layers": [
    {"name": "top", "keyframes": [{"duration": 1, "elements": [
      {"type": "symbol", "name": "inner", "symbol": "Box", "x": 50, "y": 50, "clip": [0, 0, 50, 50]}]}]},
    {"name": "bg", "keyframes": [{"duration": 1, "elements": [{"type": "rectangle", "width": 200, "height": 200}]}]}
  ]}}
 ],
 "scenes": [{"layers": [
  {"name": "top", "keyframes": [{"duration": 1, "elements": [
    {"type": "symbol", "name": "side", "symbol": "Box", "x": 150, "y": 20}]}]},
  {"name": "bottom", "keyframes": [{"duration": 1, "elements": [
    {"type": "symbol", "name": "outer", "symbol": "Outer", "x": 20, "y": 20}]}]}
 ]}]
})";

// Each handler traces "> <clip> <handler> <phase> <args>", where phase prints "true" in the
// capture pass and "false" in the bubble pass. It then returns answer[key], calling it first when
// it is a function. Numbers use %g, so 10 prints as "10".
const char* kHandlers = R"(
answer = {}
local function num(v) return string.format("%g", v) end
local function reply(key, self)
  local a = answer[key]
  if type(a) == "function" then return a(self) end
  return a
end
local function install(name, obj)
  for _, h in ipairs({"onMouseMove", "onMouseDown", "onMouseUp"}) do
    obj[h] = function(self, x, y, n, phase)
      local key = name .. " " .. h .. " " .. tostring(phase)
      trace("> " .. key .. " " .. num(x) .. "," .. num(y) .. " " .. n)
      return reply(key, self)
    end
  end
  for _, h in ipairs({"onKeyDown", "onKeyUp"}) do
    obj[h] = function(self, k, phase)
      local key = name .. " " .. h .. " " .. tostring(phase)
      trace("> " .. key .. " " .. k)
      return reply(key, self)
    end
  end
  obj.onAccelerate = function(self, x, y, z, phase)
    local key = name .. " onAccelerate " .. tostring(phase)
    trace("> " .. key .. " " .. num(x) .. "," .. num(y) .. "," .. num(z))
    return reply(key, self)
  end
end
install("game", game)
install("side", game.side)
install("outer", game.outer)
install("inner", game.outer.inner)
)";

// A plain C function registered with lua_register has no upvalues, so the clip it disables is
// passed through this global. TearDown resets it.
kelo::TreeItemMovieClip* g_disableTarget = nullptr;

// disableInput(): clears the input flag of g_disableTarget, as a script's SetInputEnable(false) would.
int DisableInput(lua_State*) {
    if (g_disableTarget) g_disableTarget->inputEnabled = 0;
    return 0;
}

class ClipInputConformance : public ::testing::Test {
protected:
    // resourceDir must be set before LoadMovie. disableInput is registered before the handlers
    // chunk runs. After one update, the traces are cleared so each test sees only its own lines.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kConformanceClipInputMovie, {}, &error)) << error;
        context.resourceDir = dir.Join("game");
        ASSERT_TRUE(player.LoadMovie(dir.Join("game/app.kelo").c_str()));
        ASSERT_TRUE(player.Start());
        root = player.GetRoot();
        ASSERT_NE(root, nullptr);
        // The root lists outer first and side second, though side's layer comes first in the
        // scene.
        ASSERT_EQ(root->inputList.size(), 2u);
        outer = root->inputList[0];
        side = root->inputList[1];
        ASSERT_EQ(outer->inputList.size(), 1u);
        inner = outer->inputList[0];
        L = player.GetLuaState();
        lua_register(L, "disableInput", DisableInput);
        kelo::DoString(L, kHandlers, "handlers");
        ASSERT_TRUE(player.Update(0.04));
        player.onTraces.clear();
    }
    void TearDown() override { g_disableTarget = nullptr; }

    void Run(const std::string& chunk) { kelo::DoString(L, chunk.c_str(), "case"); }

    // The handler lines traced since the last call.
    std::vector<std::string> Handled() {
        std::vector<std::string> lines = kelo_test::LinesStartingWith(player.onTraces, "> ");
        player.onTraces.clear();
        return lines;
    }

    // One pointer going down and up again at a canvas point, dispatched by an update.
    std::vector<std::string> Tap(float x, float y) {
        player.OnTouch(1, true, x, y, 0.0f);
        player.Update(0.04);
        std::vector<std::string> down = Handled();
        player.OnTouch(1, false, x, y, 0.0f);
        player.Update(0.04);
        Handled();
        return down;
    }

    kelo_test::TempDir dir;
    kelo::TreeTestContext context;
    kelo::ScopedContext scope{&context};
    kelo::RecordingPlayer player;
    kelo::TreeItemRoot* root = nullptr;
    kelo::TreeItemMovieClip *outer = nullptr, *side = nullptr, *inner = nullptr;
    lua_State* L = nullptr;
};

using Lines = std::vector<std::string>;

// (30, 30) hits outer's background but misses inner at 70..120, so only game and outer run.
// Capture goes from the root inwards and bubbling goes back outwards, with positions local to each
// clip.
TEST_F(ClipInputConformance, CapturePassRunsOutsideInAndBubblePassInsideOut) {
    root->eventCapture = outer->eventCapture = inner->eventCapture = side->eventCapture = 1;
    EXPECT_EQ(Tap(30, 30), (Lines{"> game onMouseDown true 30,30 0", "> outer onMouseDown true 10,10 0",
                                  "> outer onMouseDown false 10,10 0", "> game onMouseDown false 30,30 0"}))
        << "inner is outside: no handler of it runs";
    EXPECT_EQ(Tap(80, 80), (Lines{"> game onMouseDown true 80,80 0", "> outer onMouseDown true 60,60 0",
                                  "> inner onMouseDown true 10,10 0", "> inner onMouseDown false 10,10 0",
                                  "> outer onMouseDown false 60,60 0", "> game onMouseDown false 80,80 0"}));
}

// Returning true in outer's capture pass ends dispatch, so neither inner nor any bubble handler
// runs.
TEST_F(ClipInputConformance, HandledInTheCapturePassStopsBeforeAnyChild) {
    outer->eventCapture = 1;
    Run("answer['outer onMouseDown true'] = true");
    EXPECT_EQ(Tap(80, 80), (Lines{"> outer onMouseDown true 60,60 0"}));
    // A clip without the capture pass is not asked in it.
    Run("answer['outer onMouseDown true'] = nil answer['inner onMouseDown false'] = true");
    outer->eventCapture = 0;
    EXPECT_EQ(Tap(80, 80), (Lines{"> inner onMouseDown false 10,10 0"}));
}

// The pointer is held down at (80, 80) so that an event with both the move and the down bit
// reaches inner. Each clip runs one handler per bit, move before down, and only the down handler's
// result decides whether dispatch stops.
TEST_F(ClipInputConformance, SeveralEventBitsCallEachHandlerAndTheLastResultDecides) {
    player.OnTouch(1, true, 80, 80, 0.0f);
    player.Update(0.04);
    Handled();
    const struct {
        const char* lua;
        Lines expected;
    } cases[] = {
        {"answer['inner onMouseMove false'] = true answer['inner onMouseDown false'] = false",
         {"> inner onMouseMove false 10,10 0", "> inner onMouseDown false 10,10 0", "> outer onMouseMove false 60,60 0",
          "> outer onMouseDown false 60,60 0", "> game onMouseMove false 80,80 0", "> game onMouseDown false 80,80 0"}},
        {"answer['inner onMouseMove false'] = false answer['inner onMouseDown false'] = true",
         {"> inner onMouseMove false 10,10 0", "> inner onMouseDown false 10,10 0"}},
    };
    for (const auto& c : cases) {
        Run(std::string("answer = {} ") + c.lua);
        kelo::TouchEvent event;
        event.slot = 0;
        event.pointerId = 1;
        event.bits = kelo::kPointerMove | kelo::kPointerDown;
        root->MouseEvent(event);
        EXPECT_EQ(Handled(), c.expected) << c.lua;
        // The event counts as handled exactly in the case that stopped after inner's two handlers.
        EXPECT_EQ(event.handled != 0, c.expected.size() == 2u) << c.lua;
    }
}

// The root already counts 1 before any capture. Capturing a clip whose count is 0 adds 1 to it and
// to each owner up to the root. Capturing a clip already above 0 adds nothing. Release undoes the
// count along the same chain, so inner's release takes outer back to 0 and the root back to 1.
TEST_F(ClipInputConformance, MouseCaptureCountsAlongTheOwnerChainOncePerClip) {
    const int32_t rootStart = root->mouseCaptureCount;
    EXPECT_EQ(rootStart, 1);
    const struct {
        kelo::TreeItemMovieClip* clip;
        bool on;
        int32_t inner, outer, side, root;
    } steps[] = {
        {inner, true, 1, 1, 0, 2}, {inner, true, 1, 1, 0, 2},  // a second capture changes nothing
        {side, true, 1, 1, 1, 3},  {outer, true, 1, 1, 1, 3},  // outer's count is already above 0: nothing
        {side, false, 1, 1, 0, 2}, {side, false, 1, 1, 0, 2}, {inner, false, 0, 0, 0, 1}, {inner, false, 0, 0, 0, 1},
    };
    for (const auto& s : steps) {
        s.clip->SetMouseCapture(s.on);
        EXPECT_EQ(inner->mouseCaptureCount, s.inner);
        EXPECT_EQ(outer->mouseCaptureCount, s.outer);
        EXPECT_EQ(side->mouseCaptureCount, s.side);
        EXPECT_EQ(root->mouseCaptureCount, s.root);
    }
}

// A captured clip and its owners receive pointers outside their rectangles, with local positions
// that can exceed their size: 300 - 70 gives 230 for inner.
TEST_F(ClipInputConformance, CapturingClipsAndTheirOwnersTakePointersOutsideTheirRectangles) {
    EXPECT_EQ(Tap(300, 200), (Lines{"> game onMouseDown false 300,200 0"}));
    inner->SetMouseCapture(true);
    EXPECT_EQ(Tap(300, 200), (Lines{"> inner onMouseDown false 230,130 0", "> outer onMouseDown false 280,180 0",
                                    "> game onMouseDown false 300,200 0"}));
    // Inside inner's rectangle but outside its clip rectangle: captured, so still taken.
    EXPECT_EQ(Tap(130, 80), (Lines{"> inner onMouseDown false 60,10 0", "> outer onMouseDown false 110,60 0",
                                   "> game onMouseDown false 130,80 0"}));
    inner->SetMouseCapture(false);
    EXPECT_EQ(Tap(130, 80), (Lines{"> outer onMouseDown false 110,60 0", "> game onMouseDown false 130,80 0"}));
}

// While inner holds the lock, only inner's own handlers run, both passes, and game's and outer's
// capture handlers are skipped. A tap that misses inner runs nothing at all.
TEST_F(ClipInputConformance, MouseLockReservesHandlersForTheFirstEntry) {
    root->eventCapture = outer->eventCapture = inner->eventCapture = 1;
    root->SetMouseLock(inner, 1);
    EXPECT_EQ(Tap(80, 80), (Lines{"> inner onMouseDown true 10,10 0", "> inner onMouseDown false 10,10 0"}));
    EXPECT_EQ(Tap(30, 30), Lines{}) << "the holder is not reached; nobody else may run";
    root->ReleaseMouseLock(inner);
    EXPECT_EQ(root->MouseLockHolder(), nullptr);
    EXPECT_EQ(Tap(30, 30).size(), 4u);
}

// Each case releases every clip it locked, so the next case starts with no holder.
TEST_F(ClipInputConformance, MouseLockOrderFollowsPriorityNewestFirstAmongEquals) {
    const struct {
        const char* name;
        std::vector<std::pair<kelo::TreeItemMovieClip*, int32_t>> locks;
        std::vector<kelo::TreeItemMovieClip*> holdersWhileReleasing;  // holder, then release it, repeat
    } cases[] = {
        {"equal priorities: the one added last is first", {{side, 5}, {inner, 5}}, {inner, side}},
        {"a lower priority goes behind", {{side, 5}, {inner, 3}}, {side, inner}},
        {"a higher priority goes in front", {{side, 3}, {inner, 5}, {outer, 4}}, {inner, outer, side}},
        {"negative priorities", {{side, -1}, {inner, -2}}, {side, inner}},
    };
    for (const auto& c : cases) {
        // Among equal priorities, the newest lock comes first. Otherwise the higher priority comes
        // first, and this also holds for negative values.
        for (const auto& lock : c.locks) root->SetMouseLock(lock.first, lock.second);
        for (kelo::TreeItemMovieClip* holder : c.holdersWhileReleasing) {
            EXPECT_EQ(root->MouseLockHolder(), holder) << c.name;
            root->ReleaseMouseLock(holder);
        }
        EXPECT_EQ(root->MouseLockHolder(), nullptr) << c.name;
    }
    // Through dispatch: side is topmost but inner holds the lock, so only inner's handler runs.
    root->SetMouseLock(side, 5);
    root->SetMouseLock(inner, 5);
    outer->eventCapture = 0;
    // (160, 80) lies in side and inside inner's rectangle but outside its clip, so the lock holder
    // is missed and nothing runs.
    EXPECT_EQ(Tap(160, 80), Lines{}) << "(160, 80) is outside inner's clip rectangle";
    EXPECT_EQ(Tap(90, 80), (Lines{"> inner onMouseDown false 20,10 0"}));
    root->ReleaseMouseLock(inner);
    EXPECT_EQ(Tap(160, 80), (Lines{"> side onMouseDown false 10,60 0"}));
    root->ReleaseMouseLock(side);
    // Releasing a clip that holds no entry changes nothing.
    root->ReleaseMouseLock(outer);
    EXPECT_EQ(root->MouseLockHolder(), nullptr);
}

// With outer's input off, outer and inner get nothing: mouse, keys and accelerometer reach only
// side and game. Keys and accelerometer events visit side before outer's subtree.
TEST_F(ClipInputConformance, DisabledInputClosesTheSubtree) {
    outer->inputEnabled = 0;
    EXPECT_EQ(Tap(80, 80), (Lines{"> game onMouseDown false 80,80 0"}));
    player.OnKey(65, true);
    player.Update(0.04);
    EXPECT_EQ(Handled(), (Lines{"> side onKeyDown false 65", "> game onKeyDown false 65"}));
    player.OnAccelerate(1, 2, 3);
    player.Update(0.04);
    EXPECT_EQ(Handled(), (Lines{"> side onAccelerate false 1,2,3", "> game onAccelerate false 1,2,3"}));
}

// When outer's capture handler turns off outer's input, dispatch still reaches inner and then
// game, but outer's own bubble handler is skipped.
TEST_F(ClipInputConformance, AHandlerThatDisablesInputSkipsItsClipsBubblePass) {
    outer->eventCapture = 1;
    g_disableTarget = outer;
    Run("answer['outer onMouseDown true'] = function() disableInput() return false end");
    EXPECT_EQ(Tap(80, 80), (Lines{"> outer onMouseDown true 60,60 0", "> inner onMouseDown false 10,10 0",
                                  "> game onMouseDown false 80,80 0"}));
    // Restores the state the mouse half changed before the key half runs.
    outer->inputEnabled = 1;
    outer->eventCapture = 0;
    root->eventCapture = 0;
    // Keys: the same rule.
    g_disableTarget = outer;
    outer->eventCapture = 1;
    Run("answer['outer onKeyDown true'] = function() disableInput() return false end");
    player.OnKey(70, true);
    player.Update(0.04);
    EXPECT_EQ(Handled(), (Lines{"> side onKeyDown false 70", "> outer onKeyDown true 70", "> inner onKeyDown false 70",
                                "> game onKeyDown false 70"}));
}

// Both key events are queued before one update and dispatched in the order they arrived. For the
// accelerometer, outer's capture handler returns true, which stops inner and every bubble handler.
TEST_F(ClipInputConformance, KeyAndAccelerometerCapturePasses) {
    root->eventCapture = outer->eventCapture = 1;
    player.OnKey(65, true);
    player.OnKey(65, false);
    player.Update(0.04);
    EXPECT_EQ(Handled(), (Lines{"> game onKeyDown true 65", "> side onKeyDown false 65", "> outer onKeyDown true 65",
                                "> inner onKeyDown false 65", "> outer onKeyDown false 65", "> game onKeyDown false 65",
                                "> game onKeyUp true 65", "> side onKeyUp false 65", "> outer onKeyUp true 65",
                                "> inner onKeyUp false 65", "> outer onKeyUp false 65", "> game onKeyUp false 65"}));
    Run("answer['outer onAccelerate true'] = true");
    player.OnAccelerate(0.5f, -1, 0);
    player.OnAccelerate(0.5f, -1, 0);  // the same sample again: not queued
    player.Update(0.04);
    EXPECT_EQ(Handled(), (Lines{"> game onAccelerate true 0.5,-1,0", "> side onAccelerate false 0.5,-1,0",
                                "> outer onAccelerate true 0.5,-1,0"}));
}

// Pointers 1 and 2 take slots 0 and 1. GetMouseDown does not wrap n: 4, 5 and 1000 are false. Keys
// past 255 read false, and 300 is false even though it was pressed.
TEST_F(ClipInputConformance, DownAndKeyQueriesStayInsideTheirTables) {
    player.OnTouch(1, true, 80, 80, 0.0f);
    player.OnTouch(2, true, 90, 90, 0.0f);
    player.OnKey(65, true);
    player.OnKey(300, true);
    player.Update(0.04);
    const struct {
        int64_t n;
        bool down;
    } pointers[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}, {5, false}, {1000, false}};
    for (const auto& p : pointers) EXPECT_EQ(inner->GetMouseDown(p.n), p.down) << p.n;
    const struct {
        int64_t key;
        bool down;
    } keys[] = {{65, true}, {66, false}, {0, false}, {255, false}, {256, false}, {300, false}, {65 + 256, false}};
    for (const auto& k : keys) EXPECT_EQ(outer->GetKeyDown(k.key), k.down) << k.key;
    player.OnKey(65, false);
    player.OnTouch(1, false, 80, 80, 0.0f);
    player.Update(0.04);
    EXPECT_FALSE(outer->GetKeyDown(65));
    EXPECT_FALSE(inner->GetMouseDown(0));
    // Only slot 0 was released, so slot 1 still reads down.
    EXPECT_TRUE(inner->GetMouseDown(1));
}

// Without refresh, a clip returns its stored local position. With refresh, it recomputes that
// position from its owner's stored position and stores the result, and the root reads the pointer
// table. After the root refreshes to (100, 90), outer refreshes to (80, 70) and inner to (30, 20).
TEST_F(ClipInputConformance, MousePositionRefreshUsesTheOwnersStoredPosition) {
    player.OnTouch(1, true, 80, 80, 0.0f);
    player.Update(0.04);
    // The pointer table moves at once; stored positions keep the last dispatch.
    player.OnTouch(1, true, 100, 90, 0.0f);
    const struct {
        kelo::TreeItemMovieClip* clip;
        int64_t n;
        bool refresh;
        float x, y;
    } steps[] = {
        {inner, 0, false, 10, 10}, {inner, 4, false, 10, 10},  // n modulo 4
        {inner, 0, true, 10, 10},                              // outer still holds (60, 60)
        {outer, 0, true, 60, 60},                              // the root still holds (80, 80)
        {root, 0, true, 100, 90},                              // no owner: the pointer table
        {inner, 0, false, 10, 10}, {outer, 0, true, 80, 70},  {inner, 0, true, 30, 20}, {inner, 0, false, 30, 20},
    };
    for (const auto& s : steps) {
        const kelo::Point p = s.clip->GetMousePos(s.n, s.refresh);
        EXPECT_FLOAT_EQ(p.x, s.x) << &s - steps;
        EXPECT_FLOAT_EQ(p.y, s.y) << &s - steps;
    }
}

}  // namespace

namespace {

// Snapshot of one queued touch, with an operator<< so that gtest can print mismatches.
struct Queued {
    int64_t slot;
    int32_t id, bits;
    bool operator==(const Queued& o) const { return slot == o.slot && id == o.id && bits == o.bits; }
};
std::ostream& operator<<(std::ostream& out, const Queued& q) {
    return out << "{" << q.slot << "," << q.id << "," << q.bits << "}";
}

// Copies the queue and empties it, so each step sees only the events its own call produced.
std::vector<Queued> TakeTouches(kelo::TreeItemRoot* root) {
    std::vector<Queued> queued;
    for (const kelo::TouchEvent& e : root->touchQueue) queued.push_back(Queued{e.slot, e.pointerId, e.bits});
    root->touchQueue.clear();
    return queued;
}

// The bits are 2 for a new down, 1 for a move, 8 when the wheel is non-zero (even with a move) and
// 4 for a down-flag change to up. A repeat with nothing changed queues nothing. There are four
// slots (0..3). A new pointer takes the first slot whose pointer is up, and a pointer with no free
// slot has all of its events dropped.
TEST_F(ClipInputConformance, PointerCallsBecomeSlotEventsByWhatChanged) {
    const struct {
        int32_t id;
        bool down;
        float x, y, wheel;
        std::vector<Queued> queued;
    } steps[] = {
        {5, true, 10, 10, 0, {{0, 5, 2}}},
        {5, true, 10, 10, 0, {}},            // nothing changed
        {5, true, 12, 10, 0, {{0, 5, 1}}},   // moved
        {5, true, 13, 10, 3, {{0, 5, 8}}},   // moved with a wheel: the wheel wins
        {5, true, 13, 10, 2, {{0, 5, 8}}},   // in place, both wheels non-zero
        {5, false, 13, 10, 0, {{0, 5, 4}}},  // only the down flag changed
        {6, false, 1, 1, 0, {{0, 6, 4}}},    // a new pointer reuses the first slot that is not down
        {7, false, 1, 1, 2, {{0, 7, 8}}},
        {10, true, 1, 1, 0, {{0, 10, 2}}},
        {11, true, 2, 1, 0, {{1, 11, 2}}},
        {12, true, 3, 1, 0, {{2, 12, 2}}},
        {13, true, 4, 1, 0, {{3, 13, 2}}},
        {14, true, 5, 1, 0, {}},   // a fifth pointer is dropped
        {14, false, 5, 1, 0, {}},  // and so is every later event of it
        {11, false, 2, 1, 0, {{1, 11, 4}}},
        {14, true, 5, 1, 0, {{1, 14, 2}}},
        {11, true, 2, 1, 0, {}},  // slot 1 now belongs to 14; all four are down
    };
    for (const auto& s : steps) {
        player.OnTouch(s.id, s.down, s.x, s.y, s.wheel);
        EXPECT_EQ(TakeTouches(root), s.queued) << "step " << (&s - steps);
    }
}

// Pointer 3 is released before the call, so only pointers 1 and 2 are still down.
TEST_F(ClipInputConformance, ForegroundReleasesDownPointersAndClearsTheirIds) {
    player.OnTouch(1, true, 10, 10, 0);
    player.OnTouch(2, true, 20, 20, 0);
    player.OnTouch(3, true, 30, 30, 0);
    player.OnTouch(3, false, 30, 30, 0);
    TakeTouches(root);
    root->commandQueue.clear();
    // Entering the foreground queues an up event (bits 4) for each down pointer, clears their ids,
    // and queues a single onEnterForeground command with an empty argument.
    player.OnEnterForeground();
    EXPECT_EQ(TakeTouches(root), (std::vector<Queued>{{0, 1, 4}, {1, 2, 4}}));
    ASSERT_EQ(root->commandQueue.size(), 1u);
    EXPECT_EQ(root->commandQueue[0].name, "onEnterForeground");
    EXPECT_EQ(root->commandQueue[0].a, "");
    for (int slot : {0, 1}) {
        EXPECT_EQ(root->pointers[slot].pointerId, 0) << slot;
        EXPECT_EQ(root->pointers[slot].down, 0) << slot;
    }
    EXPECT_EQ(root->pointers[2].pointerId, 3) << "a pointer already up keeps its slot";
}

// onAlign runs only when the new rectangle differs from the stored one. Setting the same rectangle
// again, whether it is the first one or the widened one, traces nothing.
TEST_F(ClipInputConformance, CanvasRectangleAlignsOnlyWhenItChanges) {
    Run("function game:onAlign() trace('> align') end");
    const kelo::Rect stored = root->canvasRect;
    player.SetCanvasRect(stored);
    EXPECT_EQ(Handled(), Lines{});
    player.SetCanvasRect(kelo::Rect{0, 0, stored.width + 10, stored.height});
    EXPECT_EQ(Handled(), (Lines{"> align"}));
    player.SetCanvasRect(kelo::Rect{0, 0, stored.width + 10, stored.height});
    EXPECT_EQ(Handled(), Lines{});
}

}  // namespace
