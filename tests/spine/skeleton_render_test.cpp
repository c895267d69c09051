// Skeletons drawn by gamehost: each shown by an Object item of the root, read back from the screenshot. The
// canvas is the screen (canvas units are pixels, y down), the background grey 0x404040; the hero's body is a red
// 16 x 16 square centred on its item, its arm a green one 40 px to the right (see spine_test_data.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace {

using kelo_test::NearColour;

const char kSkeletonMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x404040", "fit_mode": 1, "canvas": [0, 0, 640, 128]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 10,
    "script": "if not drawn then drawn = true local f, e = loadfile('media/script/scene.lua', tostring) if not f then trace(e) end f() end"}]}]}]
})";

// Row 1 at y 24 and row 2 at y 88, items 64 px apart from x 24.
const char kSkeletonScene[] = R"(
local spine = package.preload.spine()
local A = "media/spine/hero.atlas"
local function show(json, column, row, name)
  local s = assert(spine.buildSkeleton(json, A))
  s:update(0)
  local o = game:CreateObject(s, name or ("s" .. column .. "_" .. row))
  o:SetPos(24 + 64 * column, row == 1 and 24 or 88)
  return s, o
end
local H = "media/spine/hero.json"
show(H, 0, 1)
show(H, 1, 1):setSlotColor("body", 0xFF808080)
show(H, 2, 1):setSlotColor("body", 0x00FFFFFF)
show(H, 3, 1):setSlotColor(nil, 0x00FFFFFF)
local _, half = show(H, 4, 1)
half:SetAlphaDepth(0.5)
for column, mode in pairs({[5] = 1, [6] = 2, [7] = 3, [8] = 17, [9] = 0x12}) do
  local s = show("media/spine/blend" .. column .. ".json", column, 1)
  s:setSlotBlend("body", mode)
  s:setAttachment("arm", nil)
end
-- Clip rectangles: rectangle 0 the body's right half in white, rectangle 1 its left half in half grey.
local clipped = show(H, 0, 2)
clipped:setClipRect(0, {0, -8, 8, 16})
clipped:setClipRect(1, -8, -8, 8, 16)
clipped:setClipColor(1, 0xFF808080)
show("media/spine/mesh.json", 1, 2)
show("media/spine/clip.json", 2, 2)
-- Depth: a blue image below the skeleton, a white one above it.
local below = game:AddShapeImage("below")
below:SetImage("media/image/blue.png")
below:SetPos(24 + 64 * 3 - 20, 88 - 20)
below:SetZOrder(1)
local _, middle = show(H, 3, 2)
middle:SetZOrder(2)
local above = game:AddShapeImage("above")
above:SetImage("media/image/white.png")
above:SetPos(24 + 64 * 3 + 2, 88 - 4)
above:SetZOrder(3)
-- Released while its item stays: nothing drawn.
show(H, 4, 2):release()
-- Shown by two items, one of which leaves: the other draws nothing.
local _, first = show(H, 6, 2, "first")
local copy = first:Duplicate("copy")
copy:SetPos(24 + 64 * 5, 88)
first:Remove()
trace("scene ready")
)";

std::string MeshJson() {
    using S = std::string;
    using V = std::vector<double>;
    spine::writer::SkeletonWriter w;
    w.bone("root").slot("m", "root", {{"attachment", S("m")}});
    w.attachment("default", "m", "m",
                 {{"type", S("mesh")},
                  {"path", S("white")},
                  {"uvs", V{0, 1, 1, 1, 0.5, 0}},
                  {"triangles", V{0, 1, 2}},
                  {"vertices", V{-8, -8, 8, -8, 0, 8}},
                  {"hull", 3.0}});
    return w.text();
}

std::string ClipJson() {
    using S = std::string;
    using V = std::vector<double>;
    spine::writer::SkeletonWriter w;
    w.bone("root").bone("arm", "root", {{"x", 40.0}});
    w.slot("clip", "root", {{"attachment", S("c")}})
        .slot("body", "root", {{"attachment", S("body")}})
        .slot("arm", "arm", {{"attachment", S("arm")}});
    w.attachment("default", "clip", "c",
                 {{"type", S("clipping")},
                  {"end", S("body")},
                  {"vertexCount", 4.0},
                  {"vertices", V{-8, -8, 0, -8, 0, 8, -8, 8}}});
    w.attachment("default", "body", "body", {{"path", S("red")}, {"width", 16.0}, {"height", 16.0}});
    w.attachment("default", "arm", "arm", {{"path", S("green")}, {"width", 16.0}, {"height", 16.0}});
    return w.text();
}

int X(int column) { return 24 + 64 * column; }

TEST(SkeletonRender, ColoursBlendsClipsMeshesDepthAndReleasedSkeletons) {
    std::map<std::string, std::string> files = spine_test::HeroFiles();
    for (int column = 5; column <= 9; ++column)
        files["media/spine/blend" + std::to_string(column) + ".json"] = spine_test::HeroJson();
    files["media/spine/mesh.json"] = MeshJson();
    files["media/spine/clip.json"] = ClipJson();
    files["media/image/blue.png"] = kelo_test::SolidPng(40, 0, 0, 255);
    files["media/image/white.png"] = kelo_test::SolidPng(8, 255, 255, 255);
    files["media/script/scene.lua"] = kSkeletonScene;
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kSkeletonMovie, files, &error)) << error;
    const std::string png = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 3 --dt 0.0334 --size 640x128 --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "scene ready").size(), 1u) << run.out << run.err;
    const kelo_test::Screenshot shot(png);
    ASSERT_TRUE(shot.Loaded()) << png;
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 128);

    const uint32_t grey = 0x404040, red = 0xFF0000, green = 0x00FF00;
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {X(0), 24, red, "plain body"},
        {X(0) + 40, 24, green, "plain arm"},
        {X(0) + 12, 24, grey, "between body and arm"},
        {X(1), 24, 0x800000, "slot colour 0xFF808080"},
        {X(2), 24, grey, "slot alpha 0"},
        {X(2) + 40, 24, green, "the other slot of that skeleton"},
        {X(3), 24, grey, "skeleton alpha 0: body"},
        {X(3) + 40, 24, grey, "skeleton alpha 0: arm"},
        {X(4), 24, 0x9F2020, "item alpha 127: premultiplied red over grey"},
        {X(5), 24, 0xFF4040, "additive"},
        {X(6), 24, 0x400000, "multiply"},
        {X(7), 24, 0xFF4040, "screen"},
        {X(8), 24, 0x000000, "packed 17: zero, zero"},
        {X(9), 24, grey, "packed 0x12: zero, one"},
        {X(0) - 4, 88, 0x800000, "clip rectangle 1, its colour"},
        {X(0) + 4, 88, red, "clip rectangle 0"},
        {X(0) + 40, 88, grey, "outside both clip rectangles"},
        {X(1), 92, 0xFFFFFF, "inside the mesh triangle"},
        {X(1) - 6, 82, grey, "outside the mesh triangle"},
        {X(2) - 4, 88, red, "inside the clipping polygon"},
        {X(2) + 4, 88, grey, "clipped away"},
        {X(2) + 40, 88, green, "after the clip's end slot"},
        {X(3) - 6, 88, red, "skeleton over the lower image"},
        {X(3) + 6, 88, 0xFFFFFF, "upper image over the skeleton"},
        {X(3) - 15, 88, 0x0000FF, "lower image"},
        {X(4), 88, grey, "released skeleton"},
        {X(5), 88, grey, "copy of an item that left"},
        {X(6), 88, grey, "item that left"},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(NearColour(shot.At(p.x, p.y), p.colour, 3))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << shot.At(p.x, p.y);
}

}  // namespace
