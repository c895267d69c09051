// Labels given texts far longer than they show, drawn by gamehost: a megabyte without a space on a 100 x 20 label
// draws, in its box, exactly what the text's first few hundred letters draw; and a line that no break can shorten
// (every glyph wider than the box) still draws, in a texture no larger than a texture can be.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"

namespace {

const char kLongLabelMovie[] = R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 320, 64]},
 "symbols": [{"type": "font", "name": "Sans", "file": "DejaVuSans.ttf"}],
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 3,
  "script": "if not ran then ran = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main') end end"
 }]}]}]
})";

// label(x, text, size): a white 100 x 20 label at (x, 0).
const char kLongLabelPrelude[] = R"(
function label(x, text, size)
  local l = game:AddLabel(100, 20, "Sans", text, size, 0, "l" .. x)
  l:SetFillColor(0xFFFFFFFF)
  l:SetPos(x, 0)
end
)";

struct LongLabelCase {
    const char* name;
    const char* script;
    const char* reference;  // a run whose box must draw the same, or ""
};

void PrintTo(const LongLabelCase& c, std::ostream* out) { *out << c.name; }

// The red channel of the screenshot of a run of the script: 320 x 64 pixels.
std::vector<uint8_t> Shot(const char* script) {
    kelo_test::TempDir dir;
    std::string error;
    EXPECT_TRUE(
        kelo_test::MakeGameBundle(dir, "game", kLongLabelMovie,
                                  {{"media/script/main.lua", std::string(kLongLabelPrelude) + script},
                                   {"media/font/DejaVuSans.ttf", kelo_test::ReadWholeFile(kelo::kTestFontPath)}},
                                  &error))
        << error;
    const std::string shot = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 2 --dt 0.033 --size 320x64 --screenshot '" + shot + "' '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string png = kelo_test::ReadWholeFile(shot);
    int w = 0, h = 0, n = 0;
    stbi_uc* image =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &n, 4);
    std::vector<uint8_t> red;
    if (image && w == 320 && h == 64) {
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) red.push_back(image[i * 4]);
    }
    stbi_image_free(image);
    return red;
}

class LongLabelText : public ::testing::TestWithParam<LongLabelCase> {};

TEST_P(LongLabelText, DrawsWhatItsBoxShows) {
    const LongLabelCase& c = GetParam();
    const std::vector<uint8_t> shot = Shot(c.script);
    ASSERT_EQ(shot.size(), 320u * 64u);
    int lit = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 100; ++x) lit += shot[size_t(y) * 320 + size_t(x)] > 128;
    }
    EXPECT_GT(lit, 40) << "the label shows its text";
    for (int y = 22; y < 64; ++y) {
        for (int x = 0; x < 320; ++x) {
            ASSERT_EQ(shot[size_t(y) * 320 + size_t(x)], 0) << "below the box: " << x << "," << y;
        }
    }
    if (*c.reference) {
        EXPECT_EQ(shot, Shot(c.reference));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LongLabelText,
    ::testing::Values(
        LongLabelCase{"AMegabyteWithoutSpaces", "label(0, string.rep('a', 1024 * 1024), 12)",
                      "label(0, string.rep('a', 300), 12)"},
        LongLabelCase{"AMegabyteOfWordsAndLines", "label(0, string.rep('ab cd\\nefgh ', 100 * 1024), 12)",
                      "label(0, string.rep('ab cd\\nefgh ', 30), 12)"},
        // Every glyph is wider than the box: the line cannot break, and the text is as wide as 200000 glyphs.
        LongLabelCase{"ALineNoBreakCanShorten", "label(0, string.rep('W', 200000), 60)", ""}));

}  // namespace
