// Playback as a game sees it: movies built with the movie tool, played by a real player, observed through trace().
// Every movie runs at 32 frames per second and is fed 1/32 s per update (exact in binary), so one update is one
// tree advance unless a case says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "engine/tree_shape.h"
#include "lua/lua_call.h"
#include "lua/lua_object.h"
#include "tests/engine/clip_fixture.h"
#include "tests/support/recording_player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_fixtures.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr double kTick = 1.0 / 32.0;

// One player over one movie in its own scratch directory.
struct Session {
    // Builds the movie, runs the prelude in the player's Lua state, then starts the movie with the root's message
    // filter set.
    bool Start(const std::string& movie, const std::string& prelude = "", uint32_t rootFilter = 0) {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!kelo::movie_tool::BuildMovie(movie, &bytes, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        const std::string path = dir.Write("app.kelo", kelo_test::ToString(bytes));
        if (!player.LoadMovie(path.c_str())) return false;
        L = player.GetLuaState();
        kelo_test::RegisterClipFunctions(L);
        lua_pushcfunction(L, [](lua_State* S) {
            if (auto* c = kelo_test::ClipArg(S, 1)) c->GotoAndStopLabel(luaL_checkstring(S, 2), lua_toboolean(S, 3));
            return 0;
        });
        lua_setglobal(L, "gotoAndStopLabel");
        Run("function fmt(x) return string.format('%g', x) end "
            "function T(...) local t = {} for i, v in ipairs({...}) do t[i] = tostring(v) end trace(table.concat(t, "
            "':')) end");
        if (!prelude.empty()) Run(prelude);
        player.GetRoot()->messageFilter = rootFilter;
        return player.Start();
    }

    void Run(const std::string& chunk) { kelo::DoString(L, chunk.c_str(), "test"); }

    // The traces since the last call, joined by spaces.
    std::string Take() {
        std::string joined;
        for (const auto& line : player.onTraces) joined += (joined.empty() ? "" : " ") + line;
        player.onTraces.clear();
        return joined;
    }

    // Runs the updates and returns each update's traces, joined by " | ".
    std::string Ticks(int count, double dt = kTick) {
        std::string all;
        for (int i = 0; i < count; ++i) {
            player.Update(dt);
            all += (i ? " | " : "") + Take();
        }
        return all;
    }

    std::string Eval(const std::string& expression) {
        Run("RESULT = tostring(" + expression + ")");
        lua_getglobal(L, "RESULT");
        std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return text;
    }

    // The item behind a Lua object expression; null when it is not an object.
    kelo::TreeItemShape* Item(const std::string& expression) {
        Run("ITEM = " + expression);
        lua_getglobal(L, "ITEM");
        void* item = lua_istable(L, -1) ? kelo::getThis(L, -1) : nullptr;
        lua_pop(L, 1);
        Run("ITEM = nil");
        return static_cast<kelo::TreeItemShape*>(static_cast<kelo::TreeItem*>(item));
    }

    kelo_test::TempDir dir;
    kelo::RecordingPlayer player;
    lua_State* L = nullptr;
};

class Playback : public ::testing::Test {
protected:
    kelo::TreeTestContext context;
    kelo::ScopedContext scope{&context};
};

// Root: a 2-frame span with a script, then a 1-frame span with a script; 3 frames in all.
const char* kTwoSpans = R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [{"keyframes": [
  {"duration": 2, "script": "trace('s0') if not SET then SET = true Setup(this) end"},
  {"duration": 1, "script": "trace('s1')"}]}]}]})~";

const char* kRootHandlers = R"~(
    function Setup(o)
        function o:onLoad() trace('load') end
        function o:onEnterFrame(dt) trace('e' .. fmt(getFrame(self))) end
        function o:onEndScene() trace('end') end
    end)~";

TEST_F(Playback, FrameScriptsRunOncePerEnteredSpanBeforeThatStepsOnEnterFrame) {
    Session s;
    ASSERT_TRUE(s.Start(kTwoSpans, kRootHandlers));
    // The first span's script comes with Load, before onLoad (which it defined).
    EXPECT_EQ(s.Take(), "s0 load");
    // Frame 1 is still the first span: no script. Frame 2 enters the second span: its script runs in the same
    // update, before onEnterFrame; stepping past frame 2 loops and ends the scene; frame 0 enters the first again.
    EXPECT_EQ(s.Ticks(6), "e0 | e1 | s1 e2 end | s0 e0 | e1 | s1 e2 end");
}

TEST_F(Playback, LayersRunTheirScriptsLastLayerFirstAndAShortLayerReentersOnlyOnTheWrap) {
    Session s;
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [
      {"keyframes": [{"duration": 1, "script": "trace('top')"}]},
      {"keyframes": [{"duration": 3, "script": "trace('bottom')"}]}]}]})~"));
    EXPECT_EQ(s.Take(), "bottom top");
    // The scene has 3 frames; the 1-frame layer has nothing at frames 1 and 2 and re-enters at the wrap.
    EXPECT_EQ(s.Ticks(4), " |  |  | top");
}

// A child clip "kid" (class function Kid) inside the root's first span; the root's first script installs its own
// handlers.
const char* kKidMovie = R"~({"header": {"frame_rate": 32},
  "symbols": [{"type": "movieclip", "name": "Kid", "class": "Kid", "timeline": {"layers": [{"keyframes": [
    {"duration": 1, "script": "trace('k0')"}, {"duration": 1, "script": "trace('k1')"}]}]}}],
  "scenes": [{"layers": [{"keyframes": [
    {"duration": 3, "script": "trace('r0') if not SET then SET = true Setup(this) end",
     "elements": [{"type": "symbol", "symbol": "Kid", "name": "kid"}]},
    {"duration": 1, "script": "trace('r1')"}]}]}]})~";

const char* kKidHandlers = R"~(
    function Kid(o)
        trace('class')
        function o:onLoad() trace('kload') end
        function o:onEnterFrame() trace('ke' .. fmt(getFrame(self))) end
        function o:onEndScene() trace('kend') end
        function o:onUnload() trace('kunload') end
    end
    function Setup(o)
        function o:onLoad() trace('rload') end
        function o:onEnterFrame() trace('re' .. fmt(getFrame(self))) end
        function o:onEndScene() trace('rend') end
    end)~";

TEST_F(Playback, ChildClipsLoadAndAdvanceInsideTheirParentsStep) {
    Session s;
    ASSERT_TRUE(s.Start(kKidMovie, kKidHandlers));
    // The kid loads with its span (its first script, its class function, its onLoad), then the span's script runs,
    // then the root's onLoad.
    EXPECT_EQ(s.Take(), "k0 class kload r0 rload");
    // The kid advances with the root's scene, before the root's onEnterFrame; it leaves when the root enters
    // frame 3, before that span's script; re-entered, it loads afresh before its first step.
    EXPECT_EQ(s.Ticks(5),
              "ke0 re0 | k1 ke1 kend re1 | k0 ke0 re2 | kunload r1 re3 rend | "
              "k0 class kload r0 ke0 re0");
}

struct FilterCase {
    uint32_t filter;
    const char* start;
    const char* ticks;
};

TEST_F(Playback, MessageFilterBitsSuppressTheirHandlersInTheWholeSubtree) {
    const FilterCase cases[] = {
        {0, "k0 class kload r0 rload", "ke0 re0 | k1 ke1 kend re1 | k0 ke0 re2 | kunload r1 re3 rend"},
        {1, "k0 class r0", "ke0 re0 | k1 ke1 kend re1 | k0 ke0 re2 | kunload r1 re3 rend"},
        {2, "k0 class kload r0 rload", "ke0 re0 | k1 ke1 kend re1 | k0 ke0 re2 | r1 re3 rend"},
        {4, "k0 class kload r0 rload", " | k1 kend | k0 | kunload r1 rend"},
        {16, "k0 class kload r0 rload", "ke0 re0 | k1 ke1 re1 | k0 ke0 re2 | kunload r1 re3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        Session s;
        ASSERT_TRUE(s.Start(kKidMovie, kKidHandlers, c.filter));
        EXPECT_EQ(s.Take(), c.start);
        EXPECT_EQ(s.Ticks(4), c.ticks);
    }
}

// A child clip of three 1-frame spans placed with the given play flags and first frame.
std::string PlayFlagMovie(int play, int firstFrame) {
    return R"~({"header": {"frame_rate": 32},
      "symbols": [{"type": "movieclip", "name": "Kid", "class": "Kid", "timeline": {"layers": [{"keyframes": [
        {"duration": 1, "script": "trace('k0')"}, {"duration": 1, "script": "trace('k1')"},
        {"duration": 1, "script": "trace('k2')"}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 100,
        "elements": [{"type": "symbol", "symbol": "Kid", "play": )~" +
           std::to_string(play) + R"~(, "first_frame": )~" + std::to_string(firstFrame) + R"~(}]}]}]}]})~";
}

struct PlayFlagCase {
    int play;
    int firstFrame;
    const char* start;
    const char* ticks;
};

TEST_F(Playback, LoopingPlayOnceAndStayingClips) {
    const PlayFlagCase cases[] = {
        // Looping: the step past frame 2 goes to 0 and ends the scene.
        {0, 1, "k0", "e0 | k1 e1 | k2 e2 end | k0 e0 | k1 e1 | k2 e2 end | k0 e0"},
        // Play once: holds on frame 2, reporting the end on every second step; no script runs again.
        {1, 1, "k0", "e0 | k1 e1 | k2 e2 end | e2 | e2 end | e2 | e2 end"},
        // Staying: keeps its start frame and never ends.
        {2, 2, "k1", "e1 | e1 | e1 | e1 | e1 | e1 | e1"},
        // Starting later in the timeline.
        {0, 3, "k2", "e2 end | k0 e0 | k1 e1 | k2 e2 end | k0 e0 | k1 e1 | k2 e2 end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "play " << c.play << " first " << c.firstFrame);
        Session s;
        ASSERT_TRUE(s.Start(PlayFlagMovie(c.play, c.firstFrame), R"~(
            function Kid(o)
                function o:onEnterFrame() trace('e' .. fmt(getFrame(self))) end
                function o:onEndScene() trace('end') end
            end)~"));
        EXPECT_EQ(s.Take(), c.start);
        EXPECT_EQ(s.Ticks(7), c.ticks);
    }
}

struct TimingCase {
    const char* name;
    int timeScale;
    const char* speed;  // Lua expression
    double dt;
    const char* ticks;
};

TEST_F(Playback, TimeScaleFrameSpeedAndTheClockDecideTheSteps) {
    const TimingCase cases[] = {
        {"plain", 1, "1", kTick, "e0@1 | e1@1 | e2@1 | e3@1"},
        // Time scale 2 halves the step: after the first whole frame the position moves by halves.
        {"time scale 2", 2, "1", kTick, "e0@1 | e1@1 | e1.5@1 | e2@1"},
        // Frame speed 0.5: a step every second update.
        {"speed 0.5", 1, "0.5", kTick, " | e0@1 |  | e1@1"},
        // Frame speed 2: two steps per update, each told the update's delta time.
        {"speed 2", 1, "2", kTick, "e0@1 e1@1 | e2@1 e3@1 | e4@1 e5@1 | e6@1 e7@1"},
        // A long stall adds only two fixed steps: one advance of twice the delta time, one step of two frames.
        {"stall", 1, "1", 10.0, "e0@2 | e1@2 | e3@2 | e5@2"},
        // No time at all still takes one fixed step; then the clock owes a step and nothing advances.
        {"zero", 1, "1", 0.0, "e0@1 |  |  | "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        const std::string movie = R"~({"header": {"frame_rate": 32, "time_scale": )~" + std::to_string(c.timeScale) +
                                  R"~(}, "scenes": [{"layers": [{"keyframes": [{"duration": 50,
            "script": "Setup(this)"}]}]}]})~";
        ASSERT_TRUE(s.Start(movie, std::string(R"~(
            function Setup(o)
                setSpeed(o, )~") + c.speed +
                                       R"~()
                function o:onEnterFrame(dt) trace('e' .. fmt(getFrame(self)) .. '@' .. fmt(dt * 32)) end
            end)~"));
        EXPECT_EQ(s.Ticks(4, c.dt), c.ticks);
    }
}

// Root of three 2-frame spans labelled "one", "two", "three"; ACTION(self, frame) runs in every onEnterFrame and
// JUMP(this) in the second span's script.
const char* kJumpMovie = R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [{"keyframes": [
  {"duration": 2, "label": "one", "script": "trace('s0') if not SET then SET = true Setup(this) end"},
  {"duration": 2, "label": "two", "script": "trace('s1') JUMP(this)"},
  {"duration": 2, "label": "three", "script": "trace('s2')"}]}]}]})~";

struct JumpCase {
    const char* name;
    const char* action;  // body of ACTION(self, f)
    const char* jump;    // body of JUMP(self)
    int ticks;
    const char* expected;
};

TEST_F(Playback, JumpsByNumberAndLabelFromHandlersAndFrameScripts) {
    const JumpCase cases[] = {
        {"no jump", "", "", 7, "e0 | e1 | s1 e2 | e3 | s2 e4 | e5 end | s0 e0"},
        // A stop from onEnterFrame ends the scene in that step, and the advance repeats once from the target.
        {"stop from handler", "if f == 4 and not DONE then DONE = true gotoAndStop(self, 1) end", "", 6,
         "e0 | e1 | s1 e2 | e3 | s2 e4 end s0 e0 | e0"},
        // A stopped clip asked again for the position it holds does not repeat the advance.
        {"same position", "if f == 4 or DONE then DONE = true gotoAndStop(self, 1) end", "", 7,
         "e0 | e1 | s1 e2 | e3 | s2 e4 end s0 e0 | e0 | e0"},
        // A jump from a frame script: the step of the jump moves nowhere, the repeat enters the target.
        {"from script", "", "if not DONE then DONE = true gotoAndPlay(self, 6) end", 4,
         "e0 | e1 | s1 e5 s2 e5 end | s0 e0"},
        {"label", "if f == 0 and not DONE then DONE = true gotoAndPlayLabel(self, 'three') end", "", 3,
         "e0 s2 e4 | e5 end | s0 e0"},
        {"unknown label", "if f == 0 then gotoAndPlayLabel(self, 'four') end", "", 3, "e0 | e1 | s1 e2"},
        {"below the first frame", "if f == 3 and not DONE then DONE = true gotoAndPlay(self, -3) end", "", 5,
         "e0 | e1 | s1 e2 | e3 s0 e0 | e1"},
        {"fractional number", "if f == 0 and not DONE then DONE = true gotoAndPlay(self, 5.7) end", "", 2,
         "e0 s2 e4 | e5 end"},
        // run: the clip advances at once, inside the call, without onEnterFrame.
        {"label with run",
         "if f == 0 and not DONE then DONE = true trace('before') gotoAndPlayLabel(self, 'three', true) "
         "trace('after') end",
         "", 3, "e0 before s2 after | e5 end | s0 e0"},
        {"stop at label", "if f == 1 and not DONE then DONE = true gotoAndStopLabel(self, 'two') end", "", 3,
         "e0 | e1 end s1 e2 | e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        ASSERT_TRUE(s.Start(kJumpMovie, std::string("function ACTION(self, f) ") + c.action +
                                            " end function JUMP(self) " + c.jump + R"~( end
            function Setup(o)
                function o:onEnterFrame()
                    local f = getFrame(self)
                    trace('e' .. fmt(f))
                    ACTION(self, f)
                end
                function o:onEndScene() trace('end') end
            end)~"));
        EXPECT_EQ(s.Take(), "s0");
        EXPECT_EQ(s.Ticks(c.ticks), c.expected);
    }
}

// Kid holds a named circle, an unnamed circle and a named line; the root's first span holds the kid and a named
// line, the second span nothing.
const char* kNamedMovie = R"~({"header": {"frame_rate": 32},
  "symbols": [{"type": "movieclip", "name": "Kid", "class": "Kid", "timeline": {"layers": [{"keyframes": [
    {"duration": 2, "script": "T('kscript', this == game.kid, parent == game)",
     "elements": [{"type": "circle", "name": "c", "radius": 2}, {"type": "circle", "radius": 3},
                  {"type": "line", "name": "ln", "end_x": 5}]}]}]}}],
  "scenes": [{"layers": [{"keyframes": [
    {"duration": 1, "script": "T('rscript', this == game, parent == nil) if not SET then SET = true Setup(this) end",
     "elements": [{"type": "symbol", "symbol": "Kid", "name": "kid"}, {"type": "line", "name": "top"}]},
    {"duration": 1}]}]}]})~";

TEST_F(Playback, NamedItemsAreFieldsOfTheClipObjectAndHandlersSeeThisAndParent) {
    Session s;
    ASSERT_TRUE(s.Start(kNamedMovie, R"~(
        function Kid(o)
            function o:onEnterFrame() T('kframe', this == self, parent == game, self.parent == game) end
            function o:onUnload() T('kunload', this == self, self.this == nil, parent == game) end
        end
        function Setup(o)
            function o:onEnterFrame() T('rframe', this == game, parent == nil) end
        end)~"));
    EXPECT_EQ(s.Take(), "kscript:true:true rscript:true:true");
    EXPECT_EQ(s.Eval("type(game.kid) .. type(game.kid.this) .. tostring(game.kid.parent == game)"),
              "tableuserdatatrue");
    EXPECT_EQ(s.Eval("type(game.kid.c.this) .. tostring(game.kid.c.parent == game.kid)"), "userdatatrue");
    EXPECT_EQ(s.Eval("type(game.kid.ln) .. type(game.top) .. tostring(game.top.parent == game)"), "tabletabletrue");
    // Objects are keyed by name and by light userdata; the unnamed circle has none.
    EXPECT_EQ(s.Eval(R"~((function() local n = 0 for k, v in pairs(game.kid) do
                           if type(k) == 'userdata' then n = n + 1 end end return n end)())~"),
              "2");
    // A Line has methods through its metatable; a Circle has no metatable, so calling a method fails.
    EXPECT_EQ(s.Eval("getmetatable(game.top) ~= nil and getmetatable(game.kid.c) == nil"), "true");
    EXPECT_EQ(s.Eval("select(2, pcall(function() game.kid.c:SetX(1) end)):match('attempt to call a nil value') "
                     "~= nil"),
              "true");
    // Around every handler `this` and `parent` are the clip's; outside they are restored.
    EXPECT_EQ(s.Eval("tostring(this) .. tostring(parent)"), "nilnil");
    EXPECT_EQ(s.Ticks(1), "kframe:true:true:true rframe:true:true");
    EXPECT_EQ(s.Eval("tostring(this) .. tostring(parent)"), "nilnil");
    // Leaving, the kid's object loses its native binding before onUnload; the global parent still names the root.
    EXPECT_EQ(s.Ticks(1), "kunload:true:true:true rframe:true:true");
    EXPECT_EQ(s.Eval("game.kid == nil and game.top == nil"), "true");
}

std::vector<std::string>& Notes() {
    static std::vector<std::string> notes;
    return notes;
}

TEST_F(Playback, HandlersRunWhileThePlayerIsDestroyedFindNoPlayer) {
    Notes().clear();
    {
        Session s;
        ASSERT_TRUE(s.Start(kKidMovie, kKidHandlers));
        lua_pushcfunction(s.L, [](lua_State* S) {
            Notes().emplace_back(luaL_checkstring(S, 1));
            return 0;
        });
        lua_setglobal(s.L, "note");
        // The kid's onUnload traces; at destruction the recording player is already gone.
        s.Run(
            "local unload = game.kid.onUnload function game.kid:onUnload() unload(self) "
            "note('unload ' .. tostring(player.this)) end");
    }
    EXPECT_EQ(Notes(), std::vector<std::string>{"unload nil"});
}

struct TweenCase {
    const char* name;
    const char* keyframes;
    const char* ticks;
};

TEST_F(Playback, KeyframesWithElementsAfterATweenJoinItsSpanAndTheirScriptsDoNotRun) {
    const char* circle = R"~("elements": [{"type": "circle", "name": "c", "radius": 1)~";
    const TweenCase cases[] = {
        // Tweened then elements: one span; then a keyframe without elements starts its own.
        {"tween then elements",
         R"~({"duration": 2, "tween": 1, "script": "trace('k0')", %C, "x": 0}]},
             {"duration": 2, "script": "trace('k1')", %C, "x": 100}]},
             {"duration": 2, "script": "trace('k2')"})~",
         " |  |  |  | k2 | end | k0"},
        // Without a tween the second keyframe is a span of its own.
        {"no tween",
         R"~({"duration": 2, "script": "trace('k0')", %C, "x": 0}]},
             {"duration": 2, "script": "trace('k1')", %C, "x": 100}]},
             {"duration": 2, "script": "trace('k2')"})~",
         " |  | k1 |  | k2 | end | k0"},
        // A chain of tweened keyframes and the untweened keyframe after them form one span; the keyframe after
        // the untweened one starts a new span.
        {"chain",
         R"~({"duration": 2, "tween": 1, "script": "trace('k0')", %C, "x": 0}]},
             {"duration": 1, "tween": 1, "script": "trace('k1')", %C, "x": 100}]},
             {"duration": 1, "script": "trace('k2')", %C, "x": 200}]},
             {"duration": 2, "script": "trace('k3')", %C, "x": 300}]})~",
         " |  |  |  | k3 | end | k0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string keyframes = c.keyframes;
        for (size_t at; (at = keyframes.find("%C")) != std::string::npos;) keyframes.replace(at, 2, circle);
        Session s;
        ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [{"keyframes": [)~" + keyframes +
                            "]}]}]}"));
        s.Run("function game:onEndScene() trace('end') end");
        EXPECT_EQ(s.Take(), "k0");
        EXPECT_EQ(s.Ticks(7), c.ticks);
    }
}

TEST_F(Playback, ATweenedSpanMovesItsItemsThroughEveryJoinedKeyframe) {
    Session s;
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [{"keyframes": [
      {"duration": 2, "tween": 1, "elements": [{"type": "circle", "name": "c", "radius": 1, "x": 0}]},
      {"duration": 2, "tween": 1, "elements": [{"type": "circle", "name": "c", "radius": 1, "x": 100}]},
      {"duration": 2, "elements": [{"type": "circle", "name": "c", "radius": 1, "x": 300}]},
      {"duration": 1}]}]}]})~"));
    kelo::TreeItemShape* c = s.Item("game.c");
    ASSERT_NE(c, nullptr);
    // The update at frame f applies the tween for f; the last keyframe holds.
    const float expected[] = {0, 50, 100, 200, 300, 300};
    for (int f = 0; f < 6; ++f) {
        s.Ticks(1);
        ASSERT_EQ(s.Item("game.c"), c) << f;
        EXPECT_FLOAT_EQ(c->working.element->x, expected[f]) << "frame " << f;
    }
    // Frame 6 is the empty span: the item left and its working element is the original again.
    s.Ticks(1);
    EXPECT_EQ(s.Item("game.c"), nullptr);
    EXPECT_FLOAT_EQ(c->working.element->x, 0.0f);
}

TEST_F(Playback, AHiddenClipLoadsButNeitherStepsNorRunsLaterScripts) {
    Session s;
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32},
      "symbols": [{"type": "movieclip", "name": "Kid", "class": "Kid", "timeline": {"layers": [{"keyframes": [
        {"duration": 1, "script": "trace('k0')"}, {"duration": 1, "script": "trace('k1')"}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 10,
        "elements": [{"type": "symbol", "symbol": "Kid", "name": "shown"},
                     {"type": "symbol", "symbol": "Kid", "name": "hidden", "display": 1},
                     {"type": "symbol", "symbol": "Kid", "name": "absent", "display": 2}]}]}]}]})~",
                        R"~(
        function Kid(o)
            function o:onLoad() trace('load') end
            function o:onEnterFrame() trace('e') end
        end)~"));
    // Layers' items load in element order; the display-2 element has no item at all.
    EXPECT_EQ(s.Take(), "k0 load k0 load");
    EXPECT_EQ(s.Eval("type(game.shown) .. type(game.hidden) .. type(game.absent)"), "tabletablenil");
    EXPECT_EQ(s.Ticks(3), "e | k1 e | k0 e");
    EXPECT_EQ(s.Eval("getFrame(game.hidden)"), "0.0");
}

TEST_F(Playback, FrameScriptsAreNamedAfterTheirClipsSymbolOrRoot) {
    Session s;
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32},
      "symbols": [{"type": "movieclip", "name": "Gem", "timeline": {"layers": [{"keyframes": [
        {"duration": 1, "script": "trace(debug.getinfo(1, 'S').source)"}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script": "trace(debug.getinfo(1, 'S').source)",
        "elements": [{"type": "symbol", "symbol": "Gem"}]}]}]}]})~"));
    EXPECT_EQ(s.Take(), "Gem root");
}

TEST_F(Playback, AClipEnteredInsideItsSpanStartsThatManyFramesIn) {
    Session s;
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32},
      "symbols": [{"type": "movieclip", "name": "Kid", "class": "Kid", "timeline": {"layers": [{"keyframes": [
        {"duration": 1, "script": "trace('k0')"}, {"duration": 1, "script": "trace('k1')"},
        {"duration": 1, "script": "trace('k2')"}]}]}}],
      "scenes": [{"layers": [{"keyframes": [
        {"duration": 1, "script": "if not SET then SET = true Setup(this) end"},
        {"duration": 5, "elements": [{"type": "symbol", "symbol": "Kid"}]}]}]}]})~",
                        R"~(
        function Kid(o)
            function o:onEnterFrame() trace('ke' .. fmt(getFrame(self))) end
            function o:onEndScene() trace('kend') end
        end
        function Setup(o)
            function o:onEnterFrame()
                local f = getFrame(self)
                trace('re' .. fmt(f))
                if f == 0 and not DONE then DONE = true gotoAndPlay(self, 4) end
            end
        end)~"));
    // The jump to frame 3 enters the span [1, 6) two frames in: the kid starts on its frame 2.
    EXPECT_EQ(s.Ticks(2), "re0 k2 ke2 kend re3 | k0 ke0 re4");
}

TEST_F(Playback, AOneFrameTimelineStaysInItsSpanAndNeverEnds) {
    Session s;
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [{"keyframes": [
      {"duration": 1, "script": "trace('s') function this:onEnterFrame() trace('e' .. fmt(getFrame(self))) end )~"
                        R"~(function this:onEndScene() trace('end') end"}]}]}]})~"));
    EXPECT_EQ(s.Take(), "s");
    EXPECT_EQ(s.Ticks(3), "e0 | e0 | e0");
}

TEST_F(Playback, AlignRunsOnAlignBeforeAndOnPostAlignAfterTheSubtree) {
    Session s;
    ASSERT_TRUE(s.Start(kKidMovie, kKidHandlers + std::string(R"~(
        local kid = Kid
        function Kid(o)
            kid(o)
            function o:onAlign() trace('kalign') end
            function o:onPostAlign() trace('kpost') end
        end
        local setup = Setup
        function Setup(o)
            setup(o)
            function o:onAlign() trace('ralign') end
            function o:onPostAlign() trace('rpost') end
        end)~")));
    s.Take();
    s.player.SetCanvasRect(kelo::Rect{0, 0, 100, 50});
    EXPECT_EQ(s.Take(), "ralign kalign kpost rpost");
    // The same rectangle again aligns nothing.
    s.player.SetCanvasRect(kelo::Rect{0, 0, 100, 50});
    EXPECT_EQ(s.Take(), "");
}

TEST_F(Playback, OfTwoItemsWithOneNameTheLaterToEnterKeepsTheNameWhenTheOtherLeaves) {
    Session s;
    // Layers enter last first: the line (second layer, one frame) enters before the circle (first layer).
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32}, "scenes": [{"layers": [
      {"keyframes": [{"duration": 2, "elements": [{"type": "circle", "name": "twin", "radius": 1}]}]},
      {"keyframes": [{"duration": 1, "elements": [{"type": "line", "name": "twin"}]}, {"duration": 1}]}]}]})~"));
    EXPECT_EQ(s.Eval("getmetatable(game.twin) == nil"), "true");  // the circle
    s.Ticks(2);                                                   // frame 1: the line leaves
    EXPECT_EQ(s.Eval("type(game.twin) .. tostring(getmetatable(game.twin) == nil)"), "tabletrue");
}

TEST_F(Playback, OnlyTheFirstSceneAndLayersWithoutTheEmptyFlagPlay) {
    Session s;
    ASSERT_TRUE(s.Start(R"~({"header": {"frame_rate": 32}, "scenes": [
      {"layers": [{"keyframes": [{"duration": 1, "script": "trace('a0')"}, {"duration": 1, "script": "trace('a1')"}]},
                  {"flags": 1, "keyframes": [{"duration": 5, "script": "trace('empty layer')"}]}]},
      {"layers": [{"keyframes": [{"duration": 1, "script": "trace('second scene')"}]}]}]})~"));
    EXPECT_EQ(s.Take(), "a0");
    EXPECT_EQ(s.Ticks(4), " | a1 | a0 | a1");
}

TEST_F(Playback, AClipInSpriteModeKeepsItsFrame) {
    Session s;
    ASSERT_TRUE(s.Start(kKidMovie, kKidHandlers));
    auto* kid = static_cast<kelo::TreeItemMovieClip*>(s.Item("game.kid"));
    ASSERT_NE(kid, nullptr);
    kid->spriteMode = 1;
    s.Take();
    EXPECT_EQ(s.Ticks(2), "re0 | re1");
    EXPECT_EQ(s.Eval("getFrame(game.kid)"), "0.0");
}

}  // namespace
