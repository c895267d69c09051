// The scripts of docs/traps.md, each played in gamehost in the guide's movie: the guide shows each file as it is and
// the lines it prints, and playing the script prints exactly those lines, with nothing on standard error.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tests/support/test_png.h"
#include "tests/support/test_sound.h"

namespace {

const std::string kGuide = kelo_test::SourcePath("docs/traps.md");
const std::string kDir = kelo_test::SourcePath("docs/traps/");

struct Example {
    const char* script;  // file of docs/traps/
    const char* input;   // gamehost --input lines, or ""
    std::vector<std::string> lines;
};

std::string Image(int width, int height) {
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const bool left = (i / 4) % size_t(width) < size_t(width) / 2;
        rgba[i] = left ? 0x80 : 0x40;
        rgba[i + 1] = left ? 0x60 : 0xA0;
        rgba[i + 2] = 0x40;
        rgba[i + 3] = 0xFF;
    }
    return kelo_test::EncodePng(width, height, rgba);
}

void PrintTo(const Example& e, std::ostream* out) { *out << e.script; }

class DocsTraps : public ::testing::TestWithParam<Example> {};

TEST_P(DocsTraps, TheGuidesScriptPrintsWhatTheGuideShows) {
    const Example& example = GetParam();
    const std::string guide = kelo_test::ReadWholeFile(kGuide);
    ASSERT_FALSE(guide.empty()) << "cannot read " << kGuide;
    const std::string movie = kelo_test::ReadWholeFile(kDir + "movie.json");
    const std::string script = kelo_test::ReadWholeFile(kDir + example.script);
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(script.empty());
    EXPECT_NE(guide.find(script), std::string::npos) << "the guide no longer shows " << example.script << " as it is";
    std::string shown;
    for (const std::string& line : example.lines) shown += "    " + line + "\n";
    EXPECT_NE(guide.find(shown), std::string::npos) << "the guide no longer shows what it prints:\n" << shown;

    kelo_test::TempDir dir;
    const std::map<std::string, std::string> files = {
        {"media/script/main.lua", script},
        {"media/sound/beep.wav", kelo_test::ToneWave(22050, 2205, 880.0, 0.4)},
        {"media/sound/theme.ogg", kelo_test::ToneOgg(22050, 22050, 220.0, 0.2)},
        {"media/font/DejaVuSans.ttf", kelo_test::ReadWholeFile(kelo::kTestFontPath)},
        {"media/image/tiles.png", Image(64, 32)},
    };
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, files, &error)) << error;
    EXPECT_EQ(kelo_test::ReadWholeFile(dir.Join("game.build.log")), "") << "kelo-movie warned";
    std::string args = "--headless --frames 60 --dt 0.0334 --size 320x240 ";
    if (*example.input) args += "--input '" + dir.Write("input.txt", example.input) + "' ";
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, args + "'" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, example.lines) << run.out;
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Guide, DocsTraps,
    ::testing::Values(Example{"labels.lua", "", {"fill at first 0x00000000", "fill now 0xFFFFFFFF"}},
                      Example{"objects.lua",
                              "",
                              {"moved to 0.0,0.0", "values from the old object: 0",
                               "tostring(star:GetX()) works: false", "before", "nil as text: nil"}},
                      Example{"sound.lua",
                              "10 down 1 50 50\n12 up 1 50 50\n20 down 1 60 60\n22 up 1 60 60\n",
                              {"beep is a table", "beep 1", "beep 2"}},
                      Example{"keys.lua",
                              "5 key 97 down\n6 key 32 down\n7 key 13 down\n8 key 27 down\n9 key 82 down\n",
                              {"key down 97 a", "key down 32 space", "key down 13 return", "key down 27 escape",
                               "key down 82 up"}},
                      Example{"tiles.lua", "", {"tile set true"}},
                      Example{"physics.lua", "", {"after 1.5 s the box rests at y = 6.0 m"}}),
    [](const ::testing::TestParamInfo<Example>& info) {
        std::string name = info.param.script;
        name = name.substr(0, name.find('.'));
        return name;
    });

}  // namespace
