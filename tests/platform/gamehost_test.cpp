// gamehost: its command line and input scripts, and whole runs of bundles built with the project's tools.
#include "platform/host/host_input.h"
#include "platform/host/host_options.h"
#include "platform/host/input_script.h"

#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// A bundle of one 30 fps scene whose first frame loads media/script/main.lua.
const char* kGamehostMovie = R"({
  "header": {"frame_rate": 30, "background": "0x336699", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2,
    "script": "if not loaded then loaded = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main') end end"
  }]}]}]
})";

// Every handler traces only when `phase` is false or nil and returns `not phase`, and `at` rounds
// each coordinate to the nearest integer (10.5 gives 11), so a test can look for exact lines such
// as "down 0 100,100" in the host's output.
const char* kGamehostMainLua = R"(
local frames = 0
function game:onEnterFrame(dt) frames = frames + 1 trace("frame " .. frames) end
local function at(x, y) return string.format("%d,%d", math.floor(x + 0.5), math.floor(y + 0.5)) end
function game:onMouseDown(x, y, n, phase) if not phase then trace("down " .. n .. " " .. at(x, y)) end return not phase end
function game:onMouseMove(x, y, n, phase) if not phase then trace("move " .. n .. " " .. at(x, y)) end return not phase end
function game:onMouseUp(x, y, n, phase) if not phase then trace("up " .. n .. " " .. at(x, y)) end return not phase end
function game:onWheel(x, y, n, phase, d) if not phase then trace("wheel " .. n .. " " .. at(x, y) .. " " .. d) end return not phase end
function game:onKeyDown(k, phase) if not phase then trace("keydown " .. k) end return not phase end
function game:onKeyUp(k, phase) if not phase then trace("keyup " .. k) end return not phase end
function onInputText(G, id, text) trace("text " .. id .. " [" .. text .. "]") end
function onBonus(G, a, b, c) trace("bonus [" .. a .. "][" .. b .. "][" .. c .. "]") end
function onQueued(G, a) trace("queued " .. a) end
function onEnterBackground(G) trace("background") end
function onEnterForeground(G) trace("foreground") end
function onAsk(G) sendCommand("vibrate", 5) trace("asked") end
trace("ready")
)";

// Builds the bundle with kelo-movie; false when the tool fails.
bool MakeBundle(const kelo_test::TempDir& dir, const std::string& name, const std::string& movie) {
    // Passes no error string, so the tool's own message is lost and the caller learns only true or
    // false; main.lua is the bundle's only extra file.
    return kelo_test::MakeGameBundle(dir, name, movie, {{"media/script/main.lua", kGamehostMainLua}}, nullptr);
}

// Index of the first line equal to `line` at or after `from`; -1 when absent.
long GamehostFind(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
    // Compares whole lines, not prefixes, and returns a signed index so that -1 can mean absent:
    // in {"ready", "frame 1"}, "frame 1" gives 1.
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line) return long(i);
    return -1;
}

}  // namespace

// Each case is rejected for one thing: a flag without its value, a negative or partly numeric
// count, a NaN or negative step, a zero or too large side, a size without "x", an unknown flag, a
// second bundle or an empty screenshot path.
TEST(HostOptions, ValidAndInvalidCommandLines) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
    } cases[] = {
        {{}, true},
        {{"--headless", "--frames", "5", "--dt", "0.04", "--size", "320x240", "--gles1", "bundle"}, true},
        {{"--screenshot", "a.png", "--input", "in.txt", "--documents", "docs"}, true},
        {{"--frames"}, false},
        {{"--frames", "-1"}, false},
        {{"--frames", "3x"}, false},
        {{"--dt", "-0.5"}, false},
        {{"--dt", "nan"}, false},
        {{"--size", "0x10"}, false},
        {{"--size", "640"}, false},
        {{"--size", "99999x10"}, false},
        {{"--bogus"}, false},
        {{"one", "two"}, false},
        {{"--screenshot", ""}, false},
    };
    for (const Case& c : cases) {
        // argv[0] is the program name, as a real command line would have it.
        std::vector<const char*> argv{"gamehost"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        HostOptions options;
        std::string error;
        EXPECT_EQ(ParseHostOptions(int(argv.size()), argv.data(), &options, &error), c.ok)
            << (c.args.empty() ? "" : c.args[0]) << " " << error;
        // A rejected command line must also say why.
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    const char* argv[] = {"gamehost", "--headless", "--frames", "5", "--dt", "0.04", "--size", "320x240", "b"};
    HostOptions o;
    std::string error;
    // The count 9 is the length of the array above.
    ASSERT_TRUE(ParseHostOptions(9, argv, &o, &error));
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 5);
    EXPECT_DOUBLE_EQ(o.fixedDelta, 0.04);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 240);
    EXPECT_EQ(o.bundle, "b");
}

// The events come back sorted by tick, and a tie keeps file order: "3 up" is the text's second
// line but fourth in the result. Comments and blank lines give no event but still count as lines,
// so twelve lines give ten events.
TEST(InputScript, ReadsEveryEventKindInTickOrder) {
    const std::string text =
        "# comment\n"
        "3 up 1 10 20\n"
        "\n"
        "1 down 1 10.5 20\n"
        "2 move 3 11 21\n"
        "2 wheel 1 5 6 -2.5\n"
        "4 key 65 down\n"
        "4 text 7  two  words\n"
        "5 command onBonus 5\n"
        "5 command onAll a b c\n"
        "6 background\n"
        "7 foreground\n";
    std::vector<ScriptedInput> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript(text, &events, &error)) << error;
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0].kind, ScriptedInput::kDown);
    EXPECT_EQ(events[0].tick, 1);
    EXPECT_FLOAT_EQ(events[0].x, 10.5f);
    EXPECT_EQ(events[1].kind, ScriptedInput::kMove);
    EXPECT_EQ(events[1].id, 3);
    EXPECT_EQ(events[2].kind, ScriptedInput::kWheel);
    EXPECT_FLOAT_EQ(events[2].delta, -2.5f);
    EXPECT_EQ(events[3].kind, ScriptedInput::kUp);
    EXPECT_EQ(events[3].line, 2);
    EXPECT_EQ(events[4].kind, ScriptedInput::kKey);
    EXPECT_EQ(events[4].id, 65);
    EXPECT_TRUE(events[4].down);
    EXPECT_EQ(events[5].kind, ScriptedInput::kText);
    EXPECT_EQ(events[5].id, 7);
    // The text is whatever follows the single space after the id, so the doubled space leaves one
    // leading space.
    EXPECT_EQ(events[5].text, " two  words");
    EXPECT_EQ(events[6].text, "onBonus");
    EXPECT_EQ(events[6].args, std::vector<std::string>{"5"});
    EXPECT_EQ(events[7].args, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(events[8].kind, ScriptedInput::kBackground);
    EXPECT_EQ(events[9].kind, ScriptedInput::kForeground);
}

// Covers a bad or negative tick, a missing or unknown kind, an id of 0, too few or too many
// fields, a non-numeric, NaN or infinite number, a key outside 0-255, a key direction other than
// down or up, text without an id, and a command with no name or with four arguments.
TEST(InputScript, MalformedLinesNameTheirLine) {
    const struct {
        const char* line;
    } cases[] = {
        {"x down 1 2 3"},
        {"-1 down 1 2 3"},
        {"1"},
        {"1 jump"},
        {"1 down 0 2 3"},
        {"1 down 1 2"},
        {"1 down 1 2 3 4"},
        {"1 move 1 a 3"},
        {"1 wheel 1 2 3"},
        {"1 wheel 1 2 3 inf"},
        {"1 key 256 down"},
        {"1 key -1 up"},
        {"1 key 65 sideways"},
        {"1 text"},
        {"1 text x hi"},
        {"1 command"},
        {"1 command a 1 2 3 4"},
        {"1 background now"},
        {"1 down 99999999999 2 3"},
        {"1 down 1 nan 3"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptedInput> events;
        std::string error;
        EXPECT_FALSE(ParseInputScript(std::string("0 key 65 down\n\n") + c.line + "\n", &events, &error)) << c.line;
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << c.line << " -> " << error;
    }
}

// A symbol below 0x40000000 gives its own value. One with that bit set falls back to its scancode
// if the scancode is below 256, and otherwise gives -1, as a negative symbol does.
TEST(HostInput, KeyCodesStayInsideTheKeyMap) {
    const struct {
        int32_t sym, scancode, code;
    } cases[] = {
        {'a', 4, 'a'},  // ASCII keys give their character
        {' ', 44, ' '},
        {27, 41, 27},                 // escape
        {0x40000000 | 58, 58, 58},    // F1: no ASCII value, its scancode
        {0x40000000 | 300, 300, -1},  // a scancode beyond the 256-entry key map is dropped
        {-5, -1, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(HostInputMapper::KeyCode(c.sym, c.scancode), c.code) << c.sym;
}

// Each test gets a fresh temporary folder holding a freshly built "game" bundle, and fails early
// if the gamehost binary is not in the build's bin folder.
class GameHostRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kelo_test::BinDir() + "/gamehost")) << kelo_test::BinDir();
        ASSERT_TRUE(MakeBundle(dir, "game", kGamehostMovie));
    }
    kelo_test::TempDir dir;
};

// The script's pointer id 1 must reach the handlers as 0 ("down 0"), a missing command argument as
// an empty string ("bonus [5][][]"), and the wheel's delta as a Lua float, hence "2.0".
TEST_F(GameHostRun, ScriptedInputReachesTheHandlers) {
    // 320x240 window, canvas of the same size: window (x, y) is canvas (x, y).
    dir.Write("input.txt",
              "2 down 1 100 100\n"
              "3 move 1 120 110\n"
              "4 up 1 120 110\n"
              "5 wheel 1 50 60 2\n"
              "6 key 65 down\n"
              "6 key 65 up\n"
              "7 text 7 hello world\n"
              "7 command onBonus 5\n"
              "7 command onAsk\n"
              "9 command onQueued x\n"
              "9 background\n"
              "11 foreground\n");
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 14 --dt 0.04 --size 320x240 --documents '" + dir.Join("docs") +
                                        "' --input '" + dir.Join("input.txt") + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = run.lines;
    // "ready" is traced when main.lua runs, so its absence means the bundle's script never loaded.
    ASSERT_GE(GamehostFind(lines, "ready"), 0) << run.out;
    for (const char* expected : {"down 0 100,100", "move 0 120,110", "up 0 120,110", "wheel 0 50,60 2.0", "keydown 65",
                                 "keyup 65", "text 7 [hello world]", "bonus [5][][]", "asked"})
        EXPECT_GE(GamehostFind(lines, expected), 0) << expected << "\n" << run.out;
    // The script's vibration is a line on standard error only with --verbose.
    EXPECT_EQ(run.err.find("gamehost: vibrate"), std::string::npos) << run.err;

    // Ticks 0-8 advance; tick 9 queues a command and goes to the background, which delivers both at once, before
    // any further frame; ticks 9 and 10 do not advance; the foreground arrives with the advance of tick 11.
    const long frame9 = GamehostFind(lines, "frame 9"), queued = GamehostFind(lines, "queued x"),
               background = GamehostFind(lines, "background"), frame10 = GamehostFind(lines, "frame 10"),
               foreground = GamehostFind(lines, "foreground");
    // Every line must be found first; a missing one would be -1 and make the order checks below
    // meaningless.
    ASSERT_TRUE(frame9 >= 0 && queued >= 0 && background >= 0 && frame10 >= 0 && foreground >= 0) << run.out;
    EXPECT_LT(frame9, queued);
    EXPECT_LT(queued, background);
    EXPECT_LT(background, frame10);
    EXPECT_LT(frame10, foreground);
    // Of the 14 ticks, ticks 0-8 give frames 1-9, ticks 9 and 10 give none, and ticks 11-13 give
    // frames 10-12, so frame 12 exists and frame 13 must not.
    EXPECT_EQ(GamehostFind(lines, "frame 13"), -1) << "background ticks must not advance\n" << run.out;
    EXPECT_GE(GamehostFind(lines, "frame 12"), 0) << run.out;
}

TEST_F(GameHostRun, MalformedInputFailsWithItsLine) {
    dir.Write("input.txt", "0 down 1 1 1\n1 key 300 down\n");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 2 --input '" + dir.Join("input.txt") + "' '" + dir.Join("game") + "'");
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(kelo_test::NonEmptyLines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
    // The input script is rejected before the game runs, so the script traces nothing.
    EXPECT_EQ(run.out, "");
}

// Four ways for the movie to be unreadable: no app.kelo at all, text that is no movie, the first
// half of a real movie, and a bundle folder that does not exist. Each must fail with exactly one
// line that mentions the movie.
TEST_F(GameHostRun, BundlesWhoseMovieCannotLoadFailWithOneLine) {
    dir.Write("empty/media/readme.txt", "no movie here");
    dir.Write("garbage/app.kelo", "this is not a movie");
    // This is the movie SetUp built for "game", so "cut" is truncated real data.
    const std::string cut = kelo_test::ReadWholeFile(dir.Join("game/app.kelo"));
    dir.Write("cut/app.kelo", cut.substr(0, cut.size() / 2));
    for (const char* bundle : {"empty", "garbage", "cut", "missing"}) {
        const kelo_test::GameHostRun run =
            kelo_test::RunGameHost(dir, "--headless --frames 3 '" + dir.Join(bundle) + "'");
        EXPECT_NE(run.status, 0) << bundle;
        const std::vector<std::string> err = kelo_test::NonEmptyLines(run.err);
        ASSERT_EQ(err.size(), 1u) << bundle << ":\n" << run.err;
        EXPECT_NE(err[0].find("movie"), std::string::npos) << err[0];
    }
}

TEST_F(GameHostRun, ScreenshotHoldsTheBackgroundColour) {
    // Runs once with the default API and once with --gles1, writing shot.png and shot--gles1.png.
    for (const char* api : {"", "--gles1"}) {
        const std::string png = dir.Join(std::string("shot") + api + ".png");
        const kelo_test::GameHostRun run =
            kelo_test::RunGameHost(dir, std::string("--headless --frames 2 --dt 0.04 --size 64x48 ") + api +
                                            " --screenshot '" + png + "' '" + dir.Join("game") + "'");
        ASSERT_EQ(run.status, 0) << api << " " << run.err;
        int w = 0, h = 0, n = 0;
        // Asking for 4 channels makes stb_image return RGBA whatever the file holds; `n` gets the
        // file's own channel count.
        unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << png;
        EXPECT_EQ(w, 64);
        EXPECT_EQ(h, 48);
        // The first pixel, pixel 2001 (row 31, column 17 of a 64-wide image) and the last, 3071;
        // each must hold the background 0x336699 as 0x33, 0x66, 0x99 with full alpha.
        for (const int i : {0, 31 * 64 + 17, 64 * 48 - 1}) {
            EXPECT_EQ(pixels[i * 4 + 0], 0x33) << api << " pixel " << i;
            EXPECT_EQ(pixels[i * 4 + 1], 0x66) << api;
            EXPECT_EQ(pixels[i * 4 + 2], 0x99) << api;
            EXPECT_EQ(pixels[i * 4 + 3], 0xFF) << api;
        }
        stbi_image_free(pixels);
    }
}

TEST_F(GameHostRun, FrameRateOfZeroNeitherDividesNorHangs) {
    std::string movie = kGamehostMovie;
    // 16 is the length of "\"frame_rate\": 30", so exactly that text is replaced.
    movie.replace(movie.find("\"frame_rate\": 30"), 16, "\"frame_rate\": 0");
    ASSERT_TRUE(MakeBundle(dir, "still", movie));
    // Wall-clock pacing: a zero rate keeps the launch interval instead of waiting forever.
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, "--headless --frames 5 '" + dir.Join("still") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_GE(GamehostFind(run.lines, "ready"), 0) << run.out;
}
