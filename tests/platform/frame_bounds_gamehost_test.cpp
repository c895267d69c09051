// Scripts cannot make a frame take without bound: a huge play speed and a huge text field both leave every frame
// ending well within a second.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"

namespace {

// Each frame traces the wall-clock seconds since the one before ended; the third runs the case's chunk, once the
// host's first frames are behind: they set up drawing, a small text field included (the software renderer compiles
// each new kind of draw once, which may take a second). The label loads the FreeType font text fields draw with.
std::string FrameBoundsMovie(const std::string& chunk) {
    return R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
  "symbols": [{"type": "font", "name": "Sans", "file": "font.ttf"}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 2,
    "script": "if not timed then timed = true local clock = package.preload['socket.core']().gettime local frames, last = 0, clock() function game:onEnterFrame() frames = frames + 1 trace(string.format('frame %d %.3f', frames, clock() - last)) if frames == 1 then sys.addTextInput(0, 40, 100, 30, 'warm', false) elseif frames == 3 then )" +
           chunk + R"( end last = clock() end end",
    "elements": [{"type": "label", "width": 60, "height": 30, "font_size": 20, "text": "x"}]}]}]}]
})";
}

struct FrameBoundsCase {
    const char* name;
    const char* chunk;
};

class FrameBounds : public ::testing::TestWithParam<FrameBoundsCase> {};

TEST_P(FrameBounds, EveryFrameEndsWithinASecond) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", FrameBoundsMovie(GetParam().chunk),
                                          {{"media/font/font.ttf", kelo_test::ReadWholeFile(kelo::kTestFontPath)}},
                                          &error))
        << error;
    const int frames = 12;
    // `timeout` ends a host that hangs, which is the fault this guards against.
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames " + std::to_string(frames) + " --dt 0.0334 --size 320x240 '" + dir.Join("game") + "'",
        "timeout -s KILL 60 ");
    ASSERT_EQ(run.status, 0) << run.err;
    int seen = 0;
    for (const std::string& line : run.lines) {
        int frame = 0;
        double seconds = 0;
        if (std::sscanf(line.c_str(), "frame %d %lf", &frame, &seconds) != 2) continue;
        ++seen;
        // Frame 4's time holds the drawing of frame 3, the first with the chunk's effect, and its own update.
        if (frame >= 4) {
            EXPECT_LT(seconds, 1.0) << "frame " << frame;
        }
    }
    EXPECT_GE(seen, frames - 2) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameBounds,
    ::testing::Values(FrameBoundsCase{"HugePlaySpeed", "player:SetPlaySpeed(1e300)"},
                      FrameBoundsCase{"HugeTextField",
                                      "sys.addTextInput(0, 100, 2^20, 2^20, string.rep('x', 1000), false)"},
                      FrameBoundsCase{"HugeSecureTextField",
                                      "sys.addTextInput(-2^20, 2^20, 2^20, 2^20, string.rep('x', 1000), true)"}),
    [](const ::testing::TestParamInfo<FrameBoundsCase>& info) { return std::string(info.param.name); });

}  // namespace
