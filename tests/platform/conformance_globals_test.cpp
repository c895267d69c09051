// The engine's global functions and the player object as a game sees them: trace and print through gamehost's
// standard output, load and loadfile, command replies and text input from --input, the player's methods; and
// sendCommand's argument list through a recording player.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <stb_image.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/player.h"
#include "engine/tree_root.h"
#include "lua/lua_call.h"
#include "tests/support/game_bundle.h"
#include "tests/support/recording_player.h"
#include "tests/support/tree_fixtures.h"

namespace {

// GetFrameRate first reads 1.5 from `time_scale` and GetFps 32 from `frame_rate`; the background
// 0x336699 reads back as 3368601 (51·65536 + 102·256 + 153) and is also the screenshot's clear
// colour.
const char* kConformanceGlobalsMovie = R"({
 "header": {"frame_rate": 32, "time_scale": 1.5, "background": "0x336699", "fit_mode": 1,
            "canvas": [0, 0, 320, 240]},
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 1, "script":
   "if not loaded then loaded = true local f = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main') end end"
 }]}]}]
})";

// Holds the temporary directory and the result of the last host run, so a test can read
// `run.lines` and `run.err` after Play.
struct Game {
    kelo_test::TempDir dir;
    kelo_test::GameHostRun run;

    // Builds the bundle with main.lua (and more files), then runs it for `frames` ticks of `dt` with the input.
    bool Play(const std::string& mainLua, const std::string& input, int frames, const char* dt = "0.0625",
              std::map<std::string, std::string> files = {}, const std::string& extraArgs = "") {
        // The main script is written last, so it replaces any `media/script/main.lua` entry the
        // caller passed in `files`.
        files["media/script/main.lua"] = mainLua;
        std::string error;
        if (!kelo_test::MakeGameBundle(dir, "game", kConformanceGlobalsMovie, files, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        dir.Write("input.txt", input);
        // `extraArgs` goes before the bundle path, which stays the last argument, as in the clock
        // test's command line.
        run = kelo_test::RunGameHost(dir, "--headless --frames " + std::to_string(frames) + " --dt " + dt +
                                              " --size 320x240 --documents '" + dir.Join("docs") + "' --input '" +
                                              dir.Join("input.txt") + "' " + extraArgs + " '" + dir.Join("game") + "'");
        // A nonzero status is recorded as a failure here and also returned, so callers can stop
        // with ASSERT_TRUE before reading the output.
        EXPECT_EQ(run.status, 0) << run.err;
        return run.status == 0;
    }
};

// Each case traces "#N" and then calls trace (or print) with its arguments; what follows the marker up to the next
// one is what the call printed.
struct TraceCase {
    // Spliced verbatim between the parentheses of trace( ) or print( ); an empty string gives a
    // call with no arguments.
    const char* args;
    const char* line;  // null: nothing printed
};

// Empty leading strings are skipped ('', 'x' gives "x"), later ones are kept ("a::b"), and nil, a
// boolean, a table or a function ends the line ('a', 1, true, 'c' gives "a:1"). Integers print in
// full and floats with 14 significant digits (1/3 gives 0.33333333333333). A line is printed only
// if some value remains.
const TraceCase kTraceCases[] = {
    {"'a', 1, 2.5, 'b'", "a:1:2.5:b"},
    {"'a', nil, 'b'", "a"},
    {"'', 'x'", "x"},
    {"'a', '', 'b'", "a::b"},
    {"'a', ''", "a:"},
    {"3, ''", "3:"},
    {"9007199254740993", "9007199254740993"},
    {"math.maxinteger", "9223372036854775807"},
    {"math.mininteger", "-9223372036854775808"},
    {"-5", "-5"},
    {"0.1", "0.1"},
    {"1e100", "1e+100"},
    {"1e-5", "1e-05"},
    {"2^53", "9.007199254741e+15"},
    {"1.0", "1"},
    {"5 // 2, 5 / 1", "2:5"},
    {"-0.0", "-0"},
    {"1/3", "0.33333333333333"},
    {"math.huge, -math.huge", "inf:-inf"},
    {"'10', '0x10', ' 7 '", "10:0x10: 7 "},
    {"true", nullptr},
    {"false, 'a'", nullptr},
    {"nil, 'a'", nullptr},
    {"{}", nullptr},
    {"print", nullptr},
    {"'a', {}, 'b'", "a"},
    {"'a', 1, true, 'c'", "a:1"},
    {"'x', io.stdout", "x"},
    {"", nullptr},
    {"''", nullptr},
    {"'', ''", nullptr},
};

// Both functions run the same cases in one script, so the whole table is checked twice in a single
// host run.
TEST(GlobalsConformance, TraceAndPrintWriteOneLinePerCall) {
    std::string lua;
    for (const char* fn : {"trace", "print"}) {
        // The array's size divided by one element's size gives the case count.
        for (size_t i = 0; i < sizeof kTraceCases / sizeof kTraceCases[0]; ++i)
            lua += std::string("trace('#") + fn + std::to_string(i) + "') " + fn + "(" + kTraceCases[i].args + ")\n";
    }
    // The final marker shows that the last case printed nothing after its own marker.
    lua += "trace('#end')\n";
    Game game;
    // One frame is enough: main.lua runs entirely from the first keyframe's script.
    ASSERT_TRUE(game.Play(lua, "", 1));
    std::vector<std::string> expected;
    for (const char* fn : {"trace", "print"}) {
        for (size_t i = 0; i < sizeof kTraceCases / sizeof kTraceCases[0]; ++i) {
            expected.push_back(std::string("#") + fn + std::to_string(i));
            if (kTraceCases[i].line) expected.push_back(kTraceCases[i].line);
        }
    }
    expected.push_back("#end");
    // Lines of spaces only would be dropped by the line split; no case prints one.
    EXPECT_EQ(game.run.lines, expected) << game.run.err;
}

// `show` counts the values returned and, for an error string, checks that it names the file (bad
// file) or a line (":1:"); every direct load or loadfile call must yield exactly one value.
TEST(GlobalsConformance, LoadAndLoadfileGiveOneValue) {
    const char* lua = R"(
local function show(name, ...)
  local n = select('#', ...)
  local v = ...
  local text = type(v)
  if type(v) == 'function' then
    local ok, r = pcall(v)
    text = text .. '=' .. tostring(r)
  elseif type(v) == 'string' then
    local want = name == 'bad file' and 'media/script/bad.lua' or ':1:'
    text = text .. (v:find(want, 1, true) and '+' or '-')
  end
  print('> ' .. name .. ' ' .. n .. ' ' .. text)
end
show('file', loadfile('media/script/mod.lua', tostring))
show('file no converter', loadfile('media/script/mod.lua'))
show('file lua converter', loadfile('media/script/mod.lua', function(s) return s end))
show('missing file', loadfile('media/script/none.lua', tostring))
show('bad file', loadfile('media/script/bad.lua', tostring))
show('text', load('return 7', tostring))
show('text no converter', load('return 7'))
show('text lua converter', load('return 7', function(s) return s end))
show('syntax error', load('return 7 +', tostring))
show('converted text', load('return 7', string.upper))
show('number from converter', load('return 7', rawlen))
show('up to a zero byte', load('return 8\0 garbage', tostring))
show('converter fails', pcall(load, 'return 7', error))
show('converter gives boolean', pcall(load, 'return 7', rawequal))
local msg = load('x = = 1', tostring)
print('> load chunk name ' .. tostring(type(msg) == 'string' and msg:sub(1, 12)))
)";
    Game game;
    // mod.lua returns 42 and bad.lua does not compile, giving the success and error-message cases
    // for loadfile.
    ASSERT_TRUE(
        game.Play(lua, "", 1, "0.0625", {{"media/script/mod.lua", "return 42"}, {"media/script/bad.lua", "return +"}}));
    // Only `tostring` as converter gives a function; no converter or a Lua function gives nil.
    // string.upper's text fails to compile, and rawlen's number gives an error string. The text is
    // cut at the zero byte, so "return 8" runs. In the two pcall cases the two values are pcall's
    // own results.
    EXPECT_EQ(kelo_test::LinesStartingWith(game.run.lines, "> "), (std::vector<std::string>{
                                                                      "> file 1 function=42",
                                                                      "> file no converter 1 nil",
                                                                      "> file lua converter 1 nil",
                                                                      "> missing file 1 nil",
                                                                      "> bad file 1 string+",
                                                                      "> text 1 function=7",
                                                                      "> text no converter 1 nil",
                                                                      "> text lua converter 1 nil",
                                                                      "> syntax error 1 string+",
                                                                      "> converted text 1 string+",
                                                                      "> number from converter 1 string+",
                                                                      "> up to a zero byte 1 function=8",
                                                                      "> converter fails 2 boolean",
                                                                      "> converter gives boolean 2 boolean",
                                                                      "> load chunk name [string \"?\"]",
                                                                  }))
        << game.run.err;
}

// Handlers are looked up by global name and called with _G, then the arguments, padded with empty
// strings to three. A non-function global, a missing global or a failing handler adds no "> "
// line, and later commands in the same tick still run.
TEST(GlobalsConformance, CommandRepliesAndTextInputReachTheirGlobals) {
    const char* lua = R"(
local function args(...)
  local t = {}
  for i = 1, select('#', ...) do local v = select(i, ...) t[#t + 1] = type(v) .. '[' .. tostring(v) .. ']' end
  return table.concat(t, ' ')
end
function onReply(G, ...) print('> onReply ' .. tostring(G == _G) .. ' ' .. args(...)) return true end
function onFails(G) print('> onFails') error('handler failure') end
notAFunction = 5
function onInputText(G, id, text) print('> onInputText ' .. tostring(G == _G) .. ' ' .. math.type(id) .. ' ' .. id .. ' [' .. text .. ']') end
function game:onMouseDown() print('> down') end
function game:onKeyDown() print('> key') end
)";
    // Each input line is "<tick> <kind> <fields>": `text 9 two words` gives the id as an integer 9
    // and the rest of the line as the text.
    const char* input =
        "1 command onReply a\n"
        "1 command onReply\n"
        "1 command onReply a b\n"
        "1 command onReply a b c\n"
        "2 command notAFunction x\n"
        "2 command noSuchGlobal x\n"
        "2 command onFails\n"
        "2 command onReply after\n"
        "3 command onReply last\n"
        "3 text 9 two words\n"
        "3 key 65 down\n"
        "3 down 1 10 10\n";
    Game game;
    // Five frames let tick 3's mixed input be delivered.
    ASSERT_TRUE(game.Play(lua, input, 5));
    EXPECT_EQ(kelo_test::LinesStartingWith(game.run.lines, "> "),
              (std::vector<std::string>{
                  "> onReply true string[a] string[] string[]",
                  "> onReply true string[] string[] string[]",
                  "> onReply true string[a] string[b] string[]",
                  "> onReply true string[a] string[b] string[c]",
                  "> onFails",
                  "> onReply true string[after] string[] string[]",
                  // One update drains touches, keys, text input and commands in that order.
                  "> down",
                  "> key",
                  "> onInputText true integer 9 [two words]",
                  "> onReply true string[last] string[] string[]",
              }))
        << game.run.err;
}

// Setters return no values. SetBackColor(-1) reads back as 4294967295, the unsigned 32-bit form of
// -1, and 0x102030 reads back as 1056816. The loop calls each method with a plain table as self
// and expects zero values from all twelve, getters included.
TEST(GlobalsConformance, PlayerMethodsReadAndWriteTheMovieHeader) {
    const char* lua = R"(
local function show(name, ...)
  local t = {}
  for i = 1, select('#', ...) do local v = select(i, ...) t[#t + 1] = (math.type(v) or type(v)) .. ' ' .. tostring(v) end
  print('> ' .. name .. ' ' .. select('#', ...) .. (#t > 0 and ' ' or '') .. table.concat(t, ' '))
end
show('GetFps', player:GetFps())
show('GetFrameRate', player:GetFrameRate())
show('GetBackColor', player:GetBackColor())
show('SetFps', player:SetFps(16))
show('GetFps', player:GetFps())
show('SetFrameRate', player:SetFrameRate(2.25))
show('GetFrameRate', player:GetFrameRate())
show('SetBackColor', player:SetBackColor(-1))
show('GetBackColor', player:GetBackColor())
show('SetBackColor', player:SetBackColor(0x102030))
show('GetBackColor', player:GetBackColor())
local names = {'SetNextDeltaTimeZero', 'GetDeltaTime', 'SetPlaySpeed', 'SetBackColor', 'GetBackColor',
               'SetBackSize', 'SetUIScale', 'SetFps', 'GetFps', 'SetFrameRate', 'GetFrameRate', 'ResetMouseState'}
local count, quiet = 0, 0
for _, name in ipairs(names) do
  if type(player[name]) == 'function' then count = count + 1 end
  local ok, n = pcall(function() return select('#', player[name]({}, 1, 2)) end)
  if ok and n == 0 then quiet = quiet + 1 else print('> not quiet without this: ' .. name) end
end
print('> methods ' .. count .. ' quiet ' .. quiet)
show('GetFps', player:GetFps())
function onShow(G) show('GetDeltaTime', player:GetDeltaTime()) end
)";
    Game game;
    // The screenshot goes to this path through the extra --screenshot argument, read back after
    // the run.
    const std::string png = game.dir.Join("shot.png");
    // dt 1 s is clamped to two steps of the new 16 fps. The first tick's elapsed time is zero (the layer's start asks
    // the director for it), which leaves the accumulator a step behind; tick 2 then takes two steps.
    ASSERT_TRUE(game.Play(lua, "2 command onShow\n", 3, "1", {}, "--screenshot '" + png + "'"));
    EXPECT_EQ(kelo_test::LinesStartingWith(game.run.lines, "> "), (std::vector<std::string>{
                                                                      "> GetFps 1 integer 32",
                                                                      "> GetFrameRate 1 float 1.5",
                                                                      "> GetBackColor 1 integer 3368601",
                                                                      "> SetFps 0",
                                                                      "> GetFps 1 integer 16",
                                                                      "> SetFrameRate 0",
                                                                      "> GetFrameRate 1 float 2.25",
                                                                      "> SetBackColor 0",
                                                                      "> GetBackColor 1 integer 4294967295",
                                                                      "> SetBackColor 0",
                                                                      "> GetBackColor 1 integer 1056816",
                                                                      "> methods 12 quiet 12",
                                                                      "> GetFps 1 integer 16",
                                                                      "> GetDeltaTime 1 float 0.125",
                                                                  }))
        << game.run.err;
    // The clear colour is taken from the header when the player starts; a later SetBackColor changes only the word.
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels returns RGBA bytes whatever the file holds, so pixels[0..2] are the
    // red, green and blue of the first pixel.
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr);
    // The expected bytes are the header's 0x33, 0x66, 0x99, not the 0x102030 the script set.
    EXPECT_EQ(pixels[0], 0x33);
    EXPECT_EQ(pixels[1], 0x66);
    EXPECT_EQ(pixels[2], 0x99);
    stbi_image_free(pixels);
}

// Pointer numbers in the handler start at 0 (input pointer 1 prints as 0), and coordinates print
// as floats ("10.0").
TEST(GlobalsConformance, ResetMouseStateForgetsPointersAndQueuedTouches) {
    const char* lua = R"(
function game:onMouseDown(x, y, n) print('> down ' .. n .. ' ' .. x .. ',' .. y) end
function game:onMouseMove(x, y, n) print('> move ' .. n .. ' ' .. x .. ',' .. y) end
function game:onMouseUp(x, y, n) print('> up ' .. n .. ' ' .. x .. ',' .. y) end
function onReset(G) player:ResetMouseState() print('> reset') end
function onEnterBackground(G) print('> background') end
function onEnterForeground(G) print('> foreground') end
)";
    const char* input =
        "1 down 1 10 10\n"
        "2 command onReset\n"
        // The slot was cleared: this pointer is new again, so its move reads as a down.
        "3 move 1 20 20\n"
        // Queued, then dropped by the reset that the background delivers at once.
        "4 down 2 30 30\n"
        "4 command onReset\n"
        "4 background\n"
        // No pointer is down any more: the foreground releases nothing.
        "6 foreground\n";
    // Nine frames reach the foreground queued at tick 6, with ticks to spare after it.
    Game game;
    ASSERT_TRUE(game.Play(lua, input, 9));
    // Only one "> reset" follows the second down: the touch queued at tick 4 is dropped before
    // delivery, and the foreground adds no "> up".
    EXPECT_EQ(kelo_test::LinesStartingWith(game.run.lines, "> "),
              (std::vector<std::string>{"> down 0 10.0,10.0", "> reset", "> down 0 20.0,20.0", "> reset",
                                        "> background", "> foreground"}))
        << game.run.err;
}

// sendCommand's list, in-process: the recording player keeps null entries apart from empty strings.
class SendCommandConformance : public ::testing::Test {
protected:
    // Loads a header-only movie at 30 fps and takes the Lua state from the player, so the tests
    // run Lua on the same state the player dispatches on.
    void SetUp() override {
        ASSERT_TRUE(player.LoadMovie(kelo::WriteHeaderOnlyMovie(dir.Join("movie.kelo"), 30.0f).c_str()));
        L = player.GetLuaState();
    }
    kelo::TreeTestContext context;
    // Members are built in declaration order, so `context` exists before `scope` is built with its
    // address, and it outlives `scope`.
    kelo::ScopedContext scope{&context};
    kelo_test::TempDir dir;
    // RecordingPlayer keeps what the tests inspect: each sent command's entries, the traces, and
    // each fit with its scale and canvas.
    kelo::RecordingPlayer player;
    lua_State* L = nullptr;
};

// Tables are dropped; nil, booleans and functions become null entries; numbers become text, with
// 5.0 kept as "5.0" though trace prints 1.0 as "1". An empty call still records one command with
// no entries.
TEST_F(SendCommandConformance, ArgumentsBecomeTextOrNullEntriesTablesSkipped) {
    using Entry = std::optional<std::string>;
    const struct {
        const char* args;
        std::vector<Entry> entries;
    } cases[] = {
        {"'vibrate', {}, 5, true", {Entry("vibrate"), Entry("5"), std::nullopt}},
        {"'a', nil, 'b'", {Entry("a"), std::nullopt, Entry("b")}},
        {"{}, 'x', {}", {Entry("x")}},
        {"'n', 1.5, -7, 2^53", {Entry("n"), Entry("1.5"), Entry("-7"), Entry("9.007199254741e+15")}},
        {"'n', 5.0", {Entry("n"), Entry("5.0")}},
        {"print, 'x', false", {std::nullopt, Entry("x"), std::nullopt}},
        {"'', 'b'", {Entry(""), Entry("b")}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Clearing before each call lets the size check require exactly one command from this
        // call.
        player.commands.clear();
        // The chunk name "case" only labels errors from this string.
        kelo::DoString(L, (std::string("sendCommand(") + c.args + ")").c_str(), "case");
        ASSERT_EQ(player.commands.size(), 1u) << c.args;
        EXPECT_EQ(player.commands[0], c.entries) << c.args;
    }
}

// A reply sent from a handler is not dispatched in the same update; it waits for a later update
// that advances.
TEST_F(SendCommandConformance, RepliesQueuedDuringADispatchWaitForTheNextAdvancingUpdate) {
    ASSERT_TRUE(player.Start());
    kelo::DoString(L,
                   "function onFirst(G, a, b, c) trace('first', a, b, c) sendCommand('reply', 'onSecond', 'x') end "
                   "function onSecond(G, a, b, c) trace('second', a, '|', b, '|', c) end",
                   "handlers");
    player.AddCommand("onFirst", "1");
    // Update returns whether the clock advanced; here the queued onFirst runs and traces its one
    // argument padded to three.
    ASSERT_TRUE(player.Update(1.0 / 30));
    EXPECT_EQ(player.onTraces, (std::vector<std::string>{"first:1::"}));
    // A small step that does not advance leaves the reply queued.
    player.playSpeed = 0.0;
    // With play speed 0 the update does not advance, returns false and leaves the reply queued.
    EXPECT_FALSE(player.Update(1.0 / 30));
    EXPECT_EQ(player.onTraces.size(), 1u);
    player.playSpeed = 1.0;
    // Two thirtieths at speed 1 advance, so the reply's onSecond runs with 'x' and two empty
    // strings.
    ASSERT_TRUE(player.Update(2.0 / 30));
    EXPECT_EQ(player.onTraces, (std::vector<std::string>{"first:1::", "second:x:|::|:"}));
}

// SetUIScale takes two numbers, a {cx, cy} table or a two-element array; `fits` grows only when
// the scale changes, as the repeated (2, 3) call shows.
TEST_F(SendCommandConformance, SetUIScaleTakesTheSizeFormsAndRefitsOnlyOnChange) {
    ASSERT_TRUE(player.Start());
    const struct {
        const char* call;
        float x, y;
        size_t fits;
    } cases[] = {
        {"player:SetUIScale(2, 3)", 2, 3, 1},
        {"player:SetUIScale(2, 3)", 2, 3, 1},  // the same scale: nothing
        {"player:SetUIScale({cx = 1.5, cy = 2})", 1.5f, 2, 2},
        {"player:SetUIScale({4, 5})", 4, 5, 3},
    };
    for (const auto& c : cases) {
        kelo::DoString(L, c.call, "case");
        EXPECT_FLOAT_EQ(context.touchScale.x, c.x) << c.call;
        EXPECT_FLOAT_EQ(context.touchScale.y, c.y) << c.call;
        EXPECT_EQ(player.fits.size(), c.fits) << c.call;
    }
    // The root maps canvas coordinates (y down) onto a y-up screen.
    const kelo::RecordingPlayer::Fit& fit = player.fits.back();
    EXPECT_FLOAT_EQ(player.GetRoot()->viewportScale.x, fit.scale.x);
    EXPECT_FLOAT_EQ(player.GetRoot()->viewportScale.y, -fit.scale.y);
    // SetBackSize changes the canvas that the next fit uses.
    kelo::DoString(L, "player:SetBackSize(100, 50) player:SetUIScale(7, 7)", "case");
    ASSERT_EQ(player.fits.size(), 4u);
    EXPECT_FLOAT_EQ(player.fits.back().canvas.width, 100.0f);
    EXPECT_FLOAT_EQ(player.fits.back().canvas.height, 50.0f);
}

}  // namespace
