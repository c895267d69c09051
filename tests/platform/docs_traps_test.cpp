// The scripts of docs/traps.md, each played in gamehost in the guide's movie: the guide shows each file as it is,
// the lines it prints and those it writes to standard error, and playing the script prints exactly those lines,
// writes exactly those (tracebacks left out) and draws what the guide says at the places it names.
#include <gtest/gtest.h>

#include <stb_image.h>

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

const std::string kDocsTrapsGuide = kelo_test::SourcePath("docs/traps.md");
const std::string kDir = kelo_test::SourcePath("docs/traps/");

// A pixel of the last frame and the colour the guide says it shows.
struct Spot {
    int x, y;
    uint8_t r, g, b;
};

struct Example {
    const char* script;  // file of docs/traps/
    const char* input;   // gamehost --input lines, or ""
    std::vector<std::string> lines;
    std::vector<std::string> errors = {};  // standard error without its tracebacks
    std::vector<Spot> spots = {};
};

// Standard error as the guide shows it: a traceback's lines (its heading and the tab-indented frames) left out.
std::vector<std::string> ErrorLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (!line.empty() && line[0] != '\t' && line != "stack traceback:") lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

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
    const std::string guide = kelo_test::ReadWholeFile(kDocsTrapsGuide);
    ASSERT_FALSE(guide.empty()) << "cannot read " << kDocsTrapsGuide;
    const std::string movie = kelo_test::ReadWholeFile(kDir + "movie.json");
    const std::string script = kelo_test::ReadWholeFile(kDir + example.script);
    ASSERT_FALSE(movie.empty());
    ASSERT_FALSE(script.empty());
    EXPECT_NE(guide.find(script), std::string::npos) << "the guide no longer shows " << example.script << " as it is";
    for (const std::vector<std::string>* block : {&example.lines, &example.errors}) {
        std::string shown;
        for (const std::string& line : *block) shown += "    " + line + "\n";
        EXPECT_NE(guide.find(shown), std::string::npos) << "the guide no longer shows what it prints:\n" << shown;
    }

    kelo_test::TempDir dir;
    const std::map<std::string, std::string> files = {
        {"media/script/main.lua", script},
        {"media/sound/beep.wav", kelo_test::ToneWave(22050, 2205, 880.0, 0.4)},
        {"media/sound/theme.ogg", kelo_test::ToneOgg(22050, 22050, 220.0, 0.2)},
        {"media/font/DejaVuSans.ttf", kelo_test::ReadWholeFile(kelo::kTestFontPath)},
        {"media/image/tiles.png", Image(64, 32)},
        {"media/data/broken.json", R"({"best": 12 "name": "ada"})"},
        {"media/spine/arm.json", kelo_test::ReadWholeFile(kDir + "arm.json")},
        {"media/spine/arm.atlas", kelo_test::ReadWholeFile(kDir + "arm.atlas")},
    };
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, files, &error)) << error;
    EXPECT_EQ(kelo_test::ReadWholeFile(dir.Join("game.build.log")), "") << "kelo-movie warned";
    const std::string shot = dir.Join("shot.png");
    std::string args = "--headless --frames 60 --dt 0.0334 --size 320x240 --documents '" + dir.Join("documents") +
                       "' --screenshot '" + shot + "' ";
    if (*example.input) args += "--input '" + dir.Write("input.txt", example.input) + "' ";
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, args + "'" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, example.lines) << run.out;
    EXPECT_EQ(ErrorLines(run.err), example.errors) << run.err;
    if (example.spots.empty()) return;
    const std::string png = kelo_test::ReadWholeFile(shot);
    int w = 0, h = 0, n = 0;
    stbi_uc* image =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    for (const Spot& s : example.spots) {
        const stbi_uc* p = image + (size_t(s.y) * size_t(w) + size_t(s.x)) * 4;
        EXPECT_NEAR(p[0], s.r, 8) << s.x << "," << s.y;
        EXPECT_NEAR(p[1], s.g, 8) << s.x << "," << s.y;
        EXPECT_NEAR(p[2], s.b, 8) << s.x << "," << s.y;
    }
    stbi_image_free(image);
}

INSTANTIATE_TEST_SUITE_P(
    Guide, DocsTraps,
    ::testing::Values(
        Example{"labels.lua", "", {"fill at first 0x00000000", "fill now 0xFFFFFFFF"}},
        Example{"objects.lua",
                "",
                {"moved to 0.0,0.0", "values from the old object: 0", "tostring(star:GetX()) works: false", "before",
                 "nil as text: nil"}},
        Example{"sound.lua",
                "10 down 1 50 50\n12 up 1 50 50\n20 down 1 60 60\n22 up 1 60 60\n",
                {"beep is a table", "beep 1", "beep 2"}},
        Example{"keys.lua",
                "5 key 97 down\n6 key 32 down\n7 key 13 down\n8 key 27 down\n9 key 82 down\n",
                {"key down 97 a", "key down 32 space", "key down 13 return", "key down 27 escape", "key down 82 up"}},
        Example{"tiles.lua", "", {"tile set true"}},
        Example{"physics.lua", "", {"after 1.5 s the box rests at y = 6.0 m"}},
        Example{"positions.lua",
                "5 down 1 230 190\n6 up 1 230 190\n",
                {"GetWorldPos(0, 0): 230, 50", "GetRelativePos(game, 0, 0): 230, 190",
                 "pointer at 230, 190; GetMousePos: 230, 190"}},
        Example{"xml.lua",
                "",
                {"alone: true, first tag read back: player", "wrapped: true, first tag read back: settings, music 0.5",
                 "player before any markup label: Ada Lovelace", "player after one was drawn: Ada  Lovelace"},
                {"xml.writeFile: the table's own xml field (\"settings\") and attributes are not written: the table "
                 "is the document, a list of top-level elements (write {element})"}},
        Example{"paths.lua",
                "",
                {"cell (0, 0) after SetWalkability(2, 1, 1): 1", "path found: true", "points: 12",
                 "first point: 48, 16 (cell 1, 0)"}},
        // A tile of row 2 over the first marker; the second marker's red over row 2.
        Example{
            "map_children.lua", "", {"depths 0 and 33"}, {}, {{16, 80, 0x80, 0x60, 0x40}, {80, 80, 0xE0, 0x50, 0x50}}},
        Example{"classes.lua",
                "",
                {"the placed badge: nil", "Badge made badge", "Badge made second", "the added badge: badge"}},
        Example{"errors.lua",
                "",
                {"errors raised: 7"},
                {"failure 1", "failure 2", "gamehost: a problem repeated; each distinct line is printed only once",
                 "failure 3", "failure 4", "failure 5", "Error handler stopped."}},
        Example{"saves.lua",
                "",
                {"documents end with /: false", "temporary ends with /: true", "saved: true", "best: 12",
                 "nil, file not exist.", "nil, Missing a comma or '}' after an object member."}},
        Example{
            "skeleton.lua", "", {"skeleton: table, reason: nil"}, {"LoadFile:media/spine/arm.png: file not found"}}),
    [](const ::testing::TestParamInfo<Example>& info) {
        std::string name = info.param.script;
        name = name.substr(0, name.find('.'));
        return name;
    });

}  // namespace
