// Neighbouring images drawn one after another, each in a state of its own (colour, alpha, blending, grayscale,
// hidden), show the colour their own state gives over the background, whether they were made in that state or
// switched to it after they had been drawn plain: no state leaks into a neighbour through a shared draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/white_image_scene.h"

namespace {

// Row 'made' (y 4) has each image in its state from the start; row 'switched' (y 20) has them plain until update 3.
const char kRow[] = R"(
local states = {
  function(q) end,
  function(q) q:SetAlphaColor(0xFF00FF00) end,
  function(q) q:SetAlphaColor(0xFF0000FF) end,
  function(q) q:SetAlphaColor(0xFF404040) q:SetBlendType(0x1) end,
  function(q) q:SetAlphaColor(0x80FFFFFF) end,
  function(q) q:SetAlphaColor(0xFFFF0000) q:SetBlendType(0x2) end,
  function(q) q:SetVisible(false) end,
  function(q) q:SetAlphaColor(0xFFFF0000) end,
  function(q) end,
  function(q) q:SetAlphaColor(0xFF808080) q:SetBlendType(0x100) end,
  function(q) q:SetAlphaColor(0xFF808080) q:SetBlendType(0x200) end,
}
local function row(name, y)
  local clip = game:CreateEmptyMovieClip(name)
  clip:SetPos(0, y)
  local list = {}
  for k = 1, #states do
    list[k] = clip:AddSymbol('White', 'w' .. k)
    list[k]:SetPos(4 + (k - 1) * 12, 0)
  end
  return list
end
local made, switched = row('made', 4), row('switched', 20)
for k, state in ipairs(states) do state(made[k]) end
local updates = 0
function game:onEnterFrame()
  updates = updates + 1
  if updates == 3 then for k, state in ipairs(states) do state(switched[k]) end end
end
trace('built', #states)
)";

TEST(DrawStatesRender, NeighboursShowTheirOwnStatesMadeOrSwitched) {
    kelo_test::TempDir dir;
    kelo_test::WhiteImageScene scene;
    scene.background = "0x406080";
    scene.width = 136;
    scene.height = 32;
    scene.script = kRow;
    scene.frames = 5;
    kelo_test::GameHostRun run;
    std::string error;
    const std::unique_ptr<kelo_test::Screenshot> played = kelo_test::PlayWhiteImageScene(dir, scene, &run, &error);
    ASSERT_NE(played, nullptr) << error;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "built:11").size(), 1u) << run.out << run.err;
    const kelo_test::Screenshot& shot = *played;
    // The background is (0x40, 0x60, 0x80).
    const struct {
        uint32_t colour;
        const char* what;
    } expected[] = {
        {0xFFFFFF, "plain"},
        {0x00FF00, "green multiply"},
        {0x0000FF, "blue multiply"},
        {0x80A0C0, "additive, a quarter grey added to the background"},
        {0xA0B0C0, "half alpha over the background"},
        {0x363636, "grayscale of red (0.2125 x 255)"},
        {0x406080, "hidden: the background"},
        {0xFF0000, "red multiply"},
        {0xFFFFFF, "plain after red"},
        {0x203040, "multiply blending: the background times one half"},
        {0xA0B0C0, "screen blending: one half plus half the background"},
    };
    for (int row = 0; row < 2; ++row) {
        for (size_t k = 0; k < sizeof expected / sizeof expected[0]; ++k) {
            const int x = 8 + int(k) * 12, y = 8 + row * 16;
            EXPECT_TRUE(kelo_test::NearColour(shot.At(x, y), expected[k].colour, 3))
                << (row ? "switched: " : "made: ") << expected[k].what << " at " << x << "," << y << ": " << std::hex
                << shot.At(x, y) << ", want " << expected[k].colour;
        }
    }
}

}  // namespace
