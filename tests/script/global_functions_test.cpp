#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/movie_data.h"
#include "engine/tree_root.h"
#include "lua/lua_call.h"
#include "script/api/player_binding.h"
#include "tests/support/recording_player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_fixtures.h"

namespace {

class GlobalFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        context.resourceDir = dir.path();
        ASSERT_TRUE(player.LoadMovie(kelo::WriteHeaderOnlyMovie(dir.Join("movie.kelo"), 30.0f).c_str()));
        L = player.GetLuaState();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override { kelo::SetScriptPackageSource(kelo::ScriptPackageSource()); }

    // Runs `return <expression>` and gives the result's type name and tostring text as "type:text".
    std::string Eval(const std::string& expression) {
        const std::string chunk = "local v = " + expression + " result = type(v) .. ':' .. tostring(v)";
        Run(chunk.c_str());
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<error>";
        lua_pop(L, 1);
        Run("result = nil");
        return text;
    }
    void Run(const char* chunk) { kelo::DoString(L, chunk, "test"); }

    kelo::TreeTestContext context;
    kelo::ScopedContext scope{&context};
    kelo_test::TempDir dir;
    kelo::RecordingPlayer player;
    lua_State* L = nullptr;
};

struct TraceCase {
    const char* args;
    const char* text;  // null: nothing handed over
};

class TraceFormat : public GlobalFunctions, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(TraceFormat, JoinsStringsAndNumbersUpToTheFirstOtherValue) {
    for (const char* fn : {"trace", "print"}) {
        player.onTraces.clear();
        Run((std::string(fn) + "(" + GetParam().args + ")").c_str());
        if (GetParam().text) {
            ASSERT_EQ(player.onTraces.size(), 1u) << fn;
            EXPECT_EQ(player.onTraces[0], GetParam().text) << fn;
        } else {
            EXPECT_TRUE(player.onTraces.empty()) << fn;
        }
    }
    EXPECT_TRUE(player.traces.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceFormat,
                         ::testing::Values(TraceCase{"'a', 1, 2.5, 'b'", "a:1:2.5:b"}, TraceCase{"'a', nil, 'b'", "a"},
                                           TraceCase{"'', 'x'", "x"}, TraceCase{"'a', '', 'b'", "a::b"},
                                           TraceCase{"'10', 10, 10.0", "10:10:10"},
                                           TraceCase{"9007199254740993", "9007199254740993"},
                                           TraceCase{"math.mininteger", "-9223372036854775808"},
                                           TraceCase{"0.1, 1e100, -0.5", "0.1:1e+100:-0.5"},
                                           TraceCase{"1/3", "0.33333333333333"}, TraceCase{"'a', true, 'b'", "a"},
                                           TraceCase{"{}, 'a'", nullptr}, TraceCase{"", nullptr},
                                           TraceCase{"''", nullptr}));

TEST_F(GlobalFunctions, LoadfileNeedsANativeConverter) {
    dir.Write("s.lua", "return 42");
    const std::string path = "'" + dir.Join("s.lua") + "'";
    EXPECT_EQ(Eval("loadfile(" + path + ")"), "nil:nil");
    EXPECT_EQ(Eval("loadfile(" + path + ", function(p) return p end)"), "nil:nil");
    EXPECT_EQ(Eval("loadfile(" + path + ", tostring)()"), "number:42");
    EXPECT_EQ(Eval("select('#', loadfile(" + path + ", tostring))"), "number:1");
}

TEST_F(GlobalFunctions, LoadfileReturnsOneValueForEveryFailure) {
    dir.Write("bad.lua", "return +");
    EXPECT_EQ(Eval("loadfile('" + dir.Join("missing.lua") + "', tostring)"), "nil:nil");
    EXPECT_EQ(Eval("type(loadfile('" + dir.Join("bad.lua") + "', tostring))"), "string:string");
    EXPECT_EQ(Eval("select('#', loadfile('" + dir.Join("bad.lua") + "', tostring))"), "number:1");
    // A converter result that is neither string nor number raises.
    EXPECT_EQ(Eval("pcall(loadfile, 'x', setmetatable)"), "boolean:false");
    EXPECT_EQ(Eval("pcall(load, 'x', rawlen)"), "boolean:true");  // rawlen gives a number: compiled text "1"
}

TEST_F(GlobalFunctions, LoadAndLoadfileAsTheirOwnConvertersDoNotRecurse) {
    dir.Write("s.lua", "return 1");
    EXPECT_EQ(Eval("loadfile('" + dir.Join("s.lua") + "', loadfile)"), "nil:nil");
    EXPECT_EQ(Eval("loadfile('" + dir.Join("s.lua") + "', load)"), "nil:nil");
    EXPECT_EQ(Eval("load('return 1', load)"), "nil:nil");
    EXPECT_EQ(Eval("load('return 1', loadfile)"), "nil:nil");
}

TEST_F(GlobalFunctions, LoadCompilesTheConvertedText) {
    EXPECT_EQ(Eval("load('return 7', tostring)()"), "number:7");
    EXPECT_EQ(Eval("type(load('return +', tostring))"), "string:string");
    EXPECT_EQ(Eval("load('return 7')"), "nil:nil");
    EXPECT_EQ(Eval("load('return 7\\0 garbage', tostring)()"), "number:7");  // up to the first zero byte
}

// Native closures as converters: called by their entry pointer alone they read upvalues that are not theirs, and a
// yield would unwind through load. Each is called as Lua calls it, or its error is raised.
TEST_F(GlobalFunctions, ConvertersAreCalledAsLuaCallsThem) {
    struct Case {
        const char* expression;
        const char* result;
    };
    const Case cases[] = {
        // The wrapped coroutine runs once and returns nothing: the copy of the text is compiled.
        {"select(2, pcall(load, 'return 1', coroutine.wrap(function() end)))()", "number:1"},
        {"select(2, pcall(load, 'return 5', coroutine.wrap(function(s) return s end)))()", "number:5"},
        {"(function() local f = coroutine.wrap(function() end); f(); return pcall(load, 'return 1', f) end)()",
         "boolean:false"},
        // The iterator reads its own subject, not load's arguments.
        {"select(2, pcall(load, 'ab', string.gmatch('return 3', '.+')))()", "number:3"},
        {"pcall(load, 'return 1', coroutine.yield)", "boolean:false"},
        {"coroutine.wrap(function() return pcall(load, 'return 1', coroutine.yield) end)()", "boolean:false"},
        {"coroutine.wrap(function() return select(2, pcall(load, 'return 1', coroutine.yield)) end)()",
         "string:attempt to yield across a C-call boundary"},
        {"pcall(loadfile, 'x', coroutine.yield)", "boolean:false"},
        {"pcall(loadfile, 'x', coroutine.wrap(function() end))", "boolean:true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    EXPECT_EQ(Eval("load('return 2', tostring)()"), "number:2");  // the state is still usable
}

const char* g_packageAnswer = nullptr;
std::string g_packageAsked;

TEST_F(GlobalFunctions, LoadfileReadsPackagesWithoutTheResourceDirectory) {
    kelo::ScriptPackageSource source;
    source.mounted = [] { return true; };
    source.read = [](const char* name, uint32_t* size) -> void* {
        g_packageAsked = name;
        if (!g_packageAnswer) return nullptr;
        *size = static_cast<uint32_t>(std::strlen(g_packageAnswer));
        void* bytes = std::malloc(*size);
        std::memcpy(bytes, g_packageAnswer, *size);
        return bytes;
    };
    kelo::SetScriptPackageSource(source);
    dir.Write("media/script/main.lua", "return 'from disk'");
    g_packageAnswer = "return 'from package'";
    const std::string path = dir.path() + "/media/script/main.lua";
    EXPECT_EQ(Eval("loadfile('" + path + "', tostring)()"), "string:from package");
    EXPECT_EQ(g_packageAsked, "media/script/main.lua");
    g_packageAsked.clear();
    EXPECT_EQ(Eval("loadfile('" + dir.path() + "/', tostring)"), "nil:nil");
    EXPECT_EQ(g_packageAsked, "");
    g_packageAnswer = nullptr;
    EXPECT_EQ(Eval("loadfile('" + path + "', tostring)"), "nil:nil");  // the disk is not consulted
}

TEST_F(GlobalFunctions, SendCommandSkipsTablesAndNullsOtherValues) {
    Run("sendCommand('vibrate', {}, 5, true)");
    ASSERT_EQ(player.commands.size(), 1u);
    const auto& args = player.commands[0];
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0], std::optional<std::string>("vibrate"));
    EXPECT_EQ(args[1], std::optional<std::string>("5"));
    EXPECT_EQ(args[2], std::nullopt);
}

TEST_F(GlobalFunctions, GetTimeIsTheTotalPlayedTime) {
    for (int i = 0; i < 180; ++i) player.Update(1.0 / 60);
    lua_getglobal(L, "getTime");
    lua_call(L, 0, 1);
    EXPECT_NEAR(lua_tonumber(L, -1), 3.0, 1e-5);
    lua_pop(L, 1);
}

TEST_F(GlobalFunctions, PlayerMethods) {
    kelo::MovieHeader& header = player.GetMovieData()->header;
    Run("player:SetFps(60)");
    EXPECT_EQ(header.frameRate, 60.0f);
    EXPECT_EQ(Eval("player:GetFps()"), "number:60");
    Run("player:SetFps(-1)");
    EXPECT_EQ(header.frameRate, 4294967295.0f);
    EXPECT_EQ(Eval("player:GetFps()"), "number:4294967295");
    Run("player:SetFps(0)");
    EXPECT_EQ(Eval("player:GetFps()"), "number:0");
    EXPECT_FALSE(player.Update(1.0));  // a frame rate of 0 holds the movie still
    Run("player:SetFps(30)");
    EXPECT_TRUE(player.Update(1.0));
    Run("delta = player:GetDeltaTime()");
    lua_getglobal(L, "delta");
    EXPECT_EQ(lua_tonumber(L, -1), 2 * static_cast<double>(1.0f / 30));
    lua_pop(L, 1);
    Run("player:SetBackColor(0x123456)");
    EXPECT_EQ(header.background, 0x123456u);
    Run("player:SetBackColor(-1)");
    EXPECT_EQ(Eval("player:GetBackColor()"), "number:4294967295");
    Run("player:SetFrameRate(2.5)");
    EXPECT_EQ(Eval("player:GetFrameRate()"), "number:2.5");
    Run("player:SetFrameRate(0) player:SetFrameRate(-1) player:SetFrameRate(0/0)");
    EXPECT_EQ(header.timeScale, 2.5f);
    Run("player:SetBackSize(100, 50)");
    EXPECT_EQ(header.canvasWidth, 100.0f);
    EXPECT_EQ(header.canvasHeight, 50.0f);
    Run("player:SetPlaySpeed(0.25)");
    EXPECT_EQ(player.playSpeed, 0.25);
    player.accumulator = 0.01;
    Run("player:SetNextDeltaTimeZero()");
    EXPECT_EQ(player.accumulator, 0.0);
    ASSERT_FALSE(context.frameRates.empty());
    EXPECT_EQ(context.frameRates.back(), -1.0f);
    player.OnTouch(1, true, 1, 1, 0);
    Run("player:ResetMouseState()");
    EXPECT_TRUE(player.GetRoot()->touchQueue.empty());
    Run("player:SetUIScale({cx = 2, cy = 2})");
    EXPECT_EQ(player.fits.size(), 1u);
    // Without a native object every method returns nothing.
    EXPECT_EQ(Eval("select('#', player.GetFps({}))"), "number:0");
    EXPECT_EQ(Eval("select('#', player.GetDeltaTime(nil))"), "number:0");
}

TEST_F(GlobalFunctions, TextInputDoneQueuesTheFieldText) {
    const int32_t id = context.OpenTextInput(kelo::Rect{}, "typed", false, nullptr, nullptr);
    kelo::onTextInputDone(L, id);
    Run("function onInputText(g, id, text) seen = tostring(g == _G) .. id .. text end");
    player.Update(0.0);
    EXPECT_EQ(Eval("seen"), "string:true" + std::to_string(id) + "typed");
}

// A game whose `player` reads raise (a strict globals table without it, a table that refuses `this`): trace, print
// and sendCommand raise that error to the script and keep nothing of the text they were given (the sanitizer build
// reports a leak otherwise); the host was handed nothing.
TEST_F(GlobalFunctions, FunctionsWhosePlayerReadRaisesKeepNothing) {
    const char* players[] = {
        "rawset(_G, 'player', nil) setmetatable(_G, {__index = function(t, k) error('undefined ' .. k, 0) end})",
        "rawset(_G, 'player', setmetatable({}, {__index = function(t, k) error('undefined ' .. k, 0) end}))",
    };
    const char* calls[] = {"trace", "print", "sendCommand"};
    for (const char* setup : players) {
        for (const char* call : calls) {
            SCOPED_TRACE(std::string(setup) + " " + call);
            const std::string chunk = std::string("local real = player ") + setup + " ok, why = pcall(" + call +
                                      ", string.rep('long text ', 20), 12345678901234, string.rep('x', 100)) " +
                                      "setmetatable(_G, nil) player = real";
            Run(chunk.c_str());
            EXPECT_EQ(Eval("ok"), "boolean:false");
            EXPECT_EQ(Eval("why"), std::string("string:undefined ") + (setup == players[0] ? "player" : "this"));
        }
    }
    EXPECT_TRUE(player.onTraces.empty());
    EXPECT_TRUE(player.commands.empty());
}

TEST_F(GlobalFunctions, GetMovieGivesTheMoviesObject) {
    ASSERT_TRUE(player.Start());
    EXPECT_EQ(Eval("game:GetMovie() == game"), "boolean:true");
    EXPECT_EQ(Eval("select('#', game.GetMovie({}))"), "number:0");
}

}  // namespace
