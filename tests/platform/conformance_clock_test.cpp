// The player's fixed-step clock and life-cycle notices as a game sees them through gamehost --dt: at 32 frames per
// second (one step = 1/32 s, exact in binary) a command queued at every tick reports getTime() and
// player:GetDeltaTime() when an advancing update delivers it. The host's first tick has an elapsed time of zero
// (the layer's start asks the director for it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/game_bundle.h"

namespace {

// The keyframe script runs on each entry of the one-frame layer; the `loaded` global makes
// main.lua (prelude plus case code) run only once, and a failed loadfile traces 'no main' in place
// of the "> " reports.
const char* kConformanceClockMovie = R"({
 "header": {"frame_rate": 32, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 1, "script":
   "if not loaded then loaded = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main') end end"
 }]}]}]
})";

// The tick number arrives as a string, so tonumber is needed before comparing it with `zeroAt`;
// cases that never set `zeroAt` compare with nil and never call SetNextDeltaTimeZero.
const char* kConformanceClockPrelude = R"(
function onTick(G, k)
  print(string.format('> %s %g %g', k, getTime(), player:GetDeltaTime()))
  if tonumber(k) == zeroAt then player:SetNextDeltaTimeZero() end
end
function onEnterBackground(G) print('> background') end
function onEnterForeground(G) print('> foreground') end
)";

// One host run per case: `dt` goes to --dt as written, `frames` is both --frames and the number of
// queued onTick commands, and `expected` lists only output lines that start with "> ".
struct ClockCase {
    const char* name;
    const char* dt;
    const char* lua;  // after the prelude
    int frames;
    const char* extraInput;  // before each tick's onTick command
    std::vector<std::string> expected;
};

class ClockConformance : public ::testing::TestWithParam<ClockCase> {};

// Builds a bundle whose main.lua is the prelude plus the case's code, queues one onTick command
// per tick after the case's extra input, runs the host, and compares the "> " lines.
TEST_P(ClockConformance, AdvancesDeliverQueuedCommands) {
    const ClockCase& c = GetParam();
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kConformanceClockMovie,
                                          {{"media/script/main.lua", std::string(kConformanceClockPrelude) + c.lua}},
                                          &error))
        << error;
    std::string input = c.extraInput;
    // Each line is "<tick> command onTick <tick>", so for 4 frames ticks 0 to 3 each queue a
    // command whose argument is its own tick number.
    for (int tick = 0; tick < c.frames; ++tick)
        input += std::to_string(tick) + " command onTick " + std::to_string(tick) + "\n";
    dir.Write("input.txt", input);
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames " + std::to_string(c.frames) + " --dt " + c.dt + " --size 320x240 --documents '" +
                 dir.Join("docs") + "' --input '" + dir.Join("input.txt") + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines = kelo_test::LinesStartingWith(run.lines, "> ");
    // Keeps one line: in the 49-frame case, tick 48 reports getTime 48 × 0.0625 = 3 with a
    // two-step delta of 0.0625.
    if (c.frames > 40) lines.erase(lines.begin(), lines.end() - 1);  // long runs: the last report only
    EXPECT_EQ(lines, c.expected) << c.name << "\n" << run.err;
}

// With dt 0.0625 (two steps), tick 0 reports time 0 and a one-step delta, and tick 1 reports
// 0.0625. From tick 2 on, each advance is two steps: time grows 0.0625 a tick and the delta is
// 0.0625.
const ClockCase kClockCases[] = {
    {"two steps a tick: after the zero first tick, one advance of two steps per tick",
     "0.0625",
     "",
     4,
     "",
     {"> 0 0 0.03125", "> 1 0.0625 0.03125", "> 2 0.125 0.0625", "> 3 0.1875 0.0625"}},
    {"a stall adds only two steps",
     "10",
     "",
     4,
     "",
     {"> 0 0 0.03125", "> 1 0.0625 0.03125", "> 2 0.125 0.0625", "> 3 0.1875 0.0625"}},
    {"dt 0: one step at first, then no update advances or drains a queue", "0", "", 4, "", {"> 0 0 0.03125"}},
    {"half a step a tick: every other update advances; the waiting command arrives with the next one",
     "0.015625",
     "",
     5,
     "",
     {"> 0 0 0.03125", "> 1 0.03125 0.03125", "> 2 0.03125 0.03125", "> 3 0.0625 0.03125", "> 4 0.0625 0.03125"}},
    {"play speed 2 doubles the fed and the total time",
     "0.015625",
     "player:SetPlaySpeed(2)",
     3,
     "",
     {"> 0 0 0.03125", "> 1 0.03125 0.03125", "> 2 0.0625 0.03125"}},
    {"play speed 0: nothing advances after the first step, but the background delivers every command at once",
     "0.0625",
     "player:SetPlaySpeed(0)",
     6,
     "3 background\n4 foreground\n",
     {"> 0 0 0.03125", "> 1 0 0.03125", "> 2 0 0.03125", "> background"}},
    {"SetNextDeltaTimeZero: the next tick counts no time yet advances once from an empty accumulator",
     "0.0625",
     "zeroAt = 1",
     4,
     "",
     {"> 0 0 0.03125", "> 1 0.0625 0.03125", "> 2 0.0625 0.03125", "> 3 0.125 0.03125"}},
    {"the background delivers at once and stops the ticks' updates; the foreground arrives with the next advance in "
     "queue order (it does not zero the next elapsed time)",
     "0.0625",
     "",
     5,
     "2 background\n3 foreground\n",
     {"> 0 0 0.03125", "> 1 0.0625 0.03125", "> background", "> 2 0.125 0.0625", "> foreground", "> 3 0.125 0.0625",
      "> 4 0.1875 0.0625"}},
    {"getTime after three seconds of play", "0.0625", "", 49, "", {"> 48 3 0.0625"}},
};

// Each ClockCase becomes one test instance; on failure, the case's `name` is printed by the EXPECT
// in the test body.
INSTANTIATE_TEST_SUITE_P(Conformance, ClockConformance, ::testing::ValuesIn(kClockCases));

}  // namespace
