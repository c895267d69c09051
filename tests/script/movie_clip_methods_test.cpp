// The MovieClip and Symbol tables called by scripts in a playing player: playback, input state, camera and
// viewport, flags, children and the tile map, each with good and with wrong arguments.
#include <gtest/gtest.h>

#include "engine/symbol.h"
#include "engine/tile_map.h"
#include "engine/tree_root.h"
#include "tests/script/scene_player.h"

namespace {

using kelo::TreeItemMovieClip;

// Box: keyframes of 1, 4 and 3 frames labelled "a", "5" and "end" (frames 1, 2 and 6). Widget calls its class
// function, which gives the object an onLoad handler recording what it sees.
const char* kClipMovie = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Box", "timeline": {"layers": [{"keyframes": [
      {"duration": 1, "label": "a", "elements": [{"type": "rectangle", "width": 10, "height": 10}]},
      {"duration": 4, "label": "5"}, {"duration": 3, "label": "end", "script": "hit = (hit or 0) + 1"}]}]}},
    {"type": "movieclip", "id": 2, "name": "ui/Widget", "class": "Widget", "timeline": {"layers": [{"keyframes": [
      {"duration": 2}]}]}},
    {"type": "image", "id": 3, "name": "Pic", "file": "pic.png"},
    {"type": "image", "id": 4, "name": "Pic2", "file": "pic2.png"},
    {"type": "movieclip", "id": 6, "name": "Empty", "timeline": {"layers": []}}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 10, "elements": [
      {"type": "symbol", "symbol": "Box", "name": "placed", "x": 100},
      {"type": "symbol", "symbol": "Pic", "name": "pic"}]}]}]}]
})";

class MovieClipMethods : public kelo_test::ScenePlayer {
protected:
    void SetUp() override {
        Play(kClipMovie);
        Run(R"lua(
          function Widget(o) function o:onLoad() loaded_arg = rawget(self, 'arg') end end
          -- Runs f and returns its error message, or nil when it ran.
          function raises(f, ...) local ok, err = pcall(f, ...) return not ok and tostring(err) or nil end
        )lua");
    }
};

TEST_F(MovieClipMethods, NumbersAndNumericStringsAreFramesOtherStringsLabels) {
    Run(R"lua(
      local b = game:AddSymbol('Box', 'b')
      eq(b:GetTotalFrame(), 8, 'total') eq(b:GetCurrentFrame(), 1, 'first frame reads 1')
      b:GotoAndStop('5') eq(b:GetCurrentFrame(), 5, 'numeric string is a frame, not the label 5')
      b:GotoAndStop('end') eq(b:GetCurrentFrame(), 6, 'label')
      b:GotoAndStop(' 3 ') eq(b:GetCurrentFrame(), 3, 'numeric string with spaces')
      b:GotoAndStop('nowhere') eq(b:GetCurrentFrame(), 3, 'unknown label changes nothing')
      b:GotoAndStop({}) b:GotoAndStop() b:GotoAndStop(true) eq(b:GetCurrentFrame(), 3, 'other values do nothing')
      eq(b:GetPlaying(), false, 'stopped')
      b:GotoAndPlay('a') eq(b:GetCurrentFrame(), 1) eq(b:GetPlaying(), true, 'playing')
      b:GotoAndPlay(4) eq(b:GetCurrentFrame(), 4)
      b:Stop() eq(b:GetPlaying(), false) b:Play() eq(b:GetPlaying(), true)
      b:SetFrameSpeed(2.5) eq(b:GetFrameSpeed(), 2.5) b:SetFrameSpeed('x') eq(b:GetFrameSpeed(), 0)
      local e = game:CreateEmptyMovieClip('e')
      eq(e:GetTotalFrame(), 0, 'no scenes') eq(e:GetCurrentFrame(), 1)
      eq(game:AddSymbol('Empty'):GetTotalFrame(), 0, 'a clip symbol without layers')
    )lua");
}

TEST_F(MovieClipMethods, OnlyABooleanThirdArgumentRunsTheClip) {
    Run(R"lua(
      b = game:AddSymbol('Box', 'b') b:Stop()
      -- The frame script of frame 6 runs only when the jump runs the clip (inside an update, as in a game).
      function game:onEnterFrame()
        if seen then return end
        seen = {}
        b:GotoAndStop(6, 1) seen[1] = hit seen.frame = b:GetCurrentFrame()
        b:GotoAndStop(1) b:GotoAndPlay(6, 'yes') seen[2] = hit
        b:GotoAndStop(1) b:GotoAndStop(6, true) seen[3] = hit
      end
    )lua");
    Tick();
    Run(R"lua(
      eq(seen[1], nil, 'the number 1 is not true') eq(seen.frame, 6)
      eq(seen[2], nil, 'a string is not true')
      eq(seen[3], 1, 'run advances at once') eq(b:GetPlaying(), false)
    )lua");
}

TEST_F(MovieClipMethods, AddSymbolGivesObjectsAsItemsGetThem) {
    Run(R"lua(
      local before = #game:GetShapeList()
      eq(game:AddSymbol('NoSuchSymbol', 'x'), nil, 'unknown symbol')
      local clip = game:AddSymbol('Box')
      eq(type(clip), 'table', 'a clip always has an object') eq(clip:GetName(), '')
      eq(game:AddSymbol('Pic'), nil, 'an anonymous symbol shape has no object')
      local named = game:AddSymbol('Pic', 'shown') eq(game.shown, named) eq(named:GetSymbolName(), 'Pic')
      local arg = {answer = 42}
      local w = game:AddSymbol('Widget', 'w', arg)
      eq(loaded_arg, arg, 'onLoad already sees arg') eq(rawget(w, 'arg'), arg)
      loaded_arg = nil game:AddSymbol('Widget', 'w2') eq(loaded_arg, nil, 'no arg given')
      eq(game:AddSymbolWithKey(1, 'k'):GetSymbolName(), 'Box', 'key = the symbol id')
      eq(game:AddSymbolWithKey(99, 'k2'), nil) eq(game:AddSymbolWithKey(-1, 'k3'), nil)
      assert(raises(game.AddSymbol, game), 'symbol name is strict')
      assert(raises(game.AddSymbol, game, 'Box', {}), 'instance name is strict')
      assert(raises(game.AddSymbolWithKey, game, 'one', 'n'), 'key is strict')
    )lua");
    // The anonymous image was added although it got no object.
    size_t images = 0;
    for (kelo::TreeItem* child : root->children)
        if (!dynamic_cast<TreeItemMovieClip*>(child) && dynamic_cast<kelo::TreeItemShapeSymbol*>(child)) ++images;
    EXPECT_EQ(images, 2u);
    // An image symbol's object handed back with an arg, and to a coroutine (off the engine's thread).
    Run(R"lua(
      local pic = {n = 1}
      eq(rawget(game:AddSymbol('Pic', 'given', pic), 'arg'), pic, 'an image symbol keeps its arg')
      local made = coroutine.wrap(function() return game:AddSymbol('Pic', 'threaded') end)()
      eq(game.threaded, made, 'made in a coroutine') eq(made.parent, game)
      eq(coroutine.wrap(function() return game:AddSymbol('Pic') end)(), nil, 'unnamed, in a coroutine')
      -- Its name key is the name the item keeps: 31 bytes at most, up to a zero byte.
      local long = game:AddSymbol('Pic', string.rep('n', 40))
      eq(game[string.rep('n', 31)], long, 'a long name cut') eq(rawget(game, string.rep('n', 40)), nil)
      local fits, zero = game:AddSymbol('Pic', string.rep('e', 31)), game:AddSymbol('Pic', 'z\0tail')
      eq(game[string.rep('e', 31)], fits, 'a name that just fits') eq(game.z, zero, 'a name up to its zero byte')
      -- Called on the clip's box rather than its table: the item is added, no table holds an object to hand back.
      eq(game.AddSymbol(game.this, 'Pic', 'boxed'), nil, 'called on the box') eq(rawget(game, 'boxed'), nil)
    )lua");
}

TEST_F(MovieClipMethods, AddChildLeavesTheOldObjectEmpty) {
    Run(R"lua(
      local a = game:CreateEmptyMovieClip('a')
      local b = game:CreateEmptyMovieClip('b')
      local item = a:AddSymbol('Box', 'item')
      local moved = b:AddChild(item)
      eq(rawget(item, 'this'), nil, 'old object released') eq(item:GetName(), nil, 'old object answers nothing')
      eq(b.item, moved) eq(a.item, nil) eq(moved.parent, b) eq(moved:GetName(), 'item')
      eq(b:AddChild(42), nil) eq(b:AddChild(nil), nil) eq(b:AddChild(item), nil, 'released object')
      eq(b:AddChild(b), nil, 'itself') eq(moved:AddChild(b), nil, 'an owner')
    )lua");
}

TEST_F(MovieClipMethods, InputStateAndLocks) {
    Run(R"lua(
      local c = game:CreateEmptyMovieClip('c')
      eq(count(c:GetMousePos(0, true)), 2) eq(count(c:GetMousePos('x', {})), 2, 'lenient')
      eq(c:GetMouseDown(0), false) eq(c:GetMouseDown(9), false) eq(c:GetMouseDown(), false)
      eq(c:GetKeyDown(65), false) eq(c:GetKeyDown(1000), false) eq(c:GetKeyDown(-1), false)
      assert(raises(c.GetKeyDown, c, 'a'), 'key is strict') assert(raises(c.GetKeyDown, c, 1.5))
      eq(c:GetMouseCapture(), false) c:SetMouseCapture(true) eq(c:GetMouseCapture(), true)
      c:SetMouseCapture(false) eq(c:GetMouseCapture(), false)
      c:SetMouseLock(3)
    )lua");
    EXPECT_EQ(root->MouseLockHolder(), Item("game.c"));
    Run("c = game.c c:ReleaseMouseLock() c:ReleaseMouseLock()");
    EXPECT_EQ(root->MouseLockHolder(), nullptr);
}

TEST_F(MovieClipMethods, CameraAndViewportStoreAndMoveTheClip) {
    Run(R"lua(
      local c = game:CreateEmptyMovieClip('c')
      eq(count(c:GetCameraTranslation()), 2)
      c:SetCameraTranslation(10, 20) local x, y = c:GetCameraTranslation() eq(x, 10) eq(y, 20)
      c:SetCameraScale({2, 4}) x, y = c:GetCameraScale() eq(x, 2) eq(y, 4)
      c:SetCameraRotate(0.5) eq(c:GetCameraRotate(), 0.5)
      c:SetViewportTranslation({x = 3, y = 4}) x, y = c:GetViewportTranslation() eq(x, 3) eq(y, 4)
      c:SetViewportScale(0.5, 0.25) x, y = c:GetViewportScale() eq(x, 0.5) eq(y, 0.25)
      c:SetViewportRotate(1) eq(c:GetViewportRotate(), 1)
      c:SetViewportRotate('bad') eq(c:GetViewportRotate(), 0, 'lenient')
    )lua");
    TreeItemMovieClip* c = Item("game.c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->cameraActive, 1);
    EXPECT_EQ(c->viewportActive, 1);
    EXPECT_EQ(c->viewportDirty, 0);
    // Back to identity: the matrices go out of use again.
    Run("c = game.c c:SetCameraTranslation(0, 0) c:SetCameraScale(1, 1) c:SetCameraRotate(0)");
    EXPECT_EQ(c->cameraActive, 0);
}

TEST_F(MovieClipMethods, FlagsReadBackAsStored) {
    Run(R"lua(
      local c = game:CreateEmptyMovieClip('c')
      eq(c:IsSoundEnable(), -1, 'all sounds at creation') c:SetSoundEnable(5) eq(c:IsSoundEnable(), 5)
      eq(c:IsInputEnable(), true) c:SetInputEnable(false) eq(c:IsInputEnable(), false)
      eq(c:GetMsgFilter(), 0) c:SetMsgFilter(4) eq(c:GetMsgFilter(), 4) c:SetMsgFilter(0)
      eq(c:IsSpriteMode(), false) c:SetSpriteMode(1) eq(c:IsSpriteMode(), true)
      eq(c:IsWorldParent(), false) c:SetWorldParent(true) eq(c:IsWorldParent(), true)
      eq(c:IsEnableEventCapture(), false) c:SetEnableEventCapture(true) eq(c:IsEnableEventCapture(), true)
      c:SetEnableEventCapture() eq(c:IsEnableEventCapture(), false, 'absent reads false')
    )lua");
}

TEST_F(MovieClipMethods, SymbolTableClipRectAndNames) {
    Run(R"lua(
      local p = game.placed
      eq(p:GetSymbolName(), 'Box')
      eq(count(p:GetClipRect()), 4) local x, y, w, h = p:GetClipRect() eq(w + h, 0, 'none at load')
      p:SetClipRect({1, 2, 3, 4}) x, y, w, h = p:GetClipRect() eq(x, 1) eq(y, 2) eq(w, 3) eq(h, 4)
      p:SetClipRect(5, 6, 7, 8) x, y, w, h = p:GetClipRect() eq(x + y + w + h, 26)
      game.pic:ChangeSymbol('Pic2') eq(game.pic:GetSymbolName(), 'Pic2')
      game.pic:ChangeSymbol('Box') eq(game.pic:GetSymbolName(), 'Pic2', 'another kind is refused')
      game.pic:ChangeSymbol('Nope') eq(game.pic:GetSymbolName(), 'Pic2')
      assert(raises(game.pic.ChangeSymbol, game.pic), 'name is strict')
      eq(game:CreateEmptyMovieClip('e'):GetSymbolName(), '', 'no symbol')
    )lua");
}

TEST_F(MovieClipMethods, TileMapMethodsReachTheClipsMap) {
    Run(R"lua(
      local t = game:CreateEmptyMovieClip('t')
      t:SetMapSize(4, 3, 16, 8, 0, 0)
      local x, y, w, h = t:GetBound() eq(w, 64, 'map width') eq(h, 24, 'map height')
      eq(t:GetMapColor(1, 1), 0xFFFFFFFF, 'new colours are white')
      t:SetMapColor(1, 1, 0xFF00FF00) eq(t:GetMapColor(1, 1), 0xFF00FF00)
      -- Only the flat index row x 4 + column counts: (5, 0) is cell (1, 1), (-1, 2) is cell (3, 1).
      t:SetMapColor(5, 0, 0x12345678) eq(t:GetMapColor(1, 1), 0x12345678, 'column past the last one')
      eq(t:GetMapColor(5, 0), 0x12345678) eq(t:GetMapColor(-1, 2), 0xFFFFFFFF)
      eq(t:GetMapColor(0, 3), 0) eq(t:GetMapColor(0, -1), 0) eq(t:GetMapColor(12, 0), 0)
      t:SetMapColor(-1, 2, 1) eq(t:GetMapColor(3, 1), 1, 'negative column')
      t:AddDrawPass(2) t:AddTileLayer(3, 1) t:SetTileOffset({1, 2}) t:SetMapOffset(3, 4)
      t:SetMapInvisible(1) t:SetMapBlendType(0x10)
      t:SetMapData(2, 1, 7, -1) t:SetMapData(2, 1, 8, -1) t:SetMapData(9, 0, 7, 0) t:SetMapData(2, 1, 7, 6)
      t:SetMapDraw({1, 2}, {cx = 3, cy = 4}, {5, 6}) t:SetVisibleTile(7, 8) t:SetMapClip({0, 1, 2, 3})
      eq(t:SetTileSet('missing.png', 16, 16, 0, 0, 4, 8, 0, 0), false, 'no texture')
      eq(t:SetTilePList('missing.plist', 0, 0), false, 'no pack')
      t:SetTileLayer(0, 0) t:SetTileLayer(5, 0) t:SetTileLayer(0, 9)
      t:SetTilePalette(1, 2, 0) t:SetTileLayerPalette(1, 2, 0, 1)
      local n = game:CreateEmptyMovieClip('n')
      n:SetMapDraw(1, 2, 3, 4, 5, 6) n:SetMapSize(-1, 2, 1, 1, 0, 0) n:SetMapData('x', {}, nil, 0)
      eq(n:GetMapColor(0, 0), 0, 'empty map') eq(n:SetTileSet(), false)
    )lua");
    TreeItemMovieClip* t = Item("game.t");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->tileMap, nullptr);
    const kelo::TileMap& map = *t->tileMap;
    EXPECT_EQ(map.rowPitch, 8);  // a pitch below 1 takes the cell height
    ASSERT_EQ(map.passes.size(), 2u);
    ASSERT_EQ(map.passes[1].size(), 1u);
    const kelo::TileLayer* layer = map.passes[1][0];
    EXPECT_EQ(layer->depth, 3);
    EXPECT_EQ(layer->tileOffset.x, 1);
    EXPECT_EQ(layer->tileOffset.y, 2);
    EXPECT_EQ(layer->offset.x, 3);
    EXPECT_EQ(layer->offset.y, 4);
    EXPECT_EQ(layer->invisible, 1);
    EXPECT_EQ(layer->blendType, 0x10u);
    const uint16_t* ids = layer->cells[2 + 1 * 4].ids;
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 8);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(layer->cells[9].ids[0], 7) << "(9, 0) on four columns is cell (1, 2)";
    EXPECT_EQ(map.origin.x, 1);
    EXPECT_EQ(map.columnStep.y, 4);
    EXPECT_EQ(map.rowStep.x, 5);
    EXPECT_EQ(map.rowStep.y, 6);
    EXPECT_EQ(map.visibleTile.x, 7);
    EXPECT_EQ(map.clip.height, 3);
    // Pass 0 has no layer: SetTileLayer(0, 0) kept the current one.
    EXPECT_TRUE(map.passes[0].empty());
    EXPECT_EQ(map.currentLayer, layer);
    TreeItemMovieClip* n = Item("game.n");
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->tileMap, nullptr);
    EXPECT_EQ(n->tileMap->origin.y, 2);
    EXPECT_EQ(n->tileMap->columnStep.x, 3);
    EXPECT_EQ(n->tileMap->rowStep.y, 6);
    EXPECT_EQ(n->tileMap->columns, 0);
}

// Point arrays are read with ordinary reads: a point whose read raises makes the method raise that error, and keeps
// nothing of the points read before it (the sanitizer build reports a leak otherwise).
TEST_F(MovieClipMethods, PointArraysWhoseReadRaisesKeepNothing) {
    Run(R"lua(
      local bad = setmetatable({}, {__index = function() error('no point', 0) end})
      local points = {}
      for i = 1, 100 do points[i] = {i, i} end
      points[101] = bad
      local c = game:CreateEmptyMovieClip('c')
      eq(raises(c.LineTo, c, points), 'no point', 'LineTo')
      eq(raises(c.MakeLines, c, points), 'no point', 'MakeLines')
      eq(raises(c.MakeLineRect, c, 2, points), 'no point', 'MakeLineRect')
      c:LineTo({{1, 2}, {3, 4}})
    )lua");
}

}  // namespace
