// Drawing items end to end: a script draws with a clip's pen (band lines, a rectangle, a circle band, a triangle)
// and gamehost's screenshot shows each where the pen put it; a cleared canvas shows nothing, and a clip rectangle
// cuts a fill.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

// Canvas = screen, so canvas units are screenshot pixels (y down).
const char kDrawingItemsMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 10,
    "script": "if not drawn then drawn = true local f = loadfile('media/script/draw.lua', tostring) f() end"}]}]}]
})";

const char kDraw[] = R"(
local c = game:CreateEmptyMovieClip('canvas')
c:SetLineStyle(4, 0xFFFF0000) c:MoveTo(4, 8) c:LineTo({{60, 8}})
c:SetLineStyleRGBA(1, 0, 255, 0, 255) c:MoveTo(8, 20) c:Rectangle(16, 12)
c:SetLineStyle(2, 0xFF0000FF) c:MoveTo(46, 30) c:Circle(10, 1)
c:SetLineStyle(1, 0xFFFFFF00) c:MoveTo(2, 38) c:Triangle(12, 0, 0, 8)
local gone = game:CreateEmptyMovieClip('gone')
gone:SetLineStyle(1, 0xFFFFFFFF) gone:MoveTo(30, 38) gone:Rectangle(8, 8) gone:ClearCanvas()
-- A moved clip carries its drawing with it.
local moved = game:CreateEmptyMovieClip('moved')
moved:SetLineStyle(1, 0xFFFF00FF) moved:Rectangle(4, 4) moved:SetPos(56, 40)
-- A clip rectangle cuts plain fills as it cuts images: an 8 x 16 rectangle shows only its 4 x 8 top left.
local boxed = game:CreateEmptyMovieClip('boxed')
boxed:SetClipRect(0, 0, 4, 8)
boxed:SetLineStyle(1, 0xFF00FFFF) boxed:Rectangle(8, 16) boxed:SetPos(26, 14)
)";

TEST(DrawingItemsRender, PenDrawingShowsWhereThePenPutIt) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kDrawingItemsMovie, {{"media/script/draw.lua", kDraw}}, &error))
        << error;
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {32, 8, 0xFF0000, "line band"},
        {32, 13, 0x000000, "below the band"},
        {16, 26, 0x00FF00, "rectangle"},
        {27, 26, 0x000000, "right of the rectangle"},
        {46, 20, 0x0000FF, "top of the circle"},
        {46, 30, 0x000000, "inside the circle"},
        {4, 40, 0xFFFF00, "triangle"},
        {33, 41, 0x000000, "cleared canvas"},
        {57, 41, 0xFF00FF, "moved clip's rectangle"},
        {27, 16, 0x00FFFF, "clipped rectangle inside its clip"},
        {32, 16, 0x000000, "clipped rectangle right of its clip"},
        {27, 26, 0x000000, "clipped rectangle below its clip"},
    };
    const std::string png = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 3 --dt 0.0334 --size 64x48 --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const kelo_test::Screenshot shot(png);
    ASSERT_TRUE(shot.Loaded()) << png;
    ASSERT_EQ(shot.w, 64);
    ASSERT_EQ(shot.h, 48);
    for (const auto& p : probes) EXPECT_EQ(shot.At(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

}  // namespace
