// Labels changed after they were drawn draw as labels made with their final properties, in the frame of the change
// and in the next one, where nothing changed: one property a case (tests/platform/lua/label_changes.lua), markup
// labels given plain text (label_markup_changes.lua), and text pages filled by many labels, emptied and filled
// again (text_pages.lua).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/change_cells.h"
#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"

namespace {

const char kSymbols[] = R"({"type": "font", "name": "Sans", "file": "DejaVuSans.ttf"})";

kelo_test::CellsGame LabelGame(const std::string& cases, int height) {
    kelo_test::CellsGame game;
    game.symbols = kSymbols;
    game.files["media/font/DejaVuSans.ttf"] = kelo_test::ReadWholeFile(kelo::kTestFontPath);
    game.casesLua = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/platform/lua/" + cases));
    game.width = 256;
    game.height = height;
    return game;
}

class LabelChangesRender : public ::testing::TestWithParam<bool> {};

TEST_P(LabelChangesRender, LabelsChangedAfterDrawingDrawAsFreshOnes) {
    kelo_test::TempDir dir;
    const std::string fonts = dir.Join("game/media/font");
    std::filesystem::create_directories(fonts);
    const struct {
        const char* name;
        const char* size;
    } bitmapFonts[] = {{"Small", "11"}, {"Big", "18"}};
    for (const auto& font : bitmapFonts) {
        const std::string command = kelo_test::BinDir() + "/kelo-font '" + kelo::kTestFontPath + "' " + font.size +
                                    " '" + fonts + "' " + font.name + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << font.name;
    }
    kelo_test::CellsGame game = LabelGame("label_changes.lua", 320);
    ASSERT_FALSE(game.casesLua.empty());
    game.files["media/font/font.xml"] =
        R"(<fonts><list fontName="Small" fileName="Small.fnt"/><list fontName="Big" fileName="Big.fnt"/></fonts>)";
    game.gles1 = GetParam();
    kelo_test::ExpectChangedCellsDrawAsFresh(dir, game);
}

// A label once drawn from markup keeps drawing its markup runs after it was given plain text, and shows nothing at
// all when the plain text came before its first draw.
TEST(LabelMarkupChangesRender, MarkupLabelsGivenPlainTextShowThePlainText) {
    kelo_test::TempDir dir;
    const kelo_test::CellsGame game = LabelGame("label_markup_changes.lua", 64);
    ASSERT_FALSE(game.casesLua.empty());
    kelo_test::ExpectChangedCellsDrawAsFresh(dir, game);
}

TEST_P(LabelChangesRender, TextPagesFilledEmptiedAndFilledAgainShowEachLabelsOwnText) {
    kelo_test::TempDir dir;
    kelo_test::CellsGame game = LabelGame("text_pages.lua", 384);
    ASSERT_FALSE(game.casesLua.empty());
    game.gles1 = GetParam();
    kelo_test::ExpectChangedCellsDrawAsFresh(dir, game);
}

INSTANTIATE_TEST_SUITE_P(Api, LabelChangesRender, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Gles1" : "Gles2"; });

}  // namespace
