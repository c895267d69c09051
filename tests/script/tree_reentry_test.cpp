// Handlers and argument metamethods that change the tree while one of its operations is under way: whatever they
// remove, clear, move or change again, no item is freed while a caller still holds it, and the outer operation
// finishes on what is left. Run under the sanitizer build (every engine allocation from the system heap) these are
// the use-after-free regressions.
#include <gtest/gtest.h>

#include "engine/movie_clip.h"
#include "tests/script/scene_player.h"

namespace {

// Spinner is placed on the root's frame as `spin`. Mover shows a named child clip (`kid`) for three frames, then a
// named line (`bar`); Holder is another clip symbol for Mover to change to.
const char* kReentryMovie = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Spinner", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "elements": [{"type": "line", "name": "blade", "end_x": 4, "end_y": 4}]}]}]}},
    {"type": "movieclip", "id": 2, "name": "Kid", "timeline": {"layers": [{"keyframes": [
      {"duration": 1, "elements": [{"type": "line", "name": "dot", "end_x": 1, "end_y": 1}]}]}]}},
    {"type": "movieclip", "id": 3, "name": "Mover", "timeline": {"layers": [{"keyframes": [
      {"duration": 3, "elements": [{"type": "symbol", "symbol": "Kid", "name": "kid"}]},
      {"duration": 3, "elements": [{"type": "line", "name": "bar", "end_x": 9, "end_y": 9}]}]}]}},
    {"type": "movieclip", "id": 4, "name": "Holder", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "elements": [{"type": "line", "name": "hline", "end_x": 10, "end_y": 10}]}]}]}}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 10, "elements": [
      {"type": "symbol", "symbol": "Spinner", "name": "spin"}]}]}]}]
})";

class TreeReentry : public kelo_test::ScenePlayer {
protected:
    void SetUp() override { Play(kReentryMovie); }

    // Every entry of the clip's display list is an item of the clip that is in the tree: reading a freed one is the
    // sanitizer's use after free.
    void ExpectLiveDisplayList(kelo::TreeItemMovieClip* clip) {
        ASSERT_NE(clip, nullptr);
        for (kelo::TreeItemShape* item : clip->displayList) {
            EXPECT_EQ(item->owner, clip);
            if (auto* child = dynamic_cast<kelo::TreeItemMovieClip*>(item)) {
                EXPECT_EQ(child->live, 1);
            }
        }
    }
};

// onUnload at Leave re-enters the operation that sent it.
struct UnloadCase {
    const char* name;  // the operation, and what the handler does
    const char* script;
    const char* check;  // run after two frames
};

const UnloadCase kUnloadCases[] = {
    {"AddChildWhoseItemIsClearedByItsUnload",
     R"(holder = game:CreateEmptyMovieClip('holder') item = holder:CreateEmptyMovieClip('item')
        function item:onUnload() holder:Clear() end
        eq(game:AddChild(item), nil, 'a deleted item is not attached'))",
     "eq(game.item, nil) eq(#holder:GetShapeList(), 0) eq(#game:GetShapeList(), 2)"},
    {"AddChildWhoseNewOwnerIsRemovedByTheUnload",
     R"(box = game:CreateEmptyMovieClip('box') box:SetSpriteMode(true) dest = box:CreateEmptyMovieClip('dest')
        item = game:CreateEmptyMovieClip('item') function item:onUnload() dest:Remove() end
        eq(dest:AddChild(item), nil, 'no owner on its way out takes the item'))",
     "eq(game.item, nil) eq(box.dest, nil) eq(#box:GetShapeList(), 0)"},
    // The item's frame still lists it while it leaves: moving its clip enters that frame, and the item, again.
    {"AddChildWhoseFramePlacedItemIsEnteredAgainByItsUnload",
     R"(m = game:AddSymbol('Mover', 'm') box = game:CreateEmptyMovieClip('box') kid = m.kid
        function kid:onUnload() box:AddChild(m) end
        eq(m:AddChild(kid), nil, 'the item stays where its frame entered it'))",
     "m = box.m eq(type(m.kid), 'table') eq(names(m:GetShapeList()), 'kid')"},
    {"AddChildWhoseItemIsEnteredAgainAndMovedByItsUnload",
     R"(m = game:AddSymbol('Mover', 'm') box = game:CreateEmptyMovieClip('box') kid = m.kid
        function kid:onUnload() box:AddChild(m) box:AddChild(box.m.kid) end
        eq(m:AddChild(kid), nil, 'the item stays where the handler moved it'))",
     "eq(type(box.kid), 'table') eq(box.m.kid, nil) eq(names(box:GetShapeList()), 'kid m')"},
    // The item's own child leaves first, and its handler moves the clip whose frame lists the item: the item, still
    // leaving, does not enter there; the receiver moved meanwhile, so the item goes.
    {"AddChildWhoseItemsChildMovesTheItemsClipFromItsUnload",
     R"(m = game:AddSymbol('Mover', 'm') box = game:CreateEmptyMovieClip('box') kid = m.kid
        c = kid:CreateEmptyMovieClip('c')
        function c:onUnload() box:AddChild(m) end
        made = m:AddChild(kid))",
     "eq(made, nil, 'the receiving clip moved meanwhile') eq(names(box:GetShapeList()), 'm') eq(box.m.kid, nil)"
     "eq(rawget(c, 'this'), nil) eq(rawget(kid, 'this'), nil)"},
    {"SpriteClearClearedAgainByAChild",
     R"(box = game:CreateEmptyMovieClip('box') box:SetSpriteMode(true)
        child = box:CreateEmptyMovieClip('child') other = box:CreateEmptyMovieClip('other')
        unloads = 0 function child:onUnload() unloads = unloads + 1 box:Clear() end
        function other:onUnload() unloads = unloads + 1 end
        box:Clear() eq(unloads, 2, 'each child unloads once'))",
     "eq(#box:GetShapeList(), 0) eq(box.child, nil) eq(box.other, nil)"},
    {"RemoveRemovedAgainByAChild",
     R"(box = game:CreateEmptyMovieClip('box') box:SetSpriteMode(true) c = box:CreateEmptyMovieClip('c')
        k = c:CreateEmptyMovieClip('k') function k:onUnload() c:Remove() box:Clear() end c:Remove())",
     "eq(#box:GetShapeList(), 0)"},
    {"ChangeSymbolAllRunAgainByAnUnload",
     R"(calls = 0 function game.spin:onUnload() calls = calls + 1 game:ChangeSymbolAll('Spinner', 'Spinner') end
        game:ChangeSymbolAll('Spinner', 'Spinner') eq(calls, 1))",
     "eq(type(game.spin), 'table') eq(game.spin:GetSymbolName(), 'Spinner') eq(#game:GetShapeList(), 1)"},
    {"ChangeSymbolAllWhileTheClipChangesSymbol",
     R"(m = game:AddSymbol('Mover', 'm') function m.kid:onUnload() m:ChangeSymbol('Holder') end
        m:ChangeSymbolAll('Kid', 'Spinner'))",
     "eq(m:GetSymbolName(), 'Holder') eq(type(m.hline), 'table') eq(m.kid, nil)"},
    {"ChangeSymbolWhileAChildJumpsAndRunsTheClip",
     R"(m = game:AddSymbol('Mover', 'm')
        function m.kid:onUnload() m:GotoAndPlay(4, true) end
        function m:onEnterFrame() self.onEnterFrame = nil self:ChangeSymbol('Holder') end)",
     "eq(m:GetSymbolName(), 'Holder') eq(m.bar, nil) eq(type(m.hline), 'table')"},
    {"ChangeSymbolRunAgainByAChildLaterStands",
     R"(m = game:AddSymbol('Mover', 'm')
        function m.kid:onUnload() m:ChangeSymbol('Spinner') end m:ChangeSymbol('Holder'))",
     "eq(m:GetSymbolName(), 'Spinner') eq(type(m.blade), 'table') eq(m.hline, nil)"},
};

class UnloadReentry : public TreeReentry, public ::testing::WithParamInterface<UnloadCase> {};

TEST_P(UnloadReentry, OperationFinishesOnWhatIsLeft) {
    const UnloadCase& c = GetParam();
    Run(c.script);
    Tick(2);
    Run(c.check);
    ExpectLiveDisplayList(root);
    for (const char* clip : {"m", "box", "holder"}) {
        if (auto* item = Item(std::string("rawget(_G, '") + clip + "')")) ExpectLiveDisplayList(item);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnloadReentry, ::testing::ValuesIn(kUnloadCases),
                         [](const ::testing::TestParamInfo<UnloadCase>& info) { return std::string(info.param.name); });

// A method's argument whose metamethod removes or moves the receiver, run from the main script and from each
// handler that runs outside the tree's walk: the method reads its arguments before it touches the item.
enum class Route { kMainScript, kCommandReply, kTextInput, kEnterBackground };

class ArgumentReentry : public TreeReentry, public ::testing::WithParamInterface<Route> {};

TEST_P(ArgumentReentry, MetamethodsRemovingOrMovingTheReceiver) {
    Run(R"(
      -- A table whose every read first runs `act`, then reads as `value`.
      function trap(act, value) return setmetatable({}, {__index = function(_, k) act() return value end}) end
      box = game:CreateEmptyMovieClip('box')
      sprites = game:CreateEmptyMovieClip('sprites') sprites:SetSpriteMode(true)
      -- Each call: a fresh receiver, the method, and what `act` does to the receiver.
      function fresh(kind)
        if kind == 'label' then return game:AddLabel(100, 20, '', 'x', 12, 0, 'label') end
        return sprites:CreateEmptyMovieClip('clip')
      end
      calls = {
        {'label', function(o, t) o:SetOrigin(t) end},
        {'label', function(o, t) o:SetBound(t) end},
        {'label', function(o, t) o:MakeLines({t, t}) end},
        {'label', function(o, t) o:MakeLineRect(2, {t, t}) end},
        {'label', function(o, t) o:GetRelativePos(setmetatable({}, getmetatable(t)), 1, 2) end},
        {'clip', function(o, t) o:LineTo({t, t}) end},
        {'clip', function(o, t) o:SetCameraTranslation(t) end},
        {'clip', function(o, t) o:SetCameraScale(t) end},
        {'clip', function(o, t) o:SetViewportTranslation(t) end},
        {'clip', function(o, t) o:SetViewportScale(t) end},
        {'clip', function(o, t) o:SetTileOffset(t) end},
        {'clip', function(o, t) o:SetMapDraw(t, t, t) end},
        {'clip', function(o, t) o:SetVisibleTile(t) end},
        {'clip', function(o, t) o:SetMapClip(t) end},
        {'clip', function(o, t) o:SetMapOffset(t) end},
        {'clip', function(o, t) o:SetClipRect(t) end},
        {'clip', function(o, t) o:AddChild(setmetatable({}, getmetatable(t))) end},
      }
      function runAll()
        for i, call in ipairs(calls) do
          local o = fresh(call[1])
          call[2](o, trap(function() o:Remove() end, 1))
          o = fresh(call[1])
          call[2](o, trap(function() box:AddChild(o) end, 1))
          o:Remove()
        end
        box:Clear()
        ran = (ran or 0) + 1
      end
      function onReply() runAll() end
      function onInputText() runAll() end
      function onEnterBackground() runAll() end
    )");
    switch (GetParam()) {
        case Route::kMainScript:
            Run("runAll()");
            break;
        case Route::kCommandReply:
            Run("sendCommand('reply', 'onReply')");
            Tick();
            break;
        case Route::kTextInput:
            player.AddTextInputResult(1, "typed");
            Tick();
            break;
        case Route::kEnterBackground:
            player.OnEnterBackground();
            break;
    }
    Run("eq(ran, 1, 'the calls ran')");
    Tick();
    ExpectLiveDisplayList(Item("box"));
}

std::string RouteName(const ::testing::TestParamInfo<Route>& info) {
    static const char* const kNames[] = {"MainScript", "CommandReply", "TextInput", "EnterBackground"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Routes, ArgumentReentry,
                         ::testing::Values(Route::kMainScript, Route::kCommandReply, Route::kTextInput,
                                           Route::kEnterBackground),
                         RouteName);

// The argument moves the receiver, whose Leave replaces its working element and releases the object the method was
// called on: the method, which has read its arguments first, then does nothing (it wrote into the freed element).
TEST_F(TreeReentry, ArgumentThatMovesTheReceiver) {
    Run(R"(
      label = game:AddLabel(100, 20, '', 'x', 12, 0, 'label') box = game:CreateEmptyMovieClip('box')
      label:SetOrigin(setmetatable({}, {__index = function(_, k) box:AddChild(label) return 3 end}))
      eq(label.this, nil, 'the old object is released')
      near(select(1, box.label:GetOrigin()), 0, 'x') near(select(2, box.label:GetOrigin()), 0, 'y')
      box.label:SetOrigin({3, 4}) near(select(2, box.label:GetOrigin()), 4, 'the moved item takes values')
    )");
    Tick();
    ExpectLiveDisplayList(Item("box"));
}

// A Lua error that crosses an operation under way (a class's __newindex raising while AddSymbol stores `arg`) is
// caught by the script inside a handler: once the frame's walk ends, deletions are no longer held back.
TEST_F(TreeReentry, ErrorCrossingAnOperationDoesNotHoldDeletionsBack) {
    Run(R"(
      function game:onEnterFrame()
        self.onEnterFrame = nil
        local mt = getmetatable(self.spin)  -- the class of clip objects
        mt.__newindex = function() error('no new fields') end
        ok = pcall(self.AddSymbol, self, 'Kid', 'kid', 1)
        mt.__newindex = nil
      end
    )");
    Tick();
    Run("eq(ok, false, 'the error reached the script')");
    EXPECT_FALSE(kelo::TreeWalk::Active());
}

// The same error in a script run outside any walk (as a game's main script is): nothing encloses the operation to
// put the depth back, so the next frame does, and the clip removed meanwhile is freed then.
TEST_F(TreeReentry, ErrorCrossingAnOperationOutsideTheTreeHoldsDeletionsBackOnlyUntilTheNextFrame) {
    Run(R"(
      local mt = getmetatable(game.spin)
      mt.__newindex = function() error('no new fields') end
      ok = pcall(game.AddSymbol, game, 'Kid', 'kid', 1)
      mt.__newindex = nil
      game:CreateEmptyMovieClip('gone'):Remove()
      eq(ok, false, 'the error reached the script')
    )");
    Tick();
    EXPECT_FALSE(kelo::TreeWalk::Active());
    Run("eq(game.gone, nil, 'the removed clip is gone')");
}

// The error of that set never crosses the walk of AddSymbol: right after the call, before any frame, no walk is
// left open (deletions are not held back), also when the call comes from a coroutine, whose error is raised on
// its own thread while the objects live on the engine's.
TEST_F(TreeReentry, ErrorOfTheArgSetLeavesNoWalkOpen) {
    const char* const calls[] = {
        "ok, why = pcall(game.AddSymbol, game, 'Kid', 'kid', 1)",
        "ok, why = coroutine.wrap(function() return pcall(game.AddSymbol, game, 'Kid', 'kid', 1) end)()",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        Run(std::string("local mt = getmetatable(game.spin) "
                        "mt.__newindex = function(t, k) error('no new field ' .. k, 0) end ") +
            call + " mt.__newindex = nil");
        EXPECT_FALSE(kelo::TreeWalk::Active());
        Run("eq(ok, false) eq(why, 'no new field arg') eq(type(game.kid), 'table', 'the child stays') "
            "game.kid:Remove()");
        Tick();
    }
}

}  // namespace
