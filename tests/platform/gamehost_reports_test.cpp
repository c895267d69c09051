// What gamehost says when a game's data is wrong: each failure that used to pass in silence gives one line on
// standard error; a game whose data is right gives none, and --verbose adds the loads and the lookups that found
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tests/support/test_sound.h"

namespace {

// A label in the FreeType font of the symbol "Sans" (file `fontFile`), and a frame script that runs `script` once
// and then lets the game play on for a few frames.
std::string GamehostReportsMovie(const std::string& fontFile, const std::string& script) {
    return R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "symbols": [{"type": "font", "name": "Sans", "file": ")" +
           fontFile + R"("}, {"type": "sound", "name": "Beep", "file": "beep.wav"},
    {"type": "movieclip", "name": "Dot", "timeline": {"layers": [{"name": "l", "keyframes": [{"elements": [
      {"type": "rectangle", "width": 4, "height": 4, "fill_color": "0xFFFFFFFF"}]}]}]}}],
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2, "elements": [
    {"type": "label", "name": "score", "x": 0, "y": 0, "width": 60, "height": 30, "font_size": 20,
     "fill_color": "0xFFFFFFFF", "text": "42"}],
    "script": "if not ran then ran = true spine = package.preload.spine() )" +
           script + R"( end"}]}]}]
})";
}

std::string FontBytes() { return kelo_test::ReadWholeFile(kelo::kTestFontPath); }

// Everything the good game reads: the font, a sound, a particle configuration and a script.
std::map<std::string, std::string> GoodFiles() {
    return {{"media/font/DejaVuSans.ttf", FontBytes()},
            {"media/sound/beep.wav", kelo_test::ToneWave(22050, 2205, 440.0, 0.5)},
            {"media/particle/sparks.json", R"({"maxParticles": 10, "particleLifespan": 1})"},
            {"media/script/main.lua", "return 1"}};
}

// The good game's script: a sound, an emitter, a script file and a known symbol.
const char* kGoodScript =
    "local beep = game:AddSymbol('Beep', 'beep') beep:Play() "
    "local sparks = spine.buildEmitter('media/particle/sparks.json') "
    "local main = loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring) "
    "trace('good', tostring(beep ~= nil), tostring(sparks ~= nil), tostring(main()))";

kelo_test::GameHostRun GamehostReportsPlay(const kelo_test::TempDir& dir, const std::string& flags) {
    return kelo_test::RunGameHost(dir,
                                  flags + " --headless --frames 4 --dt 0.0334 --size 64x48 '" + dir.Join("game") + "'");
}

TEST(GameHostReports, AGoodGameWritesNothingAndItsLoadsOnlyWithVerbose) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", GamehostReportsMovie("DejaVuSans.ttf", kGoodScript), GoodFiles(),
                                          &error))
        << error;
    const kelo_test::GameHostRun quiet = GamehostReportsPlay(dir, "");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.lines, std::vector<std::string>{"good:true:true:1"}) << quiet.out;
    EXPECT_EQ(quiet.err, "");

    const kelo_test::GameHostRun verbose = GamehostReportsPlay(dir, "--verbose");
    ASSERT_EQ(verbose.status, 0) << verbose.err;
    const std::vector<std::string> err = kelo_test::NonEmptyLines(verbose.err);
    for (const char* line : {"LoadFont:media/font/DejaVuSans.ttf, 1 face(s)", "LoadEffect:media/sound/beep.wav",
                             "LoadJson:media/particle/sparks.json", "LoadParticle:media/particle/sparks.json"})
        EXPECT_EQ(kelo_test::CountLines(err, line), 1u) << line << "\n" << verbose.err;
    // The bundle has no package: the loose files are played.
    EXPECT_EQ(std::count_if(err.begin(), err.end(),
                            [](const std::string& line) {
                                return line.rfind("MountPackage:/", 0) == 0 &&
                                       line.find("/game/bpk.dat: not mounted") != std::string::npos;
                            }),
              1)
        << verbose.err;
}

struct Failure {
    const char* name;
    const char* fontFile;                      // the font symbol's file; the good files hold DejaVuSans.ttf
    std::map<std::string, std::string> files;  // added to (or replacing) the good files
    const char* script;
    bool verbose;                    // the line is a diagnostic: only with --verbose
    std::vector<std::string> lines;  // the lines on standard error; the last may end early (a code that varies)
};

// GoogleTest would print the bytes of a case.
void PrintTo(const Failure& f, std::ostream* out) { *out << f.name; }

bool Matches(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].rfind(want[i], 0) != 0) return false;
    return true;
}

class GameHostFailureReport : public ::testing::TestWithParam<Failure> {};

TEST_P(GameHostFailureReport, SaysWhatWentWrongOnce) {
    const Failure& f = GetParam();
    kelo_test::TempDir dir;
    std::map<std::string, std::string> files = GoodFiles();
    for (const auto& file : f.files) files[file.first] = file.second;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", GamehostReportsMovie(f.fontFile, f.script), files, &error))
        << error;

    const kelo_test::GameHostRun quiet = GamehostReportsPlay(dir, "");
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    if (f.verbose) {
        EXPECT_EQ(kelo_test::CountLines(kelo_test::NonEmptyLines(quiet.err), f.lines[0]), 0u)
            << "a diagnostic, not a problem: " << quiet.err;
        const kelo_test::GameHostRun verbose = GamehostReportsPlay(dir, "--verbose");
        ASSERT_EQ(verbose.status, 0) << verbose.err;
        EXPECT_EQ(kelo_test::CountLines(kelo_test::NonEmptyLines(verbose.err), f.lines[0]), 1u) << verbose.err;
    } else {
        // The problem alone, once, though the label is drawn on every frame.
        EXPECT_TRUE(Matches(kelo_test::NonEmptyLines(quiet.err), f.lines)) << quiet.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, GameHostFailureReport,
    ::testing::Values(
        Failure{"MissingFont", "Gone.ttf", {}, "", false, {"LoadFont:media/font/Gone.ttf: file not found"}},
        Failure{"UndecodableFont",
                "Broken.ttf",
                {{"media/font/Broken.ttf", "this is no TrueType font"}},
                "",
                false,
                {"LoadFont:media/font/Broken.ttf: not a font FreeType can read (face 0, error "}},
        Failure{"MissingParticleFile",
                "DejaVuSans.ttf",
                {},
                "spine.buildEmitter('media/particle/gone.json')",
                false,
                {"LoadParticle:media/particle/gone.json: file not found or empty"}},
        Failure{"BrokenParticleFile",
                "DejaVuSans.ttf",
                {{"media/particle/broken.json", "{\"maxParticles\": "}},
                "spine.buildEmitter('media/particle/broken.json')",
                false,
                {"LoadJson:media/particle/broken.json: not valid JSON (at byte 17)",
                 "LoadParticle:media/particle/broken.json: not a JSON object"}},
        Failure{"MissingSkeletonAtlas",
                "DejaVuSans.ttf",
                {},
                "spine.buildSkeleton('media/hero.json', 'media/hero.atlas')",
                false,
                {"LoadSkeleton:media/hero.json,media/hero.atlas: no atlas:media/hero.atlas"}},
        Failure{"MissingSkeletonDataAhead",
                "DejaVuSans.ttf",
                {},
                "spine.loadSkeletonData('media/hero.json', 'media/hero.atlas')",
                false,
                {"LoadSkeleton:media/hero.json,media/hero.atlas: no atlas:media/hero.atlas"}},
        Failure{"UnknownSymbolAdded",
                "DejaVuSans.ttf",
                {},
                "game:AddSymbol('Bep', 'beep')",
                true,
                {"AddSymbol:Bep: no symbol of that name"}},
        Failure{"UnknownSymbolChanged",
                "DejaVuSans.ttf",
                {},
                "game:AddSymbol('Dot', 'dot'):ChangeSymbol('Nope')",
                true,
                {"ChangeSymbol:Nope: no symbol of that name"}},
        Failure{"MissingJsonFile",
                "DejaVuSans.ttf",
                {},
                "spine.buildEmitter('media/particle/gone.json')",
                true,
                {"LoadJson:media/particle/gone.json: file not found"}}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// Without a sound device (here: ALSA alone, with an empty configuration, so that it has none on any machine) the game
// runs silent with one line of the host's own,
// none of the audio libraries'.
TEST(GameHostReports, NoSoundDeviceIsOneLine) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", GamehostReportsMovie("DejaVuSans.ttf", kGoodScript), GoodFiles(),
                                          &error))
        << error;
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 4 --dt 0.0334 --size 64x48 '" + dir.Join("game") + "'",
                               "ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH=/dev/null ");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.lines, std::vector<std::string>{"good:true:true:1"}) << run.out;
    EXPECT_EQ(kelo_test::NonEmptyLines(run.err),
              std::vector<std::string>{"gamehost: no sound device, so the game runs silent (ALSOFT_DRIVERS=null "
                                       "SDL_AUDIODRIVER=dummy choose the silent drivers without this line)"})
        << run.err;
}

// A script file's error names the file, shortened from the left as Lua shortens file names, for a loose script in a
// deep folder; and an error met on every frame is printed once, with one note that copies were dropped.
TEST(GameHostReports, ScriptErrorsNameTheirFileAndRepeatsAreNotedOnce) {
    kelo_test::TempDir dir;
    const std::string deep = "media/script/enemies/of/the/cave/with/a/rather/long/folder/name/";
    std::map<std::string, std::string> files = GoodFiles();
    files[deep + "enemy.lua"] = "local M = {}\nfunction M.step()\n  return nil + 1\nend\nreturn M";
    const std::string script = "enemy = loadfile(sys.getResourcePath() .. '/" + deep +
                               "enemy.lua', tostring)() function game:onEnterFrame() enemy.step() end";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", GamehostReportsMovie("DejaVuSans.ttf", script), files, &error))
        << error;
    const kelo_test::GameHostRun run = GamehostReportsPlay(dir, "");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> err = kelo_test::NonEmptyLines(run.err);
    ASSERT_FALSE(err.empty());
    EXPECT_NE(err[0].find("/enemy.lua:3: attempt to perform arithmetic on a nil value"), std::string::npos) << run.err;
    EXPECT_EQ(err[0].find("[string"), std::string::npos) << run.err;
    EXPECT_EQ(kelo_test::CountLines(err, err[0]), 1u) << run.err;
    EXPECT_EQ(kelo_test::CountLines(err, "gamehost: a problem repeated; each distinct line is printed only once"), 1u)
        << run.err;
}

}  // namespace
