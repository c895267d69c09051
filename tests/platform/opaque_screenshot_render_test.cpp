// gamehost's screenshot is the screen as it shows: the colours in the frame buffer, opaque everywhere, even where a
// translucent item left the buffer's alpha below 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

// Canvas = screen: a 50% black rectangle over the left half of a (64, 96, 160) background.
const char kShadeMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x4060A0", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 10,
    "script": "if not drawn then drawn = true local c = game:CreateEmptyMovieClip('shade') c:SetLineStyle(1, 0x80000000) c:Rectangle(32, 48) end"}]}]}]
})";

TEST(OpaqueScreenshotRender, ATranslucentItemShowsBlendedAndOpaque) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kShadeMovie, {}, &error)) << error;
    const std::string png = dir.Join("shot.png");
    for (const char* context : {"", "--gles1 "}) {
        SCOPED_TRACE(*context ? "ES 1.1" : "ES 2");
        const kelo_test::GameHostRun run =
            kelo_test::RunGameHost(dir, std::string(context) +
                                            "--headless --frames 3 --dt 0.0334 --size 64x48 "
                                            "--screenshot '" +
                                            png + "' '" + dir.Join("game") + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        const kelo_test::Screenshot shot(png);
        ASSERT_TRUE(shot.Loaded()) << png;
        ASSERT_EQ(shot.w, 64);
        ASSERT_EQ(shot.h, 48);
        EXPECT_TRUE(kelo_test::NearColour(shot.At(10, 20), 0x203050, 2)) << std::hex << shot.At(10, 20);
        EXPECT_EQ(shot.At(50, 20), 0x4060A0u);
        int translucent = 0;
        for (int y = 0; y < shot.h; ++y)
            for (int x = 0; x < shot.w; ++x) translucent += shot.AlphaAt(x, y) != 255;
        EXPECT_EQ(translucent, 0);
    }
}

}  // namespace
