// Movie-clip playback and the script objects of scene items, driven through a root over real movies and a real
// script state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/movie_clip.h"
#include "engine/render_state.h"
#include "engine/shape_renderer.h"
#include "engine/symbol.h"
#include "engine/tree_scene.h"
#include "tests/engine/clip_fixture.h"

namespace {

using kelo_test::ClipPlayer;

// A run-time child clip of the symbol, named `name`, joined to the root as the tree operations join children and
// sent Enter and Load. `h` holds its element and must outlive it.
kelo::TreeItemMovieClip* JoinRunTimeChild(ClipPlayer& p, kelo::ElementHolder& h, const char* symbolName,
                                          const char* name) {
    // The static cast takes for granted that symbolName names a movie-clip symbol of the root's
    // movie, because its timeline is read straight after; the two callers pass "R" and "K", both
    // movie-clip symbols in their movies.
    auto* symbol = static_cast<kelo::CBaseSymbolMovieClip*>(kelo::TreeItemMovieClip::FindSymbol(p.root, symbolName));
    h.element = kelo::NewElement(kelo::kTagSymbol);
    // Pointing the fresh symbol element at the found symbol is what makes the clip built from `h`
    // play that symbol's timeline.
    static_cast<kelo::ElementSymbol*>(h.element)->symbol = symbol;
    // The name is copied into the element's fixed buffer, truncated if too long. It is the key
    // under which the clip's script object appears in game, which is why the tests can read
    // game.child and game.k.
    std::snprintf(h.element->name, sizeof h.element->name, "%s", name);
    // Root is passed as both owner and parent. The clip keeps `h` as its element holder, so `h`
    // has to stay alive as long as the clip does.
    auto* child = new kelo::TreeItemMovieClip(p.root, p.root, &h);
    kelo::Timeline* timeline = &symbol->timeline;
    // BuildScenes takes an array of timeline pointers and a count. Passing the address of the one
    // local pointer with count 1 gives the clip a single scene, built from the symbol's timeline.
    child->BuildScenes(&timeline, 1);
    // Only clips in root->children are walked on the root's advance. Without this push the child
    // would never step, never run its handlers and never be removed.
    p.root->children.push_back(child);
    // The root's script table is pushed before Enter and Load, so both events run with it on the
    // stack top. lua_settop afterwards drops whatever is left, and the caller gets an empty stack
    // back.
    lua_getglobal(p.L, "game");
    child->Event(kelo::kEventEnter, 0, 0.0);
    child->Event(kelo::kEventLoad, 0, 0.0);
    lua_settop(p.L, 0);
    return child;
}

// A clip symbol "Clip" of `frames` frames (a line named "ln" and an unnamed line), placed in the root's one long
// frame as "c" with the given play flags and class function.
std::string OneClipMovie(int frames, int play, const std::string& className, const std::string& clipScript = "") {
    // The JSON is built by splicing className and clipScript raw into string literals, so neither
    // may hold a quote or a backslash. OneClipMovie(4, 0, "ClipClass") yields a 4-frame "Clip"
    // placed as "c" with play flags 0 in a 1000-frame root scene.
    return R"~({"header": {"frame_rate": 30},
      "symbols": [{"type": "movieclip", "id": 1, "name": "Clip", "class": ")~" +
           className + R"~(",
        "timeline": {"layers": [{"keyframes": [{"duration": )~" +
           std::to_string(frames) + R"~(, "script": ")~" + clipScript +
           R"~(", "elements": [{"type": "line", "name": "ln", "end_x": 5},
                                            {"type": "line", "end_x": 7}]}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 1000, "elements": [
        {"type": "symbol", "symbol": "Clip", "name": "c", "play": )~" +
           std::to_string(play) + R"~(}]}]}]}]})~";
}

// Each frame script is loaded under a chunk name for the timeline that owns it: the symbol name
// for the clip ("Spinner") and "root" for the scene. rec appends to the log that p.Log() joins
// with spaces.
TEST(MovieClipPlayback, FrameScriptsRunOncePerEnteredSpanWithTheirChunkNames) {
    ClipPlayer p;
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30},
      "symbols": [{"type": "movieclip", "name": "Spinner", "timeline": {"layers": [{"keyframes": [
        {"duration": 2, "script": "rec('s' .. debug.getinfo(1, 'S').source)"}]}]}}],
      "scenes": [{"layers": [
        {"keyframes": [{"duration": 3, "script": "rec('a' .. debug.getinfo(1, 'S').source)"},
                       {"duration": 2, "script": "rec('b')"}]},
        {"keyframes": [{"duration": 5, "elements": [{"type": "symbol", "symbol": "Spinner"}]}]}]}]})~"));
    // Load ran the first spans' scripts: the clip's (its layer comes later in the timeline, so it is visited first).
    EXPECT_EQ(p.Log(), "sSpinner aroot");
    p.ClearLog();
    // Ten ticks at the default step cover the root's 3 + 2 = 5 frames twice.
    p.Tick(10);
    // Root frames 0..4 twice: 'b' on entering frame 3, 'a' on wrapping to 0; the 2-frame clip re-enters its only
    // span never (it loops inside it), so its script does not run again.
    EXPECT_EQ(p.Log(), "b aroot b");
}

// One row per play mode and speed, with the handler counts expected from a 4-frame clip after 12
// updates.
struct HandlerCase {
    // The rows below use 0 for looping, 1 for playing once and holding at the end, and 2 for
    // staying.
    int play;  // symbol-element play flags
    // Applied by the class function through setSpeed before onLoad runs.
    double speed;
    // Counts onEnterFrame calls. With 0 and 1 the count scales with speed (24 at speed 2, 6 at
    // 0.5). With 2 it stays near one per update.
    int enterFrames;  // after 12 updates at 30 fps
    // Counts onEndScene calls. Looping at speed 1 gives 12 / 4 = 3 ends.
    int endScenes;
};

class HandlerCounts : public testing::TestWithParam<HandlerCase> {};

TEST_P(HandlerCounts, OnLoadOnEnterFrameOnEndSceneOnUnload) {
    const HandlerCase c = GetParam();
    ClipPlayer p;
    // std::to_string(double) prints six decimals, such as "2.000000", which Lua reads as a number.
    p.Run("SPEED = " + std::to_string(c.speed) + R"~(
      E, S = 0, 0
      function ClipClass(o)
        rec('class') setSpeed(o, SPEED)
        o.onLoad = function(self) rec('load') end
        o.onEnterFrame = function(self, dt) E = E + 1; DT = dt end
        o.onEndScene = function(self) S = S + 1 end
        o.onUnload = function(self) rec('unload') end
      end)~");
    // The row's play flags go onto the symbol element "c", not onto the clip symbol.
    ASSERT_TRUE(p.Start(OneClipMovie(4, c.play, "ClipClass")));
    EXPECT_EQ(p.Log(), "class load");
    p.Tick(12);
    EXPECT_EQ(p.Eval("E"), std::to_string(c.enterFrames));
    EXPECT_EQ(p.Eval("S"), std::to_string(c.endScenes));
    // DT holds the dt of the last onEnterFrame call. It is one 30 fps update at every speed, so a
    // faster clip gets more calls, not a larger dt.
    EXPECT_NEAR(std::stod(p.Eval("DT")), 1.0 / 30.0, 1e-12);
    // Leaving the root unloads the clip placed in it, which appends "unload" to the log.
    p.root->Event(kelo::kEventLeave, 0, 0.0);
    EXPECT_EQ(p.Log(), "class load unload");
}

INSTANTIATE_TEST_SUITE_P(
    Clips, HandlerCounts,
    testing::Values(HandlerCase{0, 1.0, 12, 3}, HandlerCase{0, 2.0, 24, 6}, HandlerCase{0, 0.5, 6, 1},
                    // Play once: holds at the end, reporting it on every second step.
                    HandlerCase{1, 1.0, 12, 5}, HandlerCase{1, 2.0, 24, 11}, HandlerCase{1, 0.5, 6, 2},
                    // Staying: one step per update whatever the speed, never an end.
                    HandlerCase{2, 1.0, 12, 0}, HandlerCase{2, 2.0, 12, 0}, HandlerCase{2, 0.5, 11, 0}));

// A tick of 1/60 s is half of a 30 fps frame. The first tick still lands a whole frame and each
// later one adds 0.5, which is why playState->frame is a double.
TEST(MovieClipPlayback, HalfStepsAfterAWholeFirstStep) {
    ClipPlayer p;
    ASSERT_TRUE(
        p.Start(R"~({"header": {"frame_rate": 30}, "scenes": [{"layers": [{"keyframes": [{"duration": 100}]}]}]})~"));
    std::vector<double> frames;
    for (int i = 0; i < 4; ++i) {
        p.Tick(1, 1.0 / 60.0);
        frames.push_back(p.root->playState->frame);
    }
    // 1.0 comes from the whole first step; then 1.5, 2.0 and 2.5 come from the three half steps.
    EXPECT_EQ(frames, (std::vector<double>{1.0, 1.5, 2.0, 2.5}));
}

// getFrame is one-based here, so it reads 5 after five steps. gotoAndStop(self, 1) targets frame
// 0.
TEST(MovieClipPlayback, StopFromOnEnterFrameReportsTheEndAndRepeatsTheAdvanceOnce) {
    ClipPlayer p;
    p.Run(R"~(E, S = 0, 0
      function ClipClass(o)
        o.onEnterFrame = function(self)
          E = E + 1
          if getFrame(self) == 5 then gotoAndStop(self, 1) end
        end
        o.onEndScene = function(self) S = S + 1 end
      end)~");
    ASSERT_TRUE(p.Start(OneClipMovie(10, 0, "ClipClass")));
    p.Tick(5);  // frames 0..4 stepped
    EXPECT_EQ(p.Eval("E"), "5");
    // E goes 5 to 7: the usual call on this update, plus one more when the jump makes the advance
    // run again.
    p.Tick();  // on frame 5: the stop ends the scene, the jump repeats the advance from frame 0
    EXPECT_EQ(p.Eval("E"), "7");
    EXPECT_EQ(p.Eval("S"), "1");
    // gotoAndStop's argument 1 lands on zero-based frame 0.
    EXPECT_EQ(p.Item("game.c")->playState->frame, 0.0);
    p.Tick(3);  // stopped: one call per update, no further end
    EXPECT_EQ(p.Eval("E"), "10");
    EXPECT_EQ(p.Eval("S"), "1");
}

// gotoAndStop(self, 3) targets zero-based frame 2. Once the clip already sits there, the same call
// no longer counts as a jump, so no extra advance follows.
TEST(MovieClipPlayback, AJumpToTheHeldPositionDoesNotRepeat) {
    ClipPlayer p;
    p.Run(R"~(E = 0
      function ClipClass(o) o.onEnterFrame = function(self) E = E + 1; gotoAndStop(self, 3) end end)~");
    ASSERT_TRUE(p.Start(OneClipMovie(10, 0, "ClipClass")));
    p.Tick();  // jumps (repeat once)
    EXPECT_EQ(p.Eval("E"), "2");
    // Each of the four updates adds exactly one call, so E goes 2 to 6.
    p.Tick(4);  // already at frame 2 with next frame 2: no jump flag
    EXPECT_EQ(p.Eval("E"), "6");
    EXPECT_EQ(p.Item("game.c")->playState->frame, 2.0);
}

// gotoAndPlay on every call would repeat the advance without end. Each update instead stops after
// kMaxAdvanceRepeats calls, and the second tick adds the same number again.
TEST(MovieClipPlayback, AClipThatJumpsOnEveryStepDoesNotHang) {
    ClipPlayer p;
    p.Run(R"~(E = 0
      function ClipClass(o) o.onEnterFrame = function(self) E = E + 1; gotoAndPlay(self, 1) end end)~");
    ASSERT_TRUE(p.Start(OneClipMovie(10, 0, "ClipClass")));
    p.Tick();
    EXPECT_EQ(p.Eval("E"), std::to_string(kelo::TreeItemMovieClip::kMaxAdvanceRepeats));
    p.Tick();
    EXPECT_EQ(p.Eval("E"), std::to_string(2 * kelo::TreeItemMovieClip::kMaxAdvanceRepeats));
}

// "mid" is labelled on layer 1 at frame 4 and on layer 2 at frame 8. The lookup lands on 4, and
// "end" is at 4 + 3 = 7.
TEST(MovieClipPlayback, LabelJumpsFindTheFirstFrameItemOfTheCurrentScene) {
    ClipPlayer p;
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30}, "scenes": [{"layers": [
        {"keyframes": [{"duration": 4}, {"duration": 3, "label": "mid"}, {"duration": 3, "label": "end"}]},
        {"keyframes": [{"duration": 8}, {"duration": 2, "label": "mid"}]}]}]})~"));
    kelo::TreeItemRoot* r = p.root;
    // GotoAndStopLabel clears playing; GotoAndPlayLabel sets it.
    r->GotoAndStopLabel("mid", false);
    EXPECT_EQ(r->playState->frame, 4.0);
    EXPECT_EQ(r->playState->playing, 0);
    r->GotoAndPlayLabel("end", false);
    EXPECT_EQ(r->playState->frame, 7.0);
    EXPECT_EQ(r->playState->playing, 1);
    r->GotoAndStopLabel("mi", false);  // exact comparison: nothing
    // An unknown label leaves both frame and playing as the previous jump set them.
    r->GotoAndStopLabel("absent", false);
    EXPECT_EQ(r->playState->frame, 7.0);
    EXPECT_EQ(r->playState->playing, 1);
}

// The third argument true makes gotoAndPlay step at once, using root->deltaTime, set just before.
// The step does not call onEnterFrame.
TEST(MovieClipPlayback, JumpWithRunAdvancesAtOnceWithoutOnEnterFrame) {
    ClipPlayer p;
    p.Run(R"~(E = 0
      function ClipClass(o) o.onEnterFrame = function(self) E = E + 1 end end)~");
    ASSERT_TRUE(p.Start(OneClipMovie(10, 0, "ClipClass")));
    p.root->deltaTime = 1.0 / 30.0;
    p.Run("gotoAndPlay(game.c, 6, true)");
    // Argument 6 is one-based, so the target is zero-based 5. Because frame and next frame are
    // equal there, the immediate step leaves the clip on 5.
    EXPECT_EQ(p.Item("game.c")->playState->frame, 5.0);  // frame = next frame = 5: the step lands on it
    EXPECT_EQ(p.Eval("E"), "0");
    // The jump leaves nothing on the Lua stack.
    EXPECT_EQ(lua_gettop(p.L), 0);
}

TEST(ItemObjects, NamedItemsAreFieldsOfTheClipObjectWithParentAndThis) {
    ClipPlayer p;
    p.Run(R"~(function ClipClass(o)
        o.onEnterFrame = function(self)
          SEEN = (this == self) and (parent == game) and (self.parent == game)
        end
      end)~");
    // The clip's frame script runs at load with this set to the clip's object and parent set to
    // the root's, so FRAME_THIS is already set after Start.
    ASSERT_TRUE(p.Start(OneClipMovie(4, 0, "ClipClass", "FRAME_THIS = (this == game.c) and (parent == game)")));
    EXPECT_EQ(p.Eval("FRAME_THIS"), "true");
    EXPECT_EQ(p.Eval("game.c.ln.parent == game.c"), "true");
    EXPECT_EQ(p.Eval("type(game.c.ln.this)"), "userdata");
    EXPECT_EQ(p.Eval("getmetatable(game.c.ln) ~= nil"), "true");
    EXPECT_EQ(p.Eval("getmetatable(game.c) ~= nil"), "true");
    // Two lines, one named: the clip's object holds the one object, under its name and its light userdata.
    p.Run("N = 0 for k, v in pairs(game.c) do if type(k) == 'userdata' then N = N + 1 end end");
    EXPECT_EQ(p.Eval("N"), "1");
    p.Tick();
    EXPECT_EQ(p.Eval("SEEN"), "true");
    // Restored after the handler, also across the nested contexts of root and clip.
    EXPECT_EQ(p.Eval("this"), "nil");
    EXPECT_EQ(p.Eval("parent"), "nil");
}

// A circle gets an object with this and parent but no metatable, so a method call finds nil. The
// call fails in Lua instead of reaching the engine.
TEST(ItemObjects, AnObjectWithoutMetatableHasNoMethods) {
    ClipPlayer p;
    ASSERT_TRUE(p.Start(R"~({"scenes": [{"layers": [{"keyframes": [{"duration": 5, "elements": [
        {"type": "circle", "name": "ring", "radius": 3}]}]}]}]})~"));
    EXPECT_EQ(p.Eval("type(game.ring.this)"), "userdata");
    EXPECT_EQ(p.Eval("game.ring.parent == game"), "true");
    EXPECT_NE(luaL_dostring(p.L, "game.ring:SetX(1)"), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(p.L, -1)).find("attempt to call a nil value"), std::string::npos);
    // Drops the error message that luaL_dostring left on the stack.
    lua_settop(p.L, 0);
}

// Both items claim "dup". The line has a metatable and the circle has none, which is how the
// checks below tell the two apart.
TEST(ItemObjects, TheLaterOfTwoSameNamedItemsKeepsTheName) {
    ClipPlayer p;
    // Layer 1 shows line "dup" on frames 0-2; layer 2 shows circle "dup" from frame 1.
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30}, "scenes": [{"layers": [
        {"keyframes": [{"duration": 3, "elements": [{"type": "line", "name": "dup"}]}, {"duration": 5}]},
        {"keyframes": [{"duration": 1}, {"duration": 7, "elements": [{"type": "circle", "name": "dup"}]}]}]}]})~"));
    // Only the line is shown on frame 0, so it holds the name.
    EXPECT_EQ(p.Eval("getmetatable(game.dup) ~= nil"), "true");  // the line
    p.Tick(2);                                                   // the scene shows frame 1
    // The circle enters on frame 1 and takes the name over from the line.
    EXPECT_EQ(p.Eval("getmetatable(game.dup) == nil"), "true");  // the circle entered later
    p.Tick(2);                                                   // the line left on frame 3
    // The line leaving on frame 3 does not clear a name that now belongs to the circle.
    EXPECT_EQ(p.Eval("getmetatable(game.dup) == nil and game.dup.this ~= nil"), "true");
}

// Inside onUnload, self.this is already nil while the global parent still names the former owner.
// After unload the clip's key is gone from game.
TEST(ItemObjects, OnUnloadSeesNoThisButTheFormerParent) {
    ClipPlayer p;
    p.Run(R"~(function ClipClass(o)
        o.onUnload = function(self) UNLOAD = tostring(self.this) .. ' ' .. tostring(parent == game) end
      end)~");
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30},
      "symbols": [{"type": "movieclip", "name": "Clip", "class": "ClipClass",
        "timeline": {"layers": [{"keyframes": [{"duration": 4}]}]}}],
      "scenes": [{"layers": [{"keyframes": [
        {"duration": 2, "elements": [{"type": "symbol", "symbol": "Clip", "name": "c"}]}, {"duration": 8}]}]}]})~"));
    // The clip's span covers frames 0 and 1, so frame 2 unloads it.
    p.Tick(3);  // the scene shows frame 2
    EXPECT_EQ(p.Eval("UNLOAD"), "nil true");
    EXPECT_EQ(p.Eval("game.c"), "nil");
}

// The owner table is built by hand. "taken" is held by item a's object, stored under both the name
// and a's light userdata. Item b has no object.
TEST(ItemObjects, RenameClearsANameHeldByAnotherItemForAnItemWithoutObject) {
    ClipPlayer p;
    lua_State* L = p.L;
    int a = 0, b = 0;
    lua_newtable(L);  // the owner's object
    lua_newtable(L);
    lua_setfield(L, -2, "taken");
    lua_pushlightuserdata(L, &a);
    lua_getfield(L, -2, "taken");
    lua_rawset(L, -3);
    // Renaming b from "" to "taken" clears the owner's "taken" key, because the key refers to a's
    // object and b has nothing to move there.
    kelo::RenameLuaObject(L, reinterpret_cast<kelo::TreeItem*>(&b), "", "taken");
    lua_getfield(L, -1, "taken");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    // A named object moves its key.
    lua_newtable(L);
    // A second object, for b, is stored under b's light userdata and then named "old", so the
    // rename has an object to re-key.
    lua_pushlightuserdata(L, &b);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_setfield(L, -2, "old");
    kelo::RenameLuaObject(L, reinterpret_cast<kelo::TreeItem*>(&b), "old", "new");
    lua_getfield(L, -1, "old");
    lua_getfield(L, -2, "new");
    lua_pushlightuserdata(L, &b);
    // With the stack as owner, old, new, key, index -4 is the owner, so this reads owner[b]. It
    // must be the same table now found under "new", while "old" reads nil.
    lua_rawget(L, -4);
    EXPECT_TRUE(lua_isnil(L, -3));
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
}

// Two objects are created under "same" for items a and b. The second one takes the name, so the
// owner's "same" entry refers to b.
TEST(ItemObjects, RemoveKeepsANameThatNowRefersToAnotherItemAndToleratesNonTables) {
    ClipPlayer p;
    lua_State* L = p.L;
    int a = 0, b = 0;
    lua_newtable(L);
    for (int* item : {&a, &b}) {
        kelo::CreateLuaObject(L, reinterpret_cast<kelo::TreeItemMovieClip*>(&a),
                              reinterpret_cast<kelo::TreeItem*>(item), "same", "Line");
    }
    // Removing a's object must leave "same" in place, because that key now refers to b's object.
    // The check reads b back through toThisBox.
    kelo::RemoveLuaObject(L, -1, reinterpret_cast<kelo::TreeItem*>(&a), "same");
    lua_getfield(L, -1, "same");
    lua_getfield(L, -1, "this");
    EXPECT_EQ(kelo::toThisBox(L, -1), &b);
    lua_pop(L, 2);
    // An entry that is not a table loses its key and nothing else happens.
    lua_pushlightuserdata(L, &a);
    lua_pushinteger(L, 7);
    lua_rawset(L, -3);
    kelo::RemoveLuaObject(L, -1, reinterpret_cast<kelo::TreeItem*>(&a), "same");
    lua_pushlightuserdata(L, &a);
    lua_rawget(L, -2);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    // Nothing on the stack: nothing to do.
    kelo::RemoveLuaObject(L, -4, reinterpret_cast<kelo::TreeItem*>(&a), "same");
    EXPECT_EQ(lua_gettop(L), 0);
}

// body is spliced into the handler's Lua source; handled is what CallMouseHandler should return
// for it.
struct TruthCase {
    const char* body;
    bool handled;
};

class HandlerTruth : public testing::TestWithParam<TruthCase> {};

TEST_P(HandlerTruth, FirstResultDecidesAndFailuresAreNotHandled) {
    ClipPlayer p;
    // traceback is replaced with a function that returns true. The error('boom') case then shows
    // that a failed call counts as not handled, whatever the message handler returns.
    p.Run(std::string("traceback = function() return true end  -- a script's handler that claims success\n"
                      "OBJ = {} function OBJ:onMouseDown(x, y, n, phase) ARGS = {x, y, math.type(n), phase} ") +
          GetParam().body + " end");
    lua_getglobal(p.L, "OBJ");
    // The table stays at index 1 after the call, and the check below confirms the handler leaves
    // no extra values.
    EXPECT_EQ(kelo::CallMouseHandler(p.L, -1, "onMouseDown", 1.5f, -2.0f, 3, true), GetParam().handled);
    EXPECT_EQ(lua_gettop(p.L), 1);
    lua_settop(p.L, 0);
    // x and y arrive as floats, which is why Lua prints -2.0. The count n arrives as an integer,
    // and the phase as a boolean.
    EXPECT_EQ(p.Eval("ARGS[1] .. ',' .. ARGS[2] .. ',' .. ARGS[3] .. ',' .. tostring(ARGS[4])"),
              "1.5,-2.0,integer,true");
}

// Lua truth decides the result: 0, {} and strings count as handled, while false, nil, no value and
// an error do not.
INSTANTIATE_TEST_SUITE_P(Results, HandlerTruth,
                         testing::Values(TruthCase{"return true", true}, TruthCase{"return 1", true},
                                         TruthCase{"return 0", true}, TruthCase{"return {}", true},
                                         TruthCase{"return 'x'", true}, TruthCase{"return false", false},
                                         TruthCase{"return nil", false}, TruthCase{"", false},
                                         TruthCase{"error('boom')", false}));

// A table without the method, a non-table value and an empty stack each give false from
// CallKeyHandler without an error.
TEST(ItemObjects, HandlerCallsOnMissingMethodsAndNonTables) {
    ClipPlayer p;
    lua_State* L = p.L;
    lua_newtable(L);
    EXPECT_FALSE(kelo::CallKeyHandler(L, -1, "onKeyDown", 65, false));
    lua_pushinteger(L, 4);
    EXPECT_FALSE(kelo::CallKeyHandler(L, -1, "onKeyDown", 65, false));
    lua_settop(L, 0);
    EXPECT_FALSE(kelo::CallKeyHandler(L, -1, "onKeyDown", 65, false));  // empty stack
    // The method may come through __index, and a failing __index is contained.
    p.Run(
        "K = setmetatable({}, {__index = {onKeyUp = function(self, k, ph) return k == 65 and ph == false end}})"
        " BAD = setmetatable({}, {__index = function() error('no') end})");
    lua_getglobal(L, "K");
    EXPECT_TRUE(kelo::CallKeyHandler(L, -1, "onKeyUp", 65, false));
    lua_getglobal(L, "BAD");
    // The raising __index is contained inside the call. K and BAD both stay on the stack, which is
    // why the count is 2.
    EXPECT_FALSE(kelo::CallKeyHandler(L, -1, "onKeyUp", 65, false));
    EXPECT_EQ(lua_gettop(L), 2);
    lua_settop(L, 0);
}

// Only "Named" is a function, so only symbol A logs "class". The number held by NotAFunction and
// the missing class of C are both skipped without a log entry.
TEST(ItemObjects, ClassFunctionRunsBeforeOnLoadOnlyWhenNamed) {
    ClipPlayer p;
    p.Run(R"~(NotAFunction = 5
      MovieClipClassCalls = 0
      function Named(o) rec('class') o.onLoad = function() rec('load') end end)~");
    ASSERT_TRUE(p.Start(R"~({"symbols": [
        {"type": "movieclip", "name": "A", "class": "Named", "timeline": {"layers": []}},
        {"type": "movieclip", "name": "B", "class": "NotAFunction", "timeline": {"layers": []}},
        {"type": "movieclip", "name": "C", "timeline": {"layers": []}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 5, "elements": [
        {"type": "symbol", "symbol": "A"}, {"type": "symbol", "symbol": "B"}, {"type": "symbol", "symbol": "C"}]}]}]}]})~"));
    EXPECT_EQ(p.Log(), "class load");
    // The raising form, for bindings.
    lua_pushinteger(p.L, 1);
    lua_pushcfunction(p.L, [](lua_State* L) {
        kelo::CallClassFunction(L, 1, "Named");
        return 0;
    });
    // Moves the C function below its argument, so that lua_pcall calls it with the integer as
    // argument 1.
    lua_insert(p.L, 1);
    ASSERT_NE(lua_pcall(p.L, 1, 0, 0), LUA_OK);
    // Called through this form, CallClassFunction raises a Lua error instead of returning, so the
    // failure reaches the pcall as this message.
    EXPECT_STREQ(lua_tostring(p.L, -1), "call_setclass failed. is not a table.");
    lua_settop(p.L, 0);
}

TEST(MovieClipPlayback, LeaveRestoresTheWorkingCopyAndTheClipState) {
    ClipPlayer p;
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30},
      "symbols": [{"type": "movieclip", "name": "Clip", "timeline": {"layers": [{"keyframes": [{"duration": 4}]}]}}],
      "scenes": [{"layers": [{"keyframes": [
        {"duration": 2, "elements": [{"type": "symbol", "symbol": "Clip", "name": "c", "x": 4}]},
        {"duration": 2}]}]}]})~"));
    kelo::TreeItemMovieClip* c = p.Item("game.c");
    ASSERT_NE(c, nullptr);
    c->working.element->x = 99.0f;
    // A script's rename is done in this order: RenameLuaObject re-keys the owner's table, then the
    // element's name buffer is overwritten.
    lua_getglobal(p.L, "game");  // a script's rename: re-key, then the new name
    kelo::RenameLuaObject(p.L, c, "c", "renamed");
    lua_settop(p.L, 0);
    std::snprintf(c->working.element->name, sizeof c->working.element->name, "renamed");
    EXPECT_EQ(p.Eval("game.renamed == game[game.renamed and 'renamed']"), "true");
    EXPECT_EQ(p.Eval("game.c"), "nil");
    // These fields are set away from their defaults, so the checks after the leave show each one
    // reset.
    c->messageFilter = 4;
    c->spriteMode = 0;
    c->soundEnableMask = 0;
    c->mouseCaptureCount = 2;
    const int rootCount = p.root->mouseCaptureCount;
    // The clip's keyframe span covers frames 0 and 1, so reaching frame 2 makes it leave.
    p.Tick(3);  // the scene reaches frame 2: the clip's span ends
    // The working copy is rebuilt from the placed element, so x goes back to 4 and the name back
    // to "c".
    EXPECT_EQ(c->working.element->x, 4.0f);
    EXPECT_STREQ(c->working.element->name, "c");
    EXPECT_EQ(c->messageFilter, 0u);
    EXPECT_EQ(c->soundEnableMask, 0xFFFFFFFFu);
    EXPECT_EQ(c->mouseCaptureCount, 0);
    // The clip's own capture count returns to 0, and the root's count goes down by one.
    EXPECT_EQ(p.root->mouseCaptureCount, rootCount - 1);
    EXPECT_EQ(c->live, 0);
    EXPECT_TRUE(c->displayList.empty());
    EXPECT_EQ(p.Eval("game.c"), "nil");
    EXPECT_EQ(p.Eval("game.renamed"), "nil");
}

// a is hidden and b is in sprite mode. Neither advances, and neither does a's child clip "in", as
// the zero frames after three ticks show.
TEST(MovieClipPlayback, HiddenOrSpriteClipsKeepTheirFrame) {
    ClipPlayer p;
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30},
      "symbols": [{"type": "movieclip", "name": "Inner", "timeline": {"layers": [{"keyframes": [{"duration": 50}]}]}},
                  {"type": "movieclip", "name": "Outer", "timeline": {"layers": [{"keyframes": [{"duration": 50,
                     "elements": [{"type": "symbol", "symbol": "Inner", "name": "in"}]}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 100, "elements": [
        {"type": "symbol", "symbol": "Outer", "name": "a"}, {"type": "symbol", "symbol": "Outer", "name": "b"}]}]}]}]})~"));
    kelo::TreeItemMovieClip* a = p.Item("game.a");
    kelo::TreeItemMovieClip* b = p.Item("game.b");
    kelo::TreeItemMovieClip* ain = p.Item("game.a['in']");
    ASSERT_TRUE(a && b && ain);
    a->working.element->display = kelo::kDisplayHidden;
    b->spriteMode = 1;
    p.Tick(3);
    EXPECT_EQ(a->playState->frame, 0.0);
    EXPECT_EQ(ain->playState->frame, 0.0);
    EXPECT_EQ(b->playState->frame, 0.0);
    a->working.element->display = kelo::kDisplayShown;
    // After a is shown again, three ticks move both a and its child from frame 0 to 3.
    p.Tick(3);
    EXPECT_EQ(a->playState->frame, 3.0);
    EXPECT_EQ(ain->playState->frame, 3.0);
}

// Empty has no layers and One has a single frame. Both call onEnterFrame once per update, which
// gives 2 × 5 = 10, and neither calls onEndScene.
TEST(MovieClipPlayback, AClipWithoutFramesStepsButNeverEndsAScene) {
    ClipPlayer p;
    p.Run(R"~(S, E = 0, 0
      function ClipClass(o) o.onEndScene = function() S = S + 1 end o.onEnterFrame = function() E = E + 1 end end)~");
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30},
      "symbols": [{"type": "movieclip", "name": "Empty", "class": "ClipClass", "timeline": {"layers": []}},
                  {"type": "movieclip", "name": "One", "class": "ClipClass",
                   "timeline": {"layers": [{"keyframes": [{"duration": 1}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 100, "elements": [
        {"type": "symbol", "symbol": "Empty"}, {"type": "symbol", "symbol": "One"}]}]}]}]})~"));
    p.Tick(5);
    EXPECT_EQ(p.Eval("E"), "10");
    EXPECT_EQ(p.Eval("S"), "0");
}

// One symbol element points at a sound symbol and one at id 99, which no symbol has. Neither
// builds a clip or an object.
TEST(MovieClipPlayback, SymbolElementsWithoutAClipSymbolBuildNoClip) {
    ClipPlayer p;
    ASSERT_TRUE(p.Start(R"~({"symbols": [{"type": "sound", "id": 7, "name": "Boom", "file": "boom.ogg"}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 5, "elements": [
        {"type": "symbol", "symbol": "Boom", "name": "s"}, {"type": "symbol", "symbol": 99, "name": "none"}]}]}]}]})~"));
    EXPECT_EQ(p.Eval("game.s"), "nil");
    EXPECT_EQ(p.Eval("game.none"), "nil");
    // Ticking with these elements in the scene must run without a clip for either.
    p.Tick(3);
}

// The Remover clip removes itself from inside its own onEnterFrame. B rebuilds itself both from
// its handler and from its frame script while the tree is being walked.
TEST(MovieClipPlayback, HandlersMayRemoveOrRebuildTheClipBeingWalked) {
    ClipPlayer p;
    p.Run(R"~(function Remover(o) o.onEnterFrame = function(self) rec('r'); removeNow(self) end end
      function Rebuilder(o) o.onEnterFrame = function(self) rec('b'); rebuild(self) end end)~");
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30},
      "symbols": [
        {"type": "movieclip", "name": "R", "class": "Remover", "timeline": {"layers": [{"keyframes": [{"duration": 3,
           "elements": [{"type": "line", "name": "x"}]}]}]}},
        {"type": "movieclip", "name": "B", "class": "Rebuilder", "timeline": {"layers": [{"keyframes": [{"duration": 3,
           "script": "rebuild(this)", "elements": [{"type": "line", "name": "y"}]}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 100, "elements": [
        {"type": "symbol", "symbol": "B", "name": "b"}]}]}]}]})~"));
    // A run-time child that removes itself in its own handler, joined as the tree operations join children.
    kelo::MovieData* data = p.root->GetMovieData();
    ASSERT_NE(data, nullptr);
    kelo::ElementHolder h;
    JoinRunTimeChild(p, h, "R", "child");
    EXPECT_EQ(p.Eval("game.child.x.parent == game.child"), "true");
    p.Tick(3);
    EXPECT_EQ(p.Eval("game.child"), "nil");
    EXPECT_TRUE(p.root->children.empty());
    // "r" appears once because the removed child never runs again. "b" appears on each of the
    // three ticks.
    EXPECT_EQ(p.Log(), "r b b b");
    // After the rebuilds, B's line y still names B as its parent.
    EXPECT_EQ(p.Eval("game.b.y.parent == game.b"), "true");
}

// removeLater clears the clip's name at once but keeps it in root->children. It is taken out on
// the owner's next advance, and onEnterFrame does not run on that advance.
TEST(MovieClipPlayback, MarkedRunTimeChildrenGoOnTheOwnersNextAdvance) {
    ClipPlayer p;
    p.Run(
        R"~(E = 0 function Counter(o) o.onEnterFrame = function() E = E + 1 end o.onUnload = function() rec('gone') end end)~");
    ASSERT_TRUE(p.Start(R"~({"header": {"frame_rate": 30},
      "symbols": [{"type": "movieclip", "name": "K", "class": "Counter", "timeline": {"layers": [{"keyframes": [{"duration": 3}]}]}}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 100}]}]}]})~"));
    kelo::ElementHolder h;
    JoinRunTimeChild(p, h, "K", "k");
    p.Tick(2);
    EXPECT_EQ(p.Eval("E"), "2");
    p.Run("removeLater(game.k)");
    EXPECT_EQ(p.Eval("game.k"), "nil");
    EXPECT_EQ(p.root->children.size(), 1u);  // still there until the owner advances
    // On this advance E stays 2, onUnload logs "gone", and the clip leaves both children and
    // childClips.
    p.Tick();
    EXPECT_EQ(p.Eval("E"), "2");
    EXPECT_TRUE(p.root->children.empty());
    EXPECT_TRUE(p.root->childClips.empty());
    EXPECT_EQ(p.Log(), "gone");
}

}  // namespace

namespace {

// A name matches a symbol whose name equals it or ends in "/" plus the name. So "button" finds
// "ui/button" but not "xbutton", and a found symbol is cached under the name that was looked up.
TEST(SymbolCache, FindsByPathSuffixCachesAndNeverHandsOutADeletedSymbol) {
    ClipPlayer p;
    ASSERT_TRUE(p.Start(R"~({"symbols": [
        {"type": "image", "name": "ui/button", "file": "b.png"},
        {"type": "image", "name": "xbutton", "file": "x.png"},
        {"type": "image", "name": "button2", "file": "c.png"}],
      "scenes": [{"layers": []}]})~"));
    kelo::MovieData* data = p.root->GetMovieData();
    ASSERT_NE(data, nullptr);
    kelo::ISymbol* button = kelo::TreeItemMovieClip::FindSymbol(p.root, "button");
    EXPECT_EQ(button, data->symbols[0]);  // "xbutton" does not end in "/button"
    EXPECT_EQ(p.root->CacheLookup("button"), button);
    EXPECT_EQ(kelo::TreeItemMovieClip::FindSymbol(p.root, "ui/button"), button);
    EXPECT_EQ(kelo::TreeItemMovieClip::FindSymbol(p.root, ""), nullptr);
    EXPECT_EQ(kelo::TreeItemMovieClip::FindSymbol(p.root, "absent"), nullptr);
    EXPECT_EQ(p.root->CacheLookup("absent"), nullptr);

    // Two names of one slot evict each other and are still found.
    std::string a = "button2", b;
    // Searches "n0", "n1" and so on for a name whose cache slot equals that of "button2". The
    // search is bounded by 100000 tries.
    for (int i = 0; i < 100000 && b.empty(); ++i) {
        const std::string candidate = "n" + std::to_string(i);
        if (kelo::TreeItemMovie::CacheSlotOf(candidate.c_str()) == kelo::TreeItemMovie::CacheSlotOf(a.c_str())) {
            b = candidate;
        }
    }
    ASSERT_FALSE(b.empty());
    data->symbols[1]->record.name[0] = 0;
    std::snprintf(data->symbols[1]->record.name, sizeof data->symbols[1]->record.name, "%s", b.c_str());
    // Symbol 1 is renamed to that colliding name. Looking up a and then b makes b's entry evict
    // a's, as the CacheLookup check shows.
    EXPECT_EQ(kelo::TreeItemMovieClip::FindSymbol(p.root, a.c_str()), data->symbols[2]);
    EXPECT_EQ(kelo::TreeItemMovieClip::FindSymbol(p.root, b.c_str()), data->symbols[1]);
    EXPECT_EQ(p.root->CacheLookup(a.c_str()), nullptr);
    // After the eviction, FindSymbol still finds a by searching the symbols again.
    EXPECT_EQ(kelo::TreeItemMovieClip::FindSymbol(p.root, a.c_str()), data->symbols[2]);

    // A symbol taken out of the movie (and deleted) is never handed out from the cache.
    kelo::ISymbol* gone = data->symbols[0];
    data->symbols.erase(data->symbols.begin());
    data->symbolRecords.erase(data->symbolRecords.begin());
    delete gone;
    EXPECT_EQ(p.root->CacheLookup("button"), nullptr);
    EXPECT_EQ(kelo::TreeItemMovieClip::FindSymbol(p.root, "button"), nullptr);
}

// Shape renderers for every item, so that clips compute their transforms.
class NullRenderer : public kelo::CBaseShapeRenderer {
public:
    void Render(const kelo::RenderState&, const kelo::RenderState&, kelo::ElementHolder*, kelo::IRenderer*, int32_t,
                int32_t) override {}
};

class RenderingContext : public kelo::TestContext {
public:
    // Hands out the same member renderer for every element, so it lives as long as the context.
    kelo::IShapeRenderer* NewShapeRenderer(kelo::ElementHolder*) override { return &renderer; }
    NullRenderer renderer;
};

TEST(MovieClipTransform, ViewportAppliesAfterTheElementAndCameraInvertsItsTransform) {
    RenderingContext context;
    kelo::ScopedContext scoped(&context);
    kelo::ElementHolder h;
    h.element = kelo::NewElement(kelo::kTagSymbol);
    h.element->x = 3.0f;
    kelo::TreeItemMovieClip clip(nullptr, nullptr, &h);
    // The viewport applies after the element. The clip's origin goes to (3, 0) from the element,
    // then to (3 × 2 + 10, 0 × -3 + 20) = (16, 20).
    clip.viewportScale = {2.0f, -3.0f};
    clip.viewportTranslation = {10.0f, 20.0f};
    clip.viewportDirty = 1;
    clip.UpdateTransform();
    EXPECT_EQ(clip.viewportActive, 1);
    const float* m = clip.localState.matrix;
    // (0, 0) of the clip: the element moves it to (3, 0), the viewport to (16, 20).
    EXPECT_FLOAT_EQ(m[6], 16.0f);
    EXPECT_FLOAT_EQ(m[7], 20.0f);
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    EXPECT_FLOAT_EQ(m[4], -3.0f);
    // The inverse of a scale by 2 on x has 0.5 in that slot.
    EXPECT_FLOAT_EQ(clip.InverseMatrix()[0], 0.5f);

    // Camera: the inverse of scale, rotate, translate.
    clip.viewportScale = {1.0f, 1.0f};
    clip.viewportTranslation = {0.0f, 0.0f};
    clip.viewportDirty = 1;
    h.element->x = 0.0f;
    // The holder's x is reset to 0 and then copied into the working copy. Without the copy, the
    // transform would still read x = 3.
    kelo::CopyElement(&clip.working, &h);
    clip.transformDirty = 1;
    clip.cameraScale = {2.0f, 4.0f};
    clip.cameraRotation = 0.5f;
    clip.cameraTranslation = {7.0f, -5.0f};
    clip.cameraDirty = 1;
    clip.UpdateTransform();
    EXPECT_EQ(clip.viewportActive, 0);
    EXPECT_EQ(clip.cameraActive, 1);
    // forward is translate · rotate · scale in the column layout used above, with translation in
    // slots 6 and 7. If the local matrix really inverts it, their product is the identity.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    const float forward[9] = {2 * c, 2 * s, 0, -4 * s, 4 * c, 0, 7, -5, 1};
    float product[9];
    kelo::MultiplyMatrix3(product, forward, clip.localState.matrix);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(product[i], identity[i], 1e-5f) << i;
    // Identity settings switch both off.
    clip.cameraScale = {1.0f, 1.0f};
    clip.cameraRotation = 0.0f;
    clip.cameraTranslation = {0.0f, 0.0f};
    clip.cameraDirty = 1;
    clip.UpdateTransform();
    EXPECT_EQ(clip.cameraActive, 0);
    EXPECT_FLOAT_EQ(clip.localState.matrix[0], 1.0f);
}

// Without a shape renderer, UpdateTransform leaves transformDirty set and the matrix untouched, so
// x = 3 never reaches slot 6.
TEST(MovieClipTransform, NothingWithoutAShapeRenderer) {
    kelo::TestContext context;
    kelo::ScopedContext scoped(&context);
    kelo::ElementHolder h;
    h.element = kelo::NewElement(kelo::kTagSymbol);
    h.element->x = 3.0f;
    kelo::TreeItemMovieClip clip(nullptr, nullptr, &h);
    clip.UpdateTransform();
    EXPECT_EQ(clip.transformDirty, 1);
    EXPECT_EQ(clip.localState.matrix[6], 0.0f);
}

// Drives StepFrame directly: each row gives the play state before the call and the expected state,
// end flag and return value after it.
TEST(MovieClipPlayback, StepFrameTable) {
    struct Case {
        uint8_t playing;
        uint32_t flags;
        double frame, next, accumulator;
        int32_t total;
        double frameAfter, nextAfter, accumulatorAfter;
        bool ended, done;
    };
    // In row 1, a whole step from 9 reaches next 10, which equals the total of 10. The frame wraps
    // to 0, next becomes 1, the accumulator drops 1 to 0, and the end is reported.
    const Case cases[] = {
        {1, 0, 9, 10, 1, 10, 0, 1, 0, true, true},      // loop: 10 -> 0, the end reported
        {1, 1, 9, 10, 1, 10, 9, 9, 0, true, true},      // hold at T - step
        {1, 2, 4, 5, 3, 10, 0, 5, 3, false, true},      // stays on its start frame (0), accumulator kept
        {1, 0, 2, 3, 0.5, 10, 2, 3, 0.5, false, true},  // not a whole step yet
        {0, 0, 2, 3, 2.5, 10, 2, 3, 1.5, false, false},
        {1, 0, 1, 2, 2.5, 0, 0, 3, 1.5, true, false},  // no frames: every step ends
    };
    for (const Case& c : cases) {
        kelo::PlayState s;
        s.playing = c.playing;
        s.playFlags = c.flags;
        s.frame = c.frame;
        s.nextFrame = c.next;
        s.accumulator = c.accumulator;
        // ended starts false, so rows that expect no end check the value StepFrame leaves in it.
        bool ended = false;
        EXPECT_EQ(kelo::StepFrame(&s, ended, c.total), c.done);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(s.frame, c.frameAfter);
        EXPECT_EQ(s.nextFrame, c.nextAfter);
        EXPECT_EQ(s.accumulator, c.accumulatorAfter);
    }
}

}  // namespace
