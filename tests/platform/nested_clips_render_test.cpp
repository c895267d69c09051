// Clips nested in clips, each with a transform and a colour of its own: the image at the bottom lands where the
// product of the transforms puts it, in the product of the colours, and a clip of the chain changed after it was
// drawn (the top, the middle, the leaf) draws as a chain made that way (tests/platform/lua/nested_changes.lua).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/change_cells.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/white_image_scene.h"

namespace {

// Positions and sizes in the comments are in screen pixels.
const char kChains[] = R"(
local function clip(parent, name, x, y, scale, rotation, colour)
  local c = parent:CreateEmptyMovieClip(name)
  c:SetPos(x, y) c:SetScale(scale, scale) c:SetRotate(rotation) c:SetAlphaColor(colour)
  return c
end
-- a1 (20, 10) x2, green halved; a2 (28, 16), red halved; a3 (32, 20) x1, blue quartered; a4 (40, 20) turned half
-- round; a5 (44, 26) turned back, alpha halved; a6 (46, 27): the white image covers 46..53 x 27..34.
local a1 = clip(game, 'a1', 20, 10, 2, 0, 0xFFFF80FF)
local a2 = clip(a1, 'a2', 4, 3, 1, 0, 0xFF80FFFF)
local a3 = clip(a2, 'a3', 2, 2, 0.5, 0, 0xFFFFFF40)
local a4 = clip(a3, 'a4', 8, 0, 1, 180, 0xFFFFFFFF)
local a5 = clip(a4, 'a5', -4, -6, 1, 180, 0x80FFFFFF)
local a6 = clip(a5, 'a6', 2, 1, 1, 0, 0xFFFFFFFF)
a6:AddSymbol('White', 'w')
-- A sibling of a2 under a1 takes a1's colour and its own, not a2's: b2 (80, 16) x2, red taken out: 80..95 x 16..31.
local b2 = clip(a1, 'b2', 30, 3, 1, 0, 0xFF00FFFF)
b2:AddSymbol('White', 'w')
-- Sixteen deep from (4, 60), each one (2, 1) further; d8 takes out green and blue, d12 doubles the scale, so d16
-- is at (26, 71) + 4 x (4, 2) = (42, 79) and the image covers 42..57 x 79..94.
local parent = game
for i = 1, 16 do
  parent = clip(parent, 'd' .. i, i == 1 and 4 or 2, i == 1 and 60 or 1, i == 12 and 2 or 1, 0,
                i == 8 and 0xFFFF0000 or 0xFFFFFFFF)
end
parent:AddSymbol('White', 'w')
trace('built')
)";

TEST(NestedClipsRender, TransformsAndColoursMultiplyDownTheTree) {
    kelo_test::TempDir dir;
    kelo_test::WhiteImageScene scene;
    scene.background = "0x000000";
    scene.width = 128;
    scene.height = 112;
    scene.script = kChains;
    scene.frames = 3;
    kelo_test::GameHostRun run;
    std::string error;
    const std::unique_ptr<kelo_test::Screenshot> played = kelo_test::PlayWhiteImageScene(dir, scene, &run, &error);
    ASSERT_NE(played, nullptr) << error;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "built").size(), 1u) << run.out << run.err;
    const kelo_test::Screenshot& shot = *played;
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        // 255 x 1/2 (a2) x 1/2 (a5's alpha over black), 255 x 1/2 (a1) x 1/2, 255 x 1/4 (a3) x 1/2
        {50, 30, 0x404020, "six deep: inside"},         {46, 27, 0x404020, "six deep: top left"},
        {53, 34, 0x404020, "six deep: bottom right"},   {45, 30, 0x000000, "six deep: left of it"},
        {54, 30, 0x000000, "six deep: right of it"},    {50, 26, 0x000000, "six deep: above it"},
        {50, 35, 0x000000, "six deep: below it"},       {88, 24, 0x0080FF, "sibling: inside"},
        {80, 16, 0x0080FF, "sibling: top left"},        {95, 31, 0x0080FF, "sibling: bottom right"},
        {79, 24, 0x000000, "sibling: left of it"},      {96, 24, 0x000000, "sibling: right of it"},
        {88, 32, 0x000000, "sibling: below it"},        {50, 87, 0xFF0000, "sixteen deep: inside"},
        {42, 79, 0xFF0000, "sixteen deep: top left"},   {57, 94, 0xFF0000, "sixteen deep: bottom right"},
        {41, 87, 0x000000, "sixteen deep: left of it"}, {58, 87, 0x000000, "sixteen deep: right of it"},
        {50, 78, 0x000000, "sixteen deep: above it"},   {50, 95, 0x000000, "sixteen deep: below it"},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(kelo_test::NearColour(shot.At(p.x, p.y), p.colour, 3))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << shot.At(p.x, p.y) << ", want " << p.colour;
}

TEST(NestedClipsRender, ClipsChangedAfterDrawingDrawAsFreshOnes) {
    kelo_test::TempDir dir;
    ASSERT_TRUE(kelo_test::WriteSpriteImages(dir));
    kelo_test::CellsGame game;
    game.symbols = kelo_test::kSpriteImageSymbols;
    game.background = "0x406080";
    game.casesLua = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/platform/lua/nested_changes.lua"));
    ASSERT_FALSE(game.casesLua.empty());
    game.width = 240;
    game.height = 288;
    kelo_test::ExpectChangedCellsDrawAsFresh(dir, game);
}

}  // namespace
