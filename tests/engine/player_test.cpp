#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/movie_data.h"
#include "tests/engine/player_fixture.h"

namespace {

using kelo_test::PlayerFixture;

const double kStep30 = static_cast<double>(1.0f / 30.0f);

struct ClockCase {
    const char* name;
    double playSpeed;
    std::vector<double> elapsed;
    std::vector<bool> advanced;
    double lastDelta;    // root delta time after the last advancing update
    double accumulator;  // after the last update
};

class PlayerClock : public PlayerFixture, public ::testing::WithParamInterface<ClockCase> {};
class Player : public PlayerFixture {};

TEST_P(PlayerClock, StepsOnTheFixedClock) {
    const ClockCase& c = GetParam();
    player.playSpeed = c.playSpeed;
    for (size_t i = 0; i < c.elapsed.size(); ++i) {
        EXPECT_EQ(player.Update(c.elapsed[i]), c.advanced[i]) << "update " << i;
    }
    EXPECT_DOUBLE_EQ(root->deltaTime, c.lastDelta);
    EXPECT_NEAR(player.accumulator, c.accumulator, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerClock,
    ::testing::Values(
        // dt 0 still takes one step and leaves the accumulator one step below zero; a short dt then does nothing.
        ClockCase{"ZeroElapsed", 1.0, {0.0, 0.01}, {true, false}, kStep30, -kStep30 + 0.01},
        // A stall of 10 s adds only two steps: one advance of 2/30 s.
        ClockCase{"LongStall", 1.0, {10.0}, {true}, 2 * kStep30, 0.0},
        // Play speed 0: the first update drives the accumulator negative for good.
        ClockCase{"SpeedZero", 0.0, {1.0 / 60, 1.0, 1.0, 10.0}, {true, false, false, false}, kStep30, -kStep30},
        // Eight ticks of 1/60 s at 30 frames per second advance exactly four times.
        ClockCase{"HalfSteps",
                  1.0,
                  {1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60},
                  {true, false, true, false, true, false, true, false},
                  kStep30,
                  8.0 / 60 - 4 * kStep30},
        // Negative speed cannot dig a debt deeper than one step.
        ClockCase{"NegativeSpeed", -1.0, {0.0, 1.0, 1.0, 1.0}, {true, false, false, false}, kStep30, -kStep30},
        // A speed whose time no number of steps could use up: each update takes the bounded count and drops the rest.
        ClockCase{"HugeSpeed", 1e300, {1.0 / 60, 10.0}, {true, true}, 256 * kStep30, 0.0}),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST_F(Player, TotalTimeSumsTheScaledClampedTime) {
    player.playSpeed = 0.5;
    player.Update(10.0);
    EXPECT_DOUBLE_EQ(player.totalTime, 0.5 * 2 * kStep30);
}

TEST_F(Player, FrameRateZeroOrHugeNeitherDividesByZeroNorHangs) {
    kelo::MovieData* data = player.GetMovieData();
    ASSERT_NE(data, nullptr);
    for (float fps : {0.0f, -5.0f, NAN, INFINITY}) {
        data->header.frameRate = fps;
        EXPECT_FALSE(player.Update(1.0 / 30)) << fps;
        EXPECT_TRUE(std::isfinite(player.accumulator)) << fps;
    }
    // From 30 fps to a frame rate whose step is tiny: the old accumulator is not spent step by step.
    data->header.frameRate = 30.0f;
    player.Update(1.0 / 60);
    data->header.frameRate = 3e38f;
    EXPECT_TRUE(player.Update(1.0));
    data->header.frameRate = 30.0f;
    EXPECT_TRUE(player.Update(1.0));
}

TEST_F(Player, QueuesWaitForAnAdvancingUpdate) {
    Run("function onPing(g, a) note('ping' .. a) end");
    player.Update(0.0);  // accumulator now one step below zero
    player.AddCommand("onPing", "1");
    EXPECT_FALSE(player.Update(0.01));
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(player.Update(1.0));
    EXPECT_EQ(Log(), "ping1");
}

// Pointer slots: the queued events (slot, id, bits) after a sequence of OnTouch calls.
struct Touch {
    int32_t id;
    bool down;
    float x, y, wheel;
};
struct Queued {
    int64_t slot;
    int32_t id;
    int32_t bits;
    bool operator==(const Queued& o) const { return slot == o.slot && id == o.id && bits == o.bits; }
};
void PrintTo(const Queued& q, std::ostream* os) { *os << "{" << q.slot << "," << q.id << "," << q.bits << "}"; }

struct SlotCase {
    const char* name;
    std::vector<Touch> touches;
    std::vector<Queued> queued;
};

class PointerSlots : public PlayerFixture, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(PointerSlots, QueueTheRightEvents) {
    for (const Touch& t : GetParam().touches) player.OnTouch(t.id, t.down, t.x, t.y, t.wheel);
    std::vector<Queued> queued;
    for (const kelo::TouchEvent& e : root->touchQueue) {
        EXPECT_EQ(e.handled, 0);
        queued.push_back(Queued{e.slot, e.pointerId, e.bits});
    }
    EXPECT_EQ(queued, GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointerSlots,
    ::testing::Values(
        SlotCase{"DownMoveUp",
                 {{7, true, 5, 5, 0}, {7, true, 6, 5, 0}, {7, false, 6, 5, 0}},
                 {{0, 7, 2}, {0, 7, 1}, {0, 7, 4}}},
        SlotCase{"RepeatQueuesNothing", {{7, true, 5, 5, 0}, {7, true, 5, 5, 0}}, {{0, 7, 2}}},
        // A wheel at an unchanged place counts only once the slot has a stored wheel.
        SlotCase{
            "Wheel",
            {{7, false, 5, 5, 0}, {7, false, 5, 5, 3}, {7, false, 6, 5, 2}, {7, false, 6, 5, 2}, {7, false, 6, 5, 0}},
            {{0, 7, 4}, {0, 7, 8}, {0, 7, 8}}},
        SlotCase{"NewPointerWithWheel", {{9, false, 1, 1, 1}}, {{0, 9, 8}}},
        SlotCase{"FiveFingers",
                 {{10, true, 0, 0, 0},
                  {11, true, 1, 0, 0},
                  {12, true, 2, 0, 0},
                  {13, true, 3, 0, 0},
                  {14, true, 4, 0, 0},
                  {14, true, 5, 0, 0},
                  {12, false, 2, 0, 0},
                  {20, true, 9, 0, 0}},
                 {{0, 10, 2}, {1, 11, 2}, {2, 12, 2}, {3, 13, 2}, {2, 12, 4}, {2, 20, 2}}},
        // A slot keeps its id after the pointer went up: the same id comes back to it.
        SlotCase{"SlotKeepsItsId",
                 {{5, true, 0, 0, 0}, {6, true, 0, 0, 0}, {5, false, 0, 0, 0}, {6, false, 0, 0, 0}, {6, true, 1, 1, 0}},
                 {{0, 5, 2}, {1, 6, 2}, {0, 5, 4}, {1, 6, 4}, {1, 6, 2}}}),
    [](const ::testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST_F(Player, ForegroundReleasesPointersStillDown) {
    player.OnTouch(3, true, 10, 10, 0);
    player.OnTouch(4, true, 20, 20, 0);
    player.OnTouch(5, true, 30, 30, 0);
    player.OnTouch(5, false, 30, 30, 0);
    root->touchQueue.clear();
    player.OnEnterForeground();
    ASSERT_EQ(root->touchQueue.size(), 2u);
    EXPECT_EQ(root->touchQueue[0].pointerId, 3);
    EXPECT_EQ(root->touchQueue[0].bits, kelo::kPointerUp);
    EXPECT_EQ(root->touchQueue[1].pointerId, 4);
    EXPECT_EQ(root->touchQueue[1].slot, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(root->pointers[i].pointerId, 0);
        EXPECT_EQ(root->pointers[i].down, 0);
    }
    EXPECT_EQ(root->pointers[2].pointerId, 5);  // already up: untouched
    ASSERT_EQ(root->commandQueue.size(), 1u);
    EXPECT_EQ(root->commandQueue[0].name, "onEnterForeground");
}

TEST_F(Player, ResetMouseStateClearsSlotsAndQueue) {
    player.OnTouch(3, true, 10, 10, 0);
    player.ResetMouseState();
    EXPECT_TRUE(root->touchQueue.empty());
    EXPECT_EQ(root->pointers[0].pointerId, 0);
    EXPECT_EQ(root->pointers[0].x, 0.0f);
    EXPECT_EQ(root->pointers[0].down, 0);
}

TEST_F(Player, AccelerometerQueuesOnlyChangedSamples) {
    player.OnAccelerate(0, 0, 0);  // equals the initial sample
    player.OnAccelerate(1, 2, 3);
    player.OnAccelerate(1, 2, 3);
    player.OnAccelerate(1, 2, 4);
    ASSERT_EQ(root->accelQueue.size(), 2u);
    EXPECT_EQ(root->accelQueue[1].z, 4.0f);
}

// Command arguments: absent ones reach the script as empty strings.
struct CommandCase {
    const char* name;
    const char *a, *b, *c;
    const char* seen;
};

class CommandArguments : public PlayerFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandArguments, ReachTheGlobalFunctionAsStrings) {
    Run("function onCmd(g, a, b, c, ...) "
        "note(tostring(g == _G) .. '|' .. type(a) .. ':' .. a .. '|' .. type(b) .. ':' .. b .. '|' .. type(c) "
        ".. ':' .. c .. '|' .. select('#', ...)) end");
    const CommandCase& c = GetParam();
    player.AddCommand("onCmd", c.a, c.b, c.c);
    ASSERT_TRUE(player.Update(0.0));
    EXPECT_EQ(Log(), c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandArguments,
    ::testing::Values(CommandCase{"All", "x", "y", "z", "true|string:x|string:y|string:z|0"},
                      CommandCase{"FirstOnly", "x", nullptr, nullptr, "true|string:x|string:|string:|0"},
                      CommandCase{"None", nullptr, nullptr, nullptr, "true|string:|string:|string:|0"},
                      CommandCase{"Middle", nullptr, "y", nullptr, "true|string:|string:y|string:|0"}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

TEST_F(Player, CommandsSkipMissingAndFailingHandlers) {
    Run("notAFunction = 5 function onBad() error('boom') end function onGood(g, a) note(a) end");
    player.AddCommand("onMissing", "1");
    player.AddCommand("notAFunction", "2");
    player.AddCommand("onBad", "3");
    player.AddCommand("onGood", "4");
    player.AddCommand(nullptr, "5");
    const int top = lua_gettop(L);
    ASSERT_TRUE(player.Update(0.0));
    EXPECT_EQ(Log(), "4");
    EXPECT_EQ(lua_gettop(L), top);
}

TEST_F(Player, CommandsFromOtherThreads) {
    Run("count = 0 function onTick() count = count + 1 end");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 250; ++i) player.AddCommand("onTick", "a", nullptr, "c");
        });
    }
    for (std::thread& t : threads) t.join();
    player.Update(0.0);
    lua_getglobal(L, "count");
    EXPECT_EQ(lua_tointeger(L, -1), 1000);
    lua_pop(L, 1);
}

TEST_F(Player, RepliesQueuedByHandlersWaitForTheNextDispatch) {
    Run("function onA() note('a') sendCommand('reply', 'onB', 'x') end function onB(g, a) note('b' .. a) end");
    player.AddCommand("onA");
    player.Update(0.0);
    EXPECT_EQ(Log(), "a");
    player.Update(1.0);
    EXPECT_EQ(Log(), "bx");
}

TEST_F(Player, DrainOrderIsTouchKeyAccelerometerTextCommands) {
    Run("function game:onMouseDown() note('touch') return false end "
        "function game:onKeyDown() note('key') return false end "
        "function game:onAccelerate() note('accel') return false end "
        "function onInputText(g, id, text) note('text' .. math.type(id) .. id .. text) end "
        "function onCmd() note('command') end");
    // Queued in the opposite order.
    player.AddCommand("onCmd");
    player.AddTextInputResult(3, "hi");
    player.OnAccelerate(1, 0, 0);
    player.OnKey('a', true);
    player.OnTouch(1, true, 5, 5, 0);
    ASSERT_TRUE(player.Update(0.0));
    EXPECT_EQ(Log(), "touch key accel textinteger3hi command");
    EXPECT_TRUE(root->touchQueue.empty());
    EXPECT_TRUE(root->keyQueue.empty());
    EXPECT_TRUE(root->accelQueue.empty());
    EXPECT_TRUE(root->textQueue.empty());
    EXPECT_TRUE(root->commandQueue.empty());
}

TEST_F(Player, BackgroundDeliversAtOnceForegroundOnTheNextAdvance) {
    Run("function onEnterBackground() note('bg') end function onEnterForeground() note('fg') end "
        "function onEarlier() note('earlier') end");
    player.Update(0.0);  // the accumulator is now one step below zero
    player.AddCommand("onEarlier");
    player.OnEnterBackground();
    EXPECT_EQ(Log(), "earlier bg");
    player.OnEnterForeground();
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(player.Update(0.001));
    EXPECT_EQ(Log(), "");
    EXPECT_TRUE(player.Update(1.0));
    EXPECT_EQ(Log(), "fg");
}

TEST_F(Player, KeyMapTracksCodesInRange) {
    player.OnKey('a', true);
    player.OnKey(-1, true);
    player.OnKey(256, true);
    player.OnKey(INT32_MIN, true);
    player.Update(0.0);
    EXPECT_TRUE(root->GetKeyDown('a'));
    EXPECT_FALSE(root->GetKeyDown(-1));
    EXPECT_FALSE(root->GetKeyDown(256));
    player.OnKey('a', false);
    player.Update(1.0);
    EXPECT_FALSE(root->GetKeyDown('a'));
}

TEST_F(Player, UIScaleFitsTheCanvasOnce) {
    context.screenWidth = 960;
    context.screenHeight = 640;
    player.SetUIScale(kelo::Point{2, 2});
    ASSERT_EQ(player.fits.size(), 1u);
    const auto& fit = player.fits[0];
    EXPECT_EQ(fit.canvas.width, 480.0f);
    EXPECT_FLOAT_EQ(fit.scale.x, 960.0f / fit.fitted.width);
    EXPECT_FLOAT_EQ(root->viewportScale.x, fit.scale.x);
    EXPECT_FLOAT_EQ(root->viewportScale.y, -fit.scale.y);
    EXPECT_FLOAT_EQ(root->viewportTranslation.y, 640.0f - fit.fitted.y * fit.scale.y);
    EXPECT_EQ(root->canvasRect.width, 960.0f);
    EXPECT_EQ(context.touchScale.x, 2.0f);
    player.SetUIScale(kelo::Point{2, 2});
    EXPECT_EQ(player.fits.size(), 1u);
}

TEST_F(Player, AddScriptPathAppendsATemplate) {
    player.AddScriptPath("media/script");
    player.AddScriptPath("media/script/common");
    Run("note(package.path)");
    EXPECT_EQ(Log(), ";media/script/?.lua;media/script/common/?.lua");
}

}  // namespace
