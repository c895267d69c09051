// The sys library inside a player's script state: each function's results and the context or manager operation it
// calls, with its arguments, through a recording context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/resource_services.h"
#include "script/api/player_binding.h"
#include "lua/lua_call.h"
#include "script/lua/script_modules.h"
#include "tests/support/recording_player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_fixtures.h"

namespace {

// Records each call as one line; both pack calls return 1.
class RecordingResources : public kelo::IResourceServices {
public:
    int RemoveTexturePack(const char* fileName, bool erase) override {
        calls.push_back(std::string("RemoveTexturePack ") + fileName + " " + (erase ? "1" : "0"));
        return 1;
    }
    int BuildTexturePack(const char* path, const char* root) override {
        calls.push_back(std::string("BuildTexturePack ") + path + " [" + root + "]");
        return 1;
    }
    void AcquireJson(const char* name) override { calls.push_back(std::string("AcquireJson ") + name); }
    std::vector<std::string> calls;
};

class SysLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        // Each value is distinct, so every getter's result can be checked exactly; pendingResult 7
        // is what reloadAllInTime returns.
        context.tempDir = "/tmp/t/";
        context.documentDir = "/home/u/docs";
        context.resourceDir = "";
        context.language = "fr";
        context.platformName = "ios";
        context.appVersion = "2.5";
        context.screenWidth = 1136.5f;
        context.screenHeight = 640.0f;
        context.screenDPI = 326.0f;
        context.viewport = kelo::Rect{1.0f, 2.0f, 3.5f, 4.0f};
        context.canvasScale = kelo::Point{0.5f, 2.0f};
        context.pendingResult = 7;
        ASSERT_TRUE(player.LoadMovie(kelo::WriteHeaderOnlyMovie(dir.Join("movie.kelo"), 30.0f).c_str()));
        L = player.GetLuaState();
        ASSERT_NE(L, nullptr);
        // TearDown sets services back to null so nothing reaches this member after the fixture is
        // gone.
        kelo::SetResourceServices(&resources);
    }
    void TearDown() override { kelo::SetResourceServices(nullptr); }

    // Every result of `sys.<call>` as "type:value" separated by spaces (math.type for numbers), or the error text
    // without its position.
    std::string Call(const std::string& call) {
        // pcall's results are packed with n, so nils inside the results still count. The chunk
        // name prefix "[string "test"]:1: " that DoString adds is cut from errors. For example,
        // getScreenSize() gives "float:1136.5 float:640.0", and a call with no results gives "".
        const std::string chunk =
            "local r = table.pack(pcall(function() return sys." + call +
            " end)) "
            "if not r[1] then result = 'error: ' .. tostring(r[2]):gsub('^%[string \"test\"%]:1: ', '') return end "
            "local t = {} for i = 2, r.n do local v = r[i] "
            "t[#t + 1] = (math.type(v) or type(v)) .. ':' .. tostring(v) end "
            "result = table.concat(t, ' ')";
        kelo::DoString(L, chunk.c_str(), "test");
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<chunk failed>";
        lua_pop(L, 1);
        // Resetting result makes a later chunk that fails show "<chunk failed>" rather than stale
        // text.
        kelo::DoString(L, "result = nil", "test");
        return text;
    }
    std::string Eval(const std::string& expression) {
        kelo::DoString(L, ("result = tostring(" + expression + ")").c_str(), "test");
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<chunk failed>";
        lua_pop(L, 1);
        return text;
    }

    kelo::TreeTestContext context;
    kelo::ScopedContext scope{&context};
    kelo_test::TempDir dir;
    kelo::RecordingPlayer player;
    RecordingResources resources;
    lua_State* L = nullptr;
};

struct SysCase {
    const char* call;
    const char* results;
    // contextCall is compared with the whole list of calls the context recorded during that one
    // call.
    const char* contextCall;  // the one line the context records, or null for none
};

// Strings with an embedded zero or of 5000 characters reach no context call. Numbers are read as
// strings ('12', '1'), and 0 is truthy for flags. addTextInput numbers its fields 1 then 2, and
// addResourcePack returns false even when it mounts.
const SysCase kCases[] = {
    {"getTemporaryPath()", "string:/tmp/t/", nullptr},
    {"getDocumentPath(1, 2)", "string:/home/u/docs", nullptr},
    {"getResourcePath()", "string:", nullptr},
    {"getDeviceResolution()", "float:1136.5 float:640.0", nullptr},
    {"getScreenSize()", "float:1136.5 float:640.0", nullptr},
    {"setWindowTitle('title')", "", nullptr},
    {"setWindowTitle({})", "", nullptr},
    {"setWindowSize(100, 200)", "", nullptr},
    {"getMonitorHz()", "integer:60", nullptr},
    {"getUserId()", "string:unknown", nullptr},
    {"getVersionName()", "string:2.5", nullptr},
    {"getCurrentLanguage()", "string:fr", nullptr},
    {"getOS()", "string:ios", nullptr},
    {"stopMusic()", "", nullptr},
    {"playMusic('media/music/a.ogg', true)", "", "PlayMusic media/music/a.ogg 1 4294967295"},
    {"playMusic()", "", "PlayMusic <null> 0 4294967295"},
    {"playMusic(12, 0)", "", "PlayMusic 12 1 4294967295"},
    {"playMusic({}, false)", "", "PlayMusic <null> 0 4294967295"},
    {"playMusic('a\\0b', true)", "", nullptr},
    {"playMusic(string.rep('a', 5000))", "", nullptr},
    {"getCanvasBound()", "float:1.0 float:2.0 float:3.5 float:4.0", nullptr},
    {"getCanvasScale()", "float:0.5 float:2.0", nullptr},
    {"getDeviceDPI()", "float:326.0", nullptr},
    {"enableAccelerator(true)", "", nullptr},
    {"addTextInput(1, 2.5, 300, 40, 'hello', true)", "integer:1", "OpenTextInput 1 2.5 300 40 hello 1"},
    {"addTextInput('1', 2, 3, 4)", "integer:2", "OpenTextInput 1 2 3 4 <null> 0"},
    {"addTextInput(1, 2, 3)", "error: bad argument #4 to 'addTextInput' (number expected, got no value)", nullptr},
    {"addTextInput(1, 2, 3, 'x')", "error: bad argument #4 to 'addTextInput' (number expected, got string)", nullptr},
    {"getTextInputText()", "error: bad argument #1 to 'getTextInputText' (number expected, got no value)", nullptr},
    {"setTextInputText(1)", "error: bad argument #2 to 'setTextInputText' (string expected, got no value)", nullptr},
    {"removeTextInput(nil)", "error: bad argument #1 to 'removeTextInput' (number expected, got nil)", nullptr},
    {"reloadAll()", "", "LoadResources  <null>"},
    {"reloadAll('media/ui', 'texture,json')", "", "LoadResources media/ui texture,json"},
    {"reloadAll(nil, 'sound')", "", "LoadResources  sound"},
    {"reloadAll(5)", "", "LoadResources 5 <null>"},
    {"reloadAll({})", "error: bad argument #1 to 'reloadAll' (string expected, got table)", nullptr},
    {"reloadAll('a\\0b')", "", nullptr},
    {"reloadAllInTime()", "integer:7", "LoadPendingResources  0 0"},
    {"reloadAllInTime('texture', 3, 0.25)", "integer:7", "LoadPendingResources texture 3 0.25"},
    {"reloadAllInTime('json', 1.5)",
     "error: bad argument #2 to 'reloadAllInTime' (number has no integer representation)", nullptr},
    {"reloadAllInTime('json', 0, 'x')", "error: bad argument #3 to 'reloadAllInTime' (number expected, got string)",
     nullptr},
    {"invalidateAll()", "", "UnloadResources  <null>"},
    {"invalidateAll('media/imagepack', 'texture')", "", "UnloadResources media/imagepack texture"},
    {"invalidateAll(true)", "error: bad argument #1 to 'invalidateAll' (string expected, got boolean)", nullptr},
    {"invalidateTexturePack()", "error: bad argument #1 to 'invalidateTexturePack' (string expected, got no value)",
     nullptr},
    {"addTexturePack()", "error: bad argument #1 to 'addTexturePack' (string expected, got no value)", nullptr},
    {"addJson(false)", "error: bad argument #1 to 'addJson' (string expected, got boolean)", nullptr},
    {"async_getaddrinfo()", "error: bad argument #1 to 'async_getaddrinfo' (string expected, got no value)", nullptr},
    {"addResourcePack('media/extra.dat', 16)", "boolean:false", "MountPackage media/extra.dat 16"},
    {"addResourcePack()", "boolean:false", "MountPackage <null> 0"},
    {"addResourcePack(string.rep('p', 5000), 0)", "boolean:false", nullptr},
    {"setDefaultAlphaPixelFormat('RGBA4444')", "", nullptr},
    {"setDefaultAlphaPixelFormat()",
     "error: bad argument #1 to 'setDefaultAlphaPixelFormat' (string expected, got no value)", nullptr},
};

// Calls are cleared before each case, so each case is checked against exactly the one line it
// records, or none.
TEST_F(SysLibrary, EachFunctionAnswersAndCallsItsContextOperation) {
    for (const SysCase& c : kCases) {
        context.calls.clear();
        EXPECT_EQ(Call(c.call), c.results) << c.call;
        if (c.contextCall)
            EXPECT_EQ(context.calls, std::vector<std::string>{c.contextCall}) << c.call;
        else
            EXPECT_TRUE(context.calls.empty()) << c.call << ": " << context.calls.front();
    }
}

TEST_F(SysLibrary, IsTheGlobalAndTheLoadedModuleWithEveryFunction) {
    EXPECT_EQ(Eval("sys == package.loaded.sys"), "true");
    // sys holds 37 entries, and every one is a function.
    EXPECT_EQ(Eval("(function() local n = 0 for k, v in pairs(sys) do assert(type(v) == 'function') n = n + 1 end "
                   "return n end)()"),
              "37");
}

TEST_F(SysLibrary, FixedAnswersAndIdentity) {
    // Three rounds show that these answers stay the same across calls.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Call("getUserId()"), "string:unknown");
        EXPECT_EQ(Call("getMonitorHz()"), "integer:60");
    }
    // Unlike the fixed answers, the device id changes with each call in the recording context.
    EXPECT_EQ(Call("getDeviceId()"), "string:00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(Call("getDeviceId()"), "string:00000000-0000-4000-8000-000000000002");
    // tosysstring returns its argument unchanged: the same table back, the string as given, and
    // nil with no argument.
    EXPECT_EQ(Eval("(function() local t = {} return sys.tosysstring(t) == t end)()"), "true");
    EXPECT_EQ(Call("tosysstring('text', 2)"), "string:text");
    EXPECT_EQ(Call("tosysstring()"), "nil:nil");
    EXPECT_EQ(Eval("(function() local f = load('return 5', sys.tosysstring) return f() end)()"), "5");
}

TEST_F(SysLibrary, VolumesAccelerometerAndFrameRateReachTheContext) {
    Call("setEffectVolume(0.5)");
    Call("setMusicVolume('0.25')");
    EXPECT_FLOAT_EQ(context.effectsVolume, 0.5f);
    EXPECT_FLOAT_EQ(context.musicVolume, 0.25f);
    // A truthy 1 enables the accelerometer; a missing argument and false disable it.
    Call("enableAccelerator(1)");
    EXPECT_TRUE(context.accelerometer);
    Call("enableAccelerator()");
    EXPECT_FALSE(context.accelerometer);
    Call("enableAccelerator(false)");
    EXPECT_FALSE(context.accelerometer);
    Call("setAnimationInterval(24)");
    Call("setAnimationInterval()");
    Call("setAnimationInterval(-1)");
    // Every interval is passed on as given: a missing argument becomes 0 and -1 is kept.
    EXPECT_EQ(context.frameRates, (std::vector<float>{24.0f, 0.0f, -1.0f}));
    context.music = "playing";
    Call("stopMusic()");
    EXPECT_EQ(context.music, "");
}

TEST_F(SysLibrary, TextFieldsAnswerThroughTheContextAndDeliverToTheMainState) {
    // Fields are numbered from 1; the callback is onTextInputDone, with the main state as its user
    // data.
    EXPECT_EQ(Call("addTextInput(0, 0, 100, 20, 'abc')"), "integer:1");
    EXPECT_EQ(context.textCallback, &kelo::onTextInputDone);
    EXPECT_EQ(context.textUserData, L);
    EXPECT_EQ(Call("getTextInputText(1)"), "string:abc");
    // Indices 1.9 and '1' both read as field 1; after removal the field's text is empty.
    EXPECT_EQ(Call("getTextInputText(1.9)"), "string:abc");
    EXPECT_EQ(Call("setTextInputText(1, 'xyz')"), "");
    EXPECT_EQ(Call("getTextInputText('1')"), "string:xyz");
    EXPECT_EQ(Call("removeTextInput(1)"), "");
    EXPECT_EQ(Call("getTextInputText(1)"), "string:");
    // Opened from a coroutine: the callback still gets the main state, which outlives the coroutine.
    kelo::DoString(L, "coroutine.wrap(function() sys.addTextInput(0, 0, 1, 1, 'co') end)()", "test");
    EXPECT_EQ(context.textUserData, L);
}

TEST_F(SysLibrary, TexturePacksAndJsonReachTheManagers) {
    const struct {
        const char* call;
        const char* results;
        const char* managerCall;
    } cases[] = {
        {"invalidateTexturePack('ui.xml')", "integer:1", "RemoveTexturePack ui.xml 0"},
        {"invalidateTexturePack('ui.xml', true)", "integer:1", "RemoveTexturePack ui.xml 1"},
        {"invalidateTexturePack('ui.xml', 1)", "integer:1", "RemoveTexturePack ui.xml 0"},
        {"invalidateTexturePack('ui.xml', 'true')", "integer:1", "RemoveTexturePack ui.xml 0"},
        {"addTexturePack('media/imagepack/ui.xml')", "integer:1", "BuildTexturePack media/imagepack/ui.xml []"},
        {"addTexturePack('media/imagepack/ui.xml', 'ui/')", "integer:1",
         "BuildTexturePack media/imagepack/ui.xml [ui/]"},
        {"addJson('media/data/level.json')", "", "AcquireJson media/data/level.json"},
        {"addJson('media/data/a\\0.json')", "", nullptr},
        {"addTexturePack('a.xml', 'b\\0')", "integer:0", nullptr},
    };
    for (const auto& c : cases) {
        resources.calls.clear();
        EXPECT_EQ(Call(c.call), c.results) << c.call;
        if (c.managerCall)
            EXPECT_EQ(resources.calls, std::vector<std::string>{c.managerCall}) << c.call;
        else
            EXPECT_TRUE(resources.calls.empty()) << c.call;
    }
    kelo::SetResourceServices(nullptr);
    // With no services installed, the pack functions return 0.
    EXPECT_EQ(Call("addTexturePack('a.xml')"), "integer:0");
    EXPECT_EQ(Call("invalidateTexturePack('a.xml')"), "integer:0");
}

TEST_F(SysLibrary, SystemTimeGrowsWithTheClockInMicroseconds) {
    // Two readings 50 ms apart differ by about that much; consecutive readings step by less than a millisecond.
    EXPECT_EQ(Eval("(function() local a = sys.getSystemTime() local t = os.clock() + 0.05 "
                   "repeat until os.clock() >= t local d = sys.getSystemTime() - a "
                   "return math.type(a) == 'float' and a > 1.7e9 and d >= 0.045 and d < 0.5 end)()"),
              "true");
    EXPECT_EQ(Eval("(function() local a, b = sys.getSystemTime() repeat b = sys.getSystemTime() until b ~= a "
                   "return b - a < 0.001 end)()"),
              "true");
}

TEST(SysLibraryBare, WithoutAContextTheContextFunctionsReturnNothing) {
    // With no context installed, the functions that read the context return no values, while
    // getUserId and getMonitorHz keep their fixed answers.
    kelo::ScopedContext none(nullptr);
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The last argument 1 also sets the global sys; the module copy left on the stack is popped.
    luaL_requiref(L, "sys", kelo::luaopen_sys, 1);
    lua_pop(L, 1);
    ASSERT_EQ(luaL_dostring(L,
                            "return select('#', sys.getDocumentPath()), select('#', sys.getCanvasBound()), "
                            "sys.getUserId(), sys.getMonitorHz()"),
              LUA_OK);
    EXPECT_EQ(lua_tointeger(L, 1), 0);
    EXPECT_EQ(lua_tointeger(L, 2), 0);
    EXPECT_STREQ(lua_tostring(L, 3), "unknown");
    EXPECT_EQ(lua_tointeger(L, 4), 60);
    lua_close(L);
}

}  // namespace
