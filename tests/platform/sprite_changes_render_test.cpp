// Placed images and shapes changed after they were drawn draw as items made with their final properties: in the
// frame of the change and in the next one, where nothing changed (tests/platform/lua/sprite_changes.lua holds the
// cases, tests/platform/lua/change_cells.lua plays them).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/change_cells.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"

namespace {

const char kShapeSymbols[] = R"(
  {"type": "movieclip", "name": "Shapes", "timeline": {"layers": [{"keyframes": [{"duration": 1, "elements": [
    {"type": "rectangle", "name": "rect", "width": 10, "height": 6, "fill_color": "0xFF20C0FF"},
    {"type": "triangle", "name": "tri", "x": 2, "y": 10, "x1": 10, "y1": 0, "x2": 0, "y2": 10,
     "fill_color": "0xFFFFC020"}]}]}]}},
  {"type": "movieclip", "name": "Shapes2", "timeline": {"layers": [{"keyframes": [{"duration": 1, "elements": [
    {"type": "rectangle", "name": "rect", "x": 4, "width": 14, "height": 8, "fill_color": "0xFFFF4080"},
    {"type": "triangle", "name": "tri", "x": 2, "y": 12, "x1": 12, "y1": 8, "x2": 0, "y2": 10,
     "fill_color": "0xFF40FF40"}]}]}]}})";

class SpriteChangesRender : public ::testing::TestWithParam<bool> {};

TEST_P(SpriteChangesRender, ItemsChangedAfterDrawingDrawAsFreshOnes) {
    kelo_test::TempDir dir;
    ASSERT_TRUE(kelo_test::WriteSpriteImages(dir));
    kelo_test::CellsGame game;
    game.symbols = std::string(kelo_test::kSpriteImageSymbols) + "," + kShapeSymbols;
    game.background = "0x406080";  // blending over black would hide additive and screen modes
    game.casesLua = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/platform/lua/sprite_changes.lua"));
    ASSERT_FALSE(game.casesLua.empty());
    game.width = 256;
    game.height = 256;
    game.gles1 = GetParam();
    kelo_test::ExpectChangedCellsDrawAsFresh(dir, game);
}

INSTANTIATE_TEST_SUITE_P(Api, SpriteChangesRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gles1" : "Gles2"; });

}  // namespace
