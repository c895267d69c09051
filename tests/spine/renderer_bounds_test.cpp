// What scripts and the pointer read of items showing skeletons and emitters, through gamehost: their renderers
// report all-zero bounds, so neither the items nor the clips holding them grow with the pose, take hit tests or
// pointer events over it; culling alone follows the pose, so skeletons whose origin lies off screen still draw.
//
//   game (root, 320 x 128 canvas, a hidden rectangle over all of it so that the root takes the pointer everywhere)
//   +- holder  empty clip at 0, 0
//   |  +- hero  the hero skeleton at (100, 40): red body 92..108 x 32..48, green arm 132..148
//   +- fx      an emitter at (200, 40)
//   +- edge    the hero at (-20, 70): its body off screen, its arm at 12..28
//   +- far     empty clip at (-20, 100) holding only the hero at its origin: the arm at 12..28
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

using kelo_test::NearColour;

const char kBoundsMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x404040", "fit_mode": 1, "canvas": [0, 0, 320, 128]},
  "scenes": [{"layers": [
    {"name": "main", "keyframes": [{"duration": 10,
      "script": "if not placed then placed = true local f, e = loadfile('media/script/scene.lua', tostring) if not f then trace(e) end f() end"}]},
    {"name": "bg", "keyframes": [{"duration": 10,
      "elements": [{"type": "rectangle", "width": 320, "height": 128, "display": 1}]}]}]}]
})";

// Every frame traces "reads FRAME" and the values that must never change: the renderers' rectangles, the holder's
// rectangle and box, the item's box and the hit tests over the skeleton's body.
const char kBoundsScene[] = R"(
local spine = package.preload.spine()
local A, H = "media/spine/hero.atlas", "media/spine/hero.json"
local function show(clip, name, x, y)
  local s = assert(spine.buildSkeleton(H, A))
  s:update(0)
  local o = clip:CreateObject(s, name)
  o:SetPos(x, y)
  return o
end
local holder = game:CreateEmptyMovieClip("holder")
local hero = show(holder, "hero", 100, 40)
local e = assert(spine.buildEmitter("media/fx/dot.json"))
e:update(0.5)
local fx = game:CreateObject(e, "fx")
fx:SetPos(200, 40)
show(game, "edge", -20, 70)
local far = game:CreateEmptyMovieClip("far")
far:SetPos(-20, 100)
show(far, "hero", 0, 0)

local function rect(...) return table.concat({...}, " ") end
local frame = 0
local function report()
  trace("reads " .. frame .. " | hero renderer " .. rect(hero:GetRendererRect()) ..
        " | fx renderer " .. rect(fx:GetRendererRect()) ..
        " | holder bound " .. rect(holder:GetBound()) .. " | holder aabb " .. rect(holder:GetAABB()) ..
        " | hero aabb " .. rect(hero:GetAABB()) ..
        " | holder hit " .. tostring(holder:GetHitTest(100, 44)) .. " " .. tostring(holder:GetHitTest(140, 40)) ..
        " | hero hit " .. tostring(hero:GetHitTest(100, 44)))
end
report()
function game:onEnterFrame()
  frame = frame + 1
  report()
end
function holder:onMouseDown(x, y, n, phase) trace("down holder " .. tostring(phase)) end
function game:onMouseDown(x, y, n, phase) trace("down game " .. tostring(phase)) end
trace("scene ready")
)";

TEST(ObjectRendererBounds, ScriptsAndThePointerSeeNoPoseWhileCullingFollowsIt) {
    std::map<std::string, std::string> files = spine_test::HeroAndDotFiles();
    files["media/script/scene.lua"] = kBoundsScene;
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kBoundsMovie, files, &error)) << error;
    // Pointer down over the held skeleton's body on tick 3 (after two draws), and up again.
    const std::string input = dir.Join("input.txt");
    std::ofstream(input) << "3 down 1 100 44\n4 up 1 100 44\n";
    const std::string png = dir.Join("shot.png");
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 5 --dt 0.0334 --size 320x128 --input '" + input +
                                        "' --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "scene ready").size(), 1u) << run.out << run.err;

    // Before any draw and after every one alike.
    const std::string reads =
        " | hero renderer 0.0 0.0 0.0 0.0 | fx renderer 0.0 0.0 0.0 0.0 | holder bound 100.0 40.0 0.0 0.0"
        " | holder aabb 0.0 0.0 0.0 0.0 | hero aabb 100.0 40.0 0.0 0.0 | holder hit false false | hero hit false";
    const std::vector<std::string> lines = kelo_test::LinesStartingWith(run.lines, "reads ");
    ASSERT_GE(lines.size(), 5u) << run.out;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], "reads " + std::to_string(i) + reads);

    // The press reached the root, which takes it where nothing above handles it; the holder's rectangle never
    // grew over the skeleton, so the holder was never asked.
    EXPECT_TRUE(kelo_test::LinesStartingWith(run.lines, "down holder").empty()) << run.out;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "down game false").size(), 1u) << run.out;

    const kelo_test::Screenshot shot(png);
    ASSERT_TRUE(shot.Loaded()) << png;
    ASSERT_EQ(shot.w, 320);
    ASSERT_EQ(shot.h, 128);
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {100, 40, 0xFF0000, "the held skeleton's body"},
        {140, 40, 0x00FF00, "the held skeleton's arm"},
        {20, 70, 0x00FF00, "the arm of a skeleton whose origin is off screen"},
        {20, 100, 0x00FF00, "the arm of a skeleton whose clip holds nothing else, its origin off screen"},
        {40, 100, 0x404040, "beside that arm"},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(NearColour(shot.At(p.x, p.y), p.colour, 3))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << shot.At(p.x, p.y);
}

}  // namespace
