// The display-object methods and the movie-clip methods that build the scene, called by scripts in a playing
// player.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>

#include "engine/tree_shape.h"
#include "engine/symbol.h"
#include "tests/script/scene_player.h"

namespace {

using kelo::TreeItemMovieClip;
using kelo::TreeItemShape;

// Two layers: "shapes" with keyframes of 10 and 5 frames, "clips" with one placed clip at (100, 0).
const char* kShapeMovie = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Box", "timeline": {"layers": [{"keyframes": [
      {"duration": 4, "elements": [{"type": "rectangle", "width": 10, "height": 10}]}]}]}},
    {"type": "movieclip", "id": 7, "name": "ui/Ball", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "elements": [{"type": "circle", "radius": 4}]}]}]}},
    {"type": "movieclip", "id": 8, "name": "Scripted", "timeline": {"layers": [{"keyframes": [
      {"duration": 3, "script": "ran = (ran or 0) + 1"}]}]}},
    {"type": "image", "id": 3, "name": "Pic", "file": "pic.png"},
    {"type": "image", "id": 4, "name": "Pic2", "file": "pic2.png"},
    {"type": "sound", "id": 5, "name": "Beep", "file": "beep.wav"},
    {"type": "font", "id": 6, "name": "Font", "file": "font.ttf"}],
  "scenes": [{"layers": [
    {"name": "shapes", "keyframes": [
      {"duration": 10, "elements": [{"type": "circle", "radius": 3},
                                    {"type": "polyline", "name": "poly", "points": [[1, 2], [3, 4], [5, 6]]},
                                    {"type": "symbol", "symbol": "Pic", "name": "pic"}]},
      {"duration": 5, "elements": [{"type": "symbol", "symbol": "Box", "name": "boxB"}]}]},
    {"name": "clips", "keyframes": [{"duration": 15, "elements": [
      {"type": "symbol", "symbol": "Box", "name": "placed", "x": 100}]}]}]}]
})";

// Fixture for the display-object tests: each test starts from a freshly played kShapeMovie, so the
// script root `game` already holds the placed items `pic`, `poly` and `placed`. Tests then drive
// the player with Run (Lua chunks) and Tick (frames), and read engine items back through Item.
class DisplayObject : public kelo_test::ScenePlayer {
protected:
    // Playing the movie in SetUp gives each test its own player and tree, so a removal or renaming
    // in one test never leaks into another.
    void SetUp() override { Play(kShapeMovie); }
};

// Colour words are unsigned 32-bit values with alpha in the top byte. SetAlphaDepth(0.5) gives 127
// (0.5 × 255 = 127.5, truncated), and SetAlphaDepth(2) gives 510, which wraps to 254 in one byte
// rather than clamping to 255. SetAlphaColorRGBA(256, 0, 0, 0) shifts red 256 left by 16 bits,
// giving 0x01000000, so the overflow carries into alpha.
TEST_F(DisplayObject, SettersStoreWhatTheyAreGiven) {
    Run(R"lua(
      local c = game:CreateEmptyMovieClip('c')
      c:SetAlphaDepth(0.5) eq(c:GetAlphaColor(), 0x7FFFFFFF, 'alpha 0.5') near(c:GetAlphaDepth(), 127 / 255)
      c:SetAlphaDepth(2) eq(c:GetAlphaColor() >> 24, 254, 'alpha 2')
      c:SetAlphaColorRGBA(255, 0, 0, 128) eq(c:GetAlphaColor(), 0x80FF0000, 'rgba')
      c:SetAlphaColorRGBA(256, 0, 0, 0) eq(c:GetAlphaColor(), 0x01000000, 'red spills into alpha')
      c:SetAlphaColor(-1) eq(c:GetAlphaColor(), 0xFFFFFFFF, 'colour words are unsigned')
      c:SetBlendColor(0x11223344) eq(c:GetBlendColor(), 0x11223344)
      c:SetBlendType(3) eq(c:GetBlendType(), 3) c:SetScaleType(5) eq(c:GetScaleType(), 5)
      c:SetAngle(math.pi) near(c:GetRotate(), 180, 'degrees') near(c:GetAngle(), math.pi, 'radians')
      c:SetRotate(90) near(c:GetAngle(), math.pi / 2)
      c:SetPos(3, 4) eq(count(c:GetPos()), 2) local x, y = c:GetPos() eq(x, 3) eq(y, 4)
      c:SetX(7) c:SetY(8) eq(c:GetX(), 7) eq(c:GetY(), 8)
      c:SetScale(2, 3) local sx, sy = c:GetScale() eq(sx, 2) eq(sy, 3)
      c:SetScaleX(4) c:SetScaleY(5) eq(c:GetScaleX(), 4) eq(c:GetScaleY(), 5)
      c:SetShearX(0.25) c:SetShearY(0.5) eq(c:GetShearX(), 0.25) eq(c:GetShearY(), 0.5)
      c:SetCenter(10, 10) local ox, oy = c:GetOrigin() eq(ox, 3) eq(oy, 2)
      local cx, cy = c:GetCenter() eq(cx, 10) eq(cy, 10)
      c:SetOrigin({1, 2}) ox, oy = c:GetOrigin() eq(ox, 1) eq(oy, 2)
      c:SetOffsetR(1.5) eq(c:GetOffsetR(), 1.5)
      c:SetPosOrg(20, 30) eq(c:GetOrgX(), 20) eq(c:GetOrgY(), 30) eq(c:GetX(), 7, 'working x untouched')
      c:SetBound({1, 2, 3, 4}) local bx, by, bw, bh = c:GetBound() eq(bx + by + bw + bh, 10)
      c:SetZOrder(4) eq(c:GetZOrder(), 4)
      eq(c:GetAlign(), 0.0) eq(math.type(c:GetAlign()), 'float')
      eq(count(c:GetRendererRect()), 4) eq(count(c:GetAABB()), 4)
    )lua");
}

// The Set* setters compare against the stored value and skip the bounds update when nothing
// changed. The test plants a sentinel width of -1 in the bounds: a surviving -1 proves no
// recompute happened.
TEST_F(DisplayObject, ChangedSettersUpdateOnlyOnAChange) {
    Run("c = game:CreateEmptyMovieClip('c') c:SetPos(5, 6)");
    TreeItemMovieClip* c = Item("c");
    ASSERT_NE(c, nullptr);
    // A negative width is never a real bounds result, so it can only survive if the setter did no
    // update at all.
    const kelo::Rect stale{-1.0f, -1.0f, -1.0f, -1.0f};
    // The same value leaves the (deliberately stale) bounds alone; a new one recomputes them.
    for (const char* call :
         {"c:SetX(5)", "c:SetY(6)", "c:SetPos(5, 6)", "c:SetScale(1, 1)", "c:SetRotate(0)", "c:SetAlphaColor(-1)"}) {
        // The sentinel is reset before every call, so each call is judged on its own rather than
        // on what an earlier one did.
        c->bounds = stale;
        Run(call);
        // Each call repeats the clip's current state: position (5, 6), unit scale, zero rotation
        // and opaque white. So every one must be a no-op for the bounds.
        EXPECT_EQ(c->bounds.width, -1.0f) << call;
    }
    c->bounds = stale;
    // Only y changes (6 to 7). Both coordinates must still be stored, and the single change must
    // be enough to trigger the recompute.
    Run("c:SetPos(5, 7)");  // one coordinate changed: both stored, one update
    EXPECT_EQ(c->working.element->x, 5.0f);
    EXPECT_EQ(c->working.element->y, 7.0f);
    EXPECT_NE(c->bounds.width, -1.0f);
}

// SetVisible(false) only writes the display state when the item is not already not shown. Any
// state other than shown counts as matching `false`, so a no-bounds state is kept rather than
// forced to hidden.
TEST_F(DisplayObject, VisibilityKeepsStatesThatAlreadyMatch) {
    Run("c = game:CreateEmptyMovieClip('c')");
    TreeItemMovieClip* c = Item("c");
    ASSERT_NE(c, nullptr);
    Run("c:SetVisible(false) eq(c:GetVisible(), false) c:SetVisible(false) eq(c:GetVisible(), false)");
    // After two SetVisible(false) calls the element holds the hidden state; the second call must
    // not disturb it.
    EXPECT_EQ(c->working.element->display, kelo::kDisplayHidden);
    // Planting the no-bounds state directly sets up the case where GetVisible reads true but the
    // state still counts as not shown.
    c->working.element->display = kelo::kDisplayNoBounds;
    // Not shown, so already matching `false`: kept.
    Run("eq(c:GetVisible(), true, 'state 3 reads visible') c:SetVisible(false)");
    EXPECT_EQ(c->working.element->display, kelo::kDisplayNoBounds);
    // The state is planted again, so SetVisible(true) is tested starting from no-bounds rather
    // than from hidden.
    c->working.element->display = kelo::kDisplayNoBounds;
    Run("c:SetVisible(true)");
    // Asking for visible from a not-shown state must produce the shown state.
    EXPECT_EQ(c->working.element->display, kelo::kDisplayShown);
}

// Stored names are cut to 31 characters, but the owner's table keys the object under the full
// string it was given. So a 40-character name is found under all 40, while GetName returns 31. An
// unnamed clip gets no key at all, not even an empty-string one. The root keeps both its name and
// its object, even through SetName and Remove.
TEST_F(DisplayObject, NamesKeepThirtyOneCharactersAndKeyTheFullName) {
    Run(R"lua(
      local long = string.rep('n', 40)
      local c = game:CreateEmptyMovieClip('c')
      c:SetName(long)
      eq(game[long], c, 'keyed under the full name') eq(game.c, nil, 'old name dropped')
      eq(c:GetName(), string.rep('n', 31))
      local made = game:CreateEmptyMovieClip(string.rep('m', 40))
      eq(made:GetName(), string.rep('m', 31)) eq(game[string.rep('m', 31)], made)
      local anonymous = game:CreateEmptyMovieClip()
      eq(anonymous:GetName(), '') eq(game[''], nil)
      -- The root is found through its global: it keeps its name.
      local before = game:GetName() game:SetName('other') eq(game:GetName(), before)
      game:Remove() eq(type(game.this), 'userdata', 'the root stays')
      eq(pcall(c.SetName, c, {}), false, 'a strict string')
    )lua");
}

// World and relative positions through one owner. An item at (10, 20) in a clip at (100, 0) maps
// its local (1, 1) to (111, 21). After the owner is turned 90 degrees and scaled by 2, local (1,
// 0) is (11, 20) in the clip. Turning maps (11, 20) to (-20, 11), scaling gives (-40, 22), and
// adding the clip's x of 100 gives (60, 22). GetInvRelativePos against the root undoes that walk
// back to (1, 0).
TEST_F(DisplayObject, PositionsThroughRotatedAndScaledOwners) {
    Run(R"lua(
      clip = game:CreateEmptyMovieClip('clip') clip:SetPos(100, 0)
      item = clip:CreateEmptyMovieClip('item') item:SetPos(10, 20)
      local x, y = item:GetWorldPos(1, 1) eq(x, 111) eq(y, 21)
      x, y = item:GetRelativePos(clip, 1, 1) eq(x, 11) eq(y, 21)
      x, y = item:GetInvRelativePos(clip, 11, 21) near(x, 1) near(y, 1)
      x, y = item:GetLocalPos(11, 21) near(x, 1) near(y, 1)
      -- Not an owner: the same as the world position.
      local other = game:CreateEmptyMovieClip('other') other:SetPos(50, 50)
      x, y = item:GetRelativePos(other, 1, 1) eq(x, 111) eq(y, 21)
      eq(count(item:GetRelativePos(nil, 1, 1)), 0, 'nil other') eq(count(item:GetInvRelativePos({}, 1, 1)), 0)
      -- A number is indexed like any other object argument, and Lua's own error says so.
      for _, method in ipairs{'GetRelativePos', 'GetInvRelativePos'} do
        local ok, message = pcall(item[method], item, 5, 1, 1)
        eq(ok, false, method) eq(message:find('attempt to index a number value', 1, true) ~= nil, true, message)
      end
      x, y = item:GetRelativePos(clip) eq(x, 10) eq(y, 20)
      -- Owner rotated by 90 degrees and scaled by 2: (1, 0) of the item is (11, 20) in the clip, (60, 22) outside.
      clip:SetRotate(90) clip:SetScale(2, 2)
      x, y = item:GetWorldPos(1, 0) near(x, 60) near(y, 22)
      local cx, cy = item:GetRelativePos(clip, 1, 0) near(cx, 11) near(cy, 20)
      local wx, wy = clip:GetWorldPos(cx, cy) near(wx, x) near(wy, y)
      x, y = item:GetInvRelativePos(game, 60, 22) near(x, 1) near(y, 0)
    )lua");
}

// World positions are kept between calls: moving any owner must show in the next call, and in the owners' boxes.
TEST_F(DisplayObject, DeepWorldPositionFollowsMovedOwners) {
    // World positions are cached between calls. Each check compares GetWorldPos with
    // GetRelativePos against `other`: `other` is not an owner, so that call walks the whole
    // six-deep chain. If a cached value survives a move of any owner in the chain, the two results
    // differ. The box checks then require the top clip's AABB to grow to follow the leaf, not keep
    // a stale rectangle.
    Run(R"lua(
      local top = game:CreateEmptyMovieClip('top')
      local chain, d = {}, top
      for i = 1, 6 do d = d:CreateEmptyMovieClip('d') d:SetPos(i, 2 * i) d:SetRotate(7 * i) chain[i] = d end
      local leaf, other = chain[6], game:CreateEmptyMovieClip('other')
      -- Exactly the walk a non-owner's relative position still makes.
      local function same(what)
        local x, y = leaf:GetWorldPos(3, 4)
        local rx, ry = leaf:GetRelativePos(other, 3, 4)
        eq(x, rx, what .. ' x') eq(y, ry, what .. ' y')
        return x, y
      end
      local x0, y0 = same('first')
      same('again')
      top:SetX(50)
      local x1, y1 = same('top moved')
      near(x1, x0 + 50, 'shifted x') near(y1, y0, 'shifted y')
      chain[3]:SetRotate(90) chain[3]:SetScale(2, 2)
      local x2, y2 = same('middle turned')
      if x2 == x1 and y2 == y1 then error('unchanged after the owner turned') end
      -- The top clip's box (in the root's space) holds the leaf's origin wherever it went.
      local function inside()
        local ox, oy = leaf:GetWorldPos(0, 0)
        local ax, ay, aw, ah = top:GetAABB()
        return ox >= ax - 1e-3 and ox <= ax + aw + 1e-3 and oy >= ay - 1e-3 and oy <= ay + ah + 1e-3
      end
      eq(inside(), true, 'origin in the box before')
      local bx, by, bw, bh = top:GetAABB()
      chain[5]:SetY(-300)
      same('near owner moved')
      local ox, oy = leaf:GetWorldPos(0, 0)
      eq(ox >= bx and ox <= bx + bw and oy >= by and oy <= by + bh, false, 'moved out of the old box')
      eq(inside(), true, 'origin in the grown box')
    )lua");
}

// The topmost clip a move grows keeps its box for when it is read: it must hold every step, at its own scale.
TEST_F(DisplayObject, TopClipBoxHoldsEveryStepOfAMovingChild) {
    // With the root scaled by (2, 4), every stored step of a moving child must stay inside the
    // root's bound rectangle. GetAABB must equal that rectangle at the root's scale, e.g. x = 2 ×
    // bx, h = 4 × bh. After a read, SetX(500) must grow the box again: its right edge is 500 × 2 =
    // 1000.
    Run(R"lua(
      game:SetScale(2, 4)
      local c = game:CreateEmptyMovieClip('mover')
      for _, p in ipairs({{100, 0}, {-40, 0}, {-40, 30}, {0, -12.5}, {0.25, 0}}) do c:SetPos(p[1], p[2]) end
      local bx, by, bw, bh = game:GetBound()
      eq(bx <= -40 and bx + bw >= 100 and by <= -12.5 and by + bh >= 30, true, 'the rectangle holds every step')
      local x, y, w, h = game:GetAABB()
      eq(x, 2 * bx, 'x') eq(y, 4 * by, 'y') eq(w, 2 * bw, 'width') eq(h, 4 * bh, 'height')
      c:SetX(500)
      x, y, w, h = game:GetAABB()
      eq(x + w, 1000, 'grown again after a read')
      eq(game:GetBound(), bx, 'left edge kept')
    )lua");
}

// A move redoes only the translation of what the last update kept (and a move of the position alone keeps the state's
// colour, blend and scale type and R offset); an item whose updates are always made whole must come out the same, bit
// for bit: its matrix, its state's values, its bounds and its owner's box, after chains of moves mixed with turns,
// scales, shears, origins, colours, blends, a camera and frames, with values that break float sums among them.
TEST_F(DisplayObject, MovesMatchTheWholeUpdateBitForBit) {
    // Twelve chains each build twin owners `a` and `b`, each holding a Box symbol, a label and an
    // empty clip. Every step applies the same operation to the same item on both sides. Side `b`
    // has its kept transform forgotten before each step, so it always takes the whole update,
    // while side `a` may take the move-only path. Any byte difference between the twins fails the
    // test.
    Run(R"lua(
      values = {0, -0.0, 1, -1, 0.1, 2.5, -37.25, 1e-40, 1e30, -1e30, 3e38, 1e-7, 1 / 0, -1 / 0, 0 / 0}
      ops = {
        function(o, a, b) o:SetX(a) end, function(o, a, b) o:SetY(a) end, function(o, a, b) o:SetPos(a, b) end,
        function(o, a, b) o:SetX(a) o:SetY(b) o:SetX(b) end,
        function(o, a, b) o:SetRotate(a) end, function(o, a, b) o:SetScale(a, b) end,
        function(o, a, b) o:SetShearX(a) end, function(o, a, b) o:SetOrigin(a, b) end,
        function(o, a, b) if o.SetCameraTranslation then o:SetCameraTranslation(a, b) end end,
        function(o, a, b, i, j) o:SetAlphaColor(0x01000000 * i + j) end, function(o, a, b, i, j) o:SetBlendType(i % 4) end,
        function(o, a, b, i, j) o:SetBlendColor(0x00010203 * i + j) end, function(o, a, b, i, j) o:SetScaleType(j) end,
        function(o, a, b) o:SetOffsetR(a) end, function(o, a, b) o:SetAlphaDepth(b) end,
      }
      function twins(n)
        for _, side in ipairs({'a', 'b'}) do
          local owner = game:CreateEmptyMovieClip(side .. n)
          owner:AddSymbol('Box', 'box') owner:AddLabel(50, 20, 'font', 'Hi', 12, 1, 'label')
          owner:CreateEmptyMovieClip('empty')
        end
      end
      function step(n, item, op, a, b)
        for _, side in ipairs({'a', 'b'}) do ops[op](game[side .. n][item], values[a], values[b], a, b) end
      end
    )lua");
    // A fixed seed makes the sequence of operations and values the same on every run, so a failing
    // chain and step can be reproduced.
    std::mt19937 random(34);
    const char* const items[] = {"box", "label", "empty"};
    for (int chain = 0; chain < 12; ++chain) {
        const std::string n = std::to_string(chain);
        Run("twins(" + n + ")");
        TreeItemMovieClip* owners[2] = {Item("game.a" + n), Item("game.b" + n)};
        ASSERT_NE(owners[0], nullptr);
        ASSERT_NE(owners[1], nullptr);
        // Ordinary values mostly; the last chains take any value.
        const int valueCount = chain < 8 ? 7 : 15;
        for (int i = 0; i < 60; ++i) {
            // About 70% of steps pick one of the four move operations (indices 0–3). The rest pick
            // one of the eleven turns, scales, shears, origins, camera moves, colours, blends and
            // other setters (4–14). The +1 when building the call matches Lua's 1-based `ops`
            // table.
            const int which = int(random() % 3), op = int(random() % 100 < 70 ? random() % 4 : 4 + random() % 11);
            // `a` and `b` are 1-based indices into `values`. Step also passes them through raw, so
            // colour, blend and scale-type operations get small integers rather than floats.
            const int a = 1 + int(random() % valueCount), b = 1 + int(random() % valueCount);
            const std::string path = std::string(".") + items[which];
            for (const char* item : items) {
                TreeItemShape* whole = Item<TreeItemShape>("game.b" + n + "." + item);
                ASSERT_NE(whole, nullptr);
                // Dropping the kept transform on every `b` item forces that twin to rebuild from
                // scratch. This gives a reference for the incremental path taken by `a`.
                whole->ForgetKeptTransform();
            }
            Run("step(" + n + ", '" + items[which] + "', " + std::to_string(op + 1) + ", " + std::to_string(a) + ", " +
                std::to_string(b) + ")");
            // Every twentieth step advances a frame, so the moves are also checked across frame
            // updates, not only between script calls.
            if (i % 20 == 19) Tick();
            const std::string what = "chain " + n + " step " + std::to_string(i) + path;
            for (const char* item : items) {
                TreeItemShape* x = Item<TreeItemShape>("game.a" + n + "." + item);
                TreeItemShape* y = Item<TreeItemShape>("game.b" + n + "." + item);
                ASSERT_NE(x, nullptr);
                ASSERT_NE(y, nullptr);
                // The comparison is bytewise, so 0 against -0.0, or two different NaN bit
                // patterns, count as a mismatch, as the test name demands.
                EXPECT_EQ(std::memcmp(x->localState.matrix, y->localState.matrix, sizeof(x->localState.matrix)), 0)
                    << what << ": matrix of " << item;
                // This compares the RenderState bytes from `colour` to the end of the struct,
                // covering the state's stored values that a position-only move must keep.
                EXPECT_EQ(std::memcmp(&x->localState.colour, &y->localState.colour,
                                      sizeof(kelo::RenderState) - offsetof(kelo::RenderState, colour)),
                          0)
                    << what << ": values of " << item;
                EXPECT_EQ(std::memcmp(&x->bounds, &y->bounds, sizeof(x->bounds)), 0) << what << ": bounds of " << item;
                // Both twins must agree on whether a bounds update is still owed, not only on the
                // bounds they currently hold.
                EXPECT_EQ(x->boundsPending, y->boundsPending) << what;
            }
            // The owner's local rectangle is grown by the child's moves, so an incremental move
            // must grow it exactly as the whole update does.
            EXPECT_EQ(std::memcmp(&owners[0]->localRect, &owners[1]->localRect, sizeof(kelo::Rect)), 0)
                << what << ": owner's box";
            // The owner's Bounds() must also match bytewise. This holds the owner to the same rule
            // as its items.
            EXPECT_EQ(std::memcmp(&owners[0]->Bounds(), &owners[1]->Bounds(), sizeof(kelo::Rect)), 0)
                << what << ": owner's bounds";
        }
        // The box a script reads is packed as four single floats and compared as strings. This
        // makes the final check bitwise too, at the precision the engine stores.
        Run("local x, y, w, h = game.a" + n + ":GetBound() local p, q, r, s = game.b" + n +
            ":GetBound() "
            "eq(string.pack('ffff', x, y, w, h), string.pack('ffff', p, q, r, s), 'the box a script reads')");
    }
}

// With depths a=1, b=2, d=2, e=3 set in that order, d lands before b. A raised item is inserted
// ahead of the items already at its new depth, while a lowered item goes after those at its depth.
// Setting an item to a depth its neighbours already allow, such as a to 2 or 0 from first place,
// leaves the order unchanged.
TEST_F(DisplayObject, DepthOrderAfterSetZOrder) {
    Run(R"lua(
      local c = game:CreateEmptyMovieClip('c')
      local a, b, d, e = c:CreateEmptyMovieClip('a'), c:CreateEmptyMovieClip('b'), c:CreateEmptyMovieClip('d'),
                         c:CreateEmptyMovieClip('e')
      a:SetZOrder(1) b:SetZOrder(2) d:SetZOrder(2) e:SetZOrder(3)
      eq(names(c:GetShapeList()), 'a d b e', 'raised items come before their new depth')
      a:SetZOrder(3) eq(names(c:GetShapeList()), 'd b a e', 'raised first item')
      a:SetZOrder(1) eq(names(c:GetShapeList()), 'a d b e', 'lowered after its depth')
      e:SetZOrder(1) eq(names(c:GetShapeList()), 'a e d b', 'lowered last item')
      e:SetZOrder(3) a:SetZOrder(2) eq(names(c:GetShapeList()), 'a d b e', 'raised to the next depth: no move')
      a:SetZOrder(2) a:SetZOrder(0) eq(names(c:GetShapeList()), 'a d b e', 'lowered first item: no move')
    )lua");
    // The engine-side clip is fetched only after the script has reordered it, so its lists reflect
    // the final order 'a d b e'.
    TreeItemMovieClip* c = Item("game.c");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->inputList.size(), 4u);
    // The input list must follow the display list one for one, so input order matches depth order
    // after each reorder.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(c->inputList[i], c->displayList[i]) << "input order follows";
}

// Removing a script-made child clip unbinds its object and drops its key right away. The engine
// item itself is only marked, and it leaves on the owner's next advance. A hidden owner does not
// advance, so the marked clip waits. Sprite mode removes at once, and placed clips ignore Remove.
TEST_F(DisplayObject, RemovedClipsGoOnTheOwnersNextAdvance) {
    Run("owner = game:CreateEmptyMovieClip('owner') kid = owner:CreateEmptyMovieClip('kid')");
    TreeItemMovieClip* owner = Item("owner");
    ASSERT_NE(owner, nullptr);
    // Until it leaves, its (unbound) object stays under its key: the shape list still shows it.
    Run("kid:Remove() eq(kid.this, nil) eq(owner.kid, nil) eq(owner:GetShapeList()[1], kid) kid:Remove()");
    EXPECT_EQ(owner->children.size(), 1u) << "marked, still listed";
    EXPECT_EQ(owner->children[0]->removed, 1);
    // One frame is enough for a visible owner to advance and drop the marked child.
    Tick();
    EXPECT_EQ(owner->children.size(), 0u);
    Run("eq(#owner:GetShapeList(), 0)");

    // Hidden owner: it does not advance, so the marked clip waits.
    Run("kid = owner:CreateEmptyMovieClip('kid') owner:SetVisible(false) kid:Remove()");
    // Two frames pass with the owner hidden, and the marked clip is still listed: a hidden owner
    // never advances.
    Tick(2);
    EXPECT_EQ(owner->children.size(), 1u);
    Run("owner:SetVisible(true)");
    // Once the owner is visible again, its next advance performs the removal that was waiting.
    Tick();
    EXPECT_EQ(owner->children.size(), 0u);

    // Sprite mode: at once.
    Run("kid = owner:CreateEmptyMovieClip('kid') owner:SetSpriteMode(true) kid:Remove() eq(kid.this, nil)");
    EXPECT_EQ(owner->children.size(), 0u);
    EXPECT_EQ(owner->childClips.size(), 0u);

    // Placed clips are not removed by scripts.
    Run("game.placed:Remove() eq(type(game.placed.this), 'userdata')");
}

// Two items named 'same' share a key. Removing the first must leave the key on the second, and
// only removing the second drops it. Clear marks child clips, exactly as Remove does, but removes
// images and drawing items at once.
TEST_F(DisplayObject, ClearKeepsMarkedClipsAndRemoveKeepsAReusedName) {
    Run(R"lua(
      owner = game:CreateEmptyMovieClip('owner')
      local marked = owner:CreateEmptyMovieClip('marked') marked:Remove()
      owner:CreateEmptyMovieClip('gone') owner:AddShapeImage('img') owner:MoveTo(1, 1) owner:Rectangle(5, 5)
      local first = owner:AddShapeImage('same') local second = owner:AddShapeImage('same')
      first:Remove() eq(owner.same, second, 'a later item of the name keeps its key')
      second:Remove() eq(owner.same, nil)
    )lua");
    TreeItemMovieClip* owner = Item("owner");
    ASSERT_NE(owner, nullptr);
    // The MoveTo and Rectangle calls leave exactly one drawing item, which Clear must then empty.
    EXPECT_EQ(owner->drawingItems.size(), 1u);
    // Child clips are removed the clip's way (marked); every other child and drawing item goes at once.
    Run("owner:Clear() eq(owner.gone, nil) eq(owner.img, nil) eq(owner.marked, nil)");
    // The two remaining children are the clips 'marked' (removed earlier) and 'gone' (marked by
    // Clear). The image 'img' has already left.
    ASSERT_EQ(owner->children.size(), 2u);
    EXPECT_EQ(owner->children[0]->removed, 1);
    EXPECT_EQ(owner->children[1]->removed, 1);
    EXPECT_TRUE(owner->drawingItems.empty());
    Tick();
    EXPECT_TRUE(owner->children.empty());
}

// A duplicate goes into the same owner under the given name, keeping the source's depth and
// position and its metatable. An empty name, or the root as source, yields nil.
TEST_F(DisplayObject, DuplicateCopiesUnderANewNameInTheSameClip) {
    Run(R"lua(
      local c = game:CreateEmptyMovieClip('c')
      local img = c:AddShapeImage('img') img:SetZOrder(5) img:SetPos(3, 4)
      local copy = img:Duplicate('copy')
      eq(c.copy, copy) eq(copy:GetName(), 'copy') eq(copy:GetZOrder(), 5) eq(copy:GetX(), 3)
      eq(img:Duplicate(''), nil, 'no name, no object')
      eq(game:Duplicate('root copy'), nil, 'the root is not copied')
      local twin = c:Duplicate('twin') eq(game.twin, twin) eq(getmetatable(twin), getmetatable(c))
    )lua");
}

// AddChild moves an item to a new owner under its old name and returns a new object, unbinding the
// old one. It returns nil when the new owner is the item itself, one of its descendants, or the
// root. A placed item leaves its frame, and its key in the old owner.
TEST_F(DisplayObject, AttachMovesKeepsTheNameAndRefusesCycles) {
    Run(R"lua(
      a = game:CreateEmptyMovieClip('a') b = game:CreateEmptyMovieClip('b')
      local kid = a:CreateEmptyMovieClip('kid')
      local moved = b:AddChild(kid)
      eq(kid.this, nil, 'old object released') eq(b.kid, moved) eq(a.kid, nil) eq(moved:GetName(), 'kid')
      eq(moved.parent, b)
      eq(a:AddChild(a), nil, 'itself') eq(moved:AddChild(b), nil, 'its owner') eq(a:AddChild(game), nil, 'the root')
      eq(type(b.this), 'userdata')
      -- A placed item leaves its frame.
      local placed = a:AddChild(game.placed) eq(a.placed, placed) eq(game.placed, nil)
    )lua");
    // After the script, `a` holds `placed`, and `b` holds the moved `kid`; both child-clip lists
    // must reflect this.
    TreeItemMovieClip* a = Item("a");
    TreeItemMovieClip* b = Item("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(a->childClips.size() == 1u && b->childClips.size() == 1u) << "registries follow the move";
    EXPECT_EQ(a->children.size(), 1u);
    // An item still linked under its owner is not attached a second time.
    TreeItemShape* pic = Item<TreeItemShape>("game.pic");
    ASSERT_NE(pic, nullptr);
    // The two AttachChild calls are made with b's script object pushed on the Lua stack, and it is
    // popped right after.
    lua_getglobal(L, "b");
    // This item is still linked under `a`, and `pic` (next line) under the root; neither may be
    // attached to `b` a second time.
    b->AttachChild(a->children[0]->shape);
    b->AttachChild(pic);
    lua_pop(L, 1);
    // b's children stay at its single moved clip: both refused attaches left it unchanged.
    EXPECT_EQ(b->children.size(), 1u);
    // Advancing frames runs the moved clips under their new owners, so any list left inconsistent
    // by the moves would be reached here.
    Tick(3);  // the moved clips keep advancing under their new owners
}

// The creators: AddSymbolWithKey takes a symbol id and passes an argument table. AddSymbol finds
// 'ui/Ball' by its last path part 'Ball', rejects unknown names and fonts, and gives no object to
// an unnamed image. Sound names are not cut at 31 characters. AddMovie returns a movie object that
// plays the given file.
TEST_F(DisplayObject, CreatorsByKeySymbolAndLabel) {
    Run(R"lua(
      local c = game:CreateEmptyMovieClip('c')
      local box = c:AddSymbolWithKey(1, 'box', {n = 3}) eq(c.box, box) eq(box.arg.n, 3)
      eq(c:AddSymbolWithKey(999, 'none'), nil) eq(c:AddSymbolWithKey(0, 'none'), nil)
      local ball = c:AddSymbol('Ball', 'ball') eq(c.ball, ball, 'found by the last path part')
      eq(c:AddSymbol('Pic'), nil, 'an unnamed symbol shape has no object')
      eq(c:AddSymbol('Nope', 'x'), nil) eq(c:AddSymbol('Font', 'f'), nil)
      local beep = c:AddSymbol('Beep', string.rep('s', 40)) eq(beep, c[string.rep('s', 40)], 'sounds keep long names')
      local label = c:AddLabel(50, 20, 'a-font-name-that-is-long', 'Hello', 12, 1, 'label') eq(c.label, label)
      local object = c:CreateObject({}, 'obj') eq(c.obj, object)
      local m = c:AddMovie('app.kelo', 'm', true) eq(c.m, m) eq(getmetatable(m), getmetatable(game), 'a movie object')
      eq(m:GetShapeData('clips', 0)[1].name, 'Box', 'it plays the file')
    )lua");
    auto* label = Item<kelo::TreeItemShapeLabel>("game.c.label");
    ASSERT_NE(label, nullptr);
    // A label made by a script has bit 0 of its `localised` flags set.
    EXPECT_EQ(label->localised & 1, 1);
    const auto* e = static_cast<const kelo::ElementLabel*>(label->working.element);
    // The label's font name is cut to 15 characters: 'a-font-name-that-is-long' becomes
    // 'a-font-name-tha'.
    EXPECT_EQ(std::string(e->fontName), "a-font-name-tha");
}

// ChangeSymbolAll replaces the placed Box clip's object with one for Ball at depth 0. A symbol
// change only takes when the new symbol is of the same kind: the image `pic` accepts Pic2 but
// refuses Box, and the clip `placed` accepts Box and then Ball.
TEST_F(DisplayObject, ChangeSymbolKeepsTheKind) {
    Run("old = game.placed game:ChangeSymbolAll('Box', 'Ball') eq(old.this, nil) eq(game.placed:GetZOrder(), 0)");
    Tick(2);
    Run("game.pic:ChangeSymbol('Pic2') game.pic:ChangeSymbol('Box') game.placed:ChangeSymbol('Box')"
        "game.placed:ChangeSymbol('Ball')");
    auto* pic = Item<kelo::TreeItemShapeSymbol>("game.pic");
    ASSERT_NE(pic, nullptr);
    // The image ends on Pic2: the refused change to Box left it as it was.
    EXPECT_STREQ(static_cast<const kelo::ElementSymbol*>(pic->working.element)->symbol->record.name, "Pic2");
    TreeItemMovieClip* placed = Item("game.placed");
    ASSERT_NE(placed, nullptr);
    // Each successful change replaces the clip's timeline, and this checks that the result has
    // exactly one scene.
    EXPECT_STREQ(placed->SymbolElement()->symbol->record.name, "ui/Ball");
    ASSERT_EQ(placed->scenes.size(), 1u);
    Tick(2);
    // A clip restarts on the new timeline at frame 0 and runs its first frame's script, without another onLoad.
    Run("function game.placed:onLoad() loads = true end game.placed:ChangeSymbol('Scripted')"
        "eq(ran, 1) eq(loads, nil) eq(type(game.placed.this), 'userdata')");
    // The clip restarts at frame 0 of the new timeline. Its first-frame script ran exactly once,
    // and onLoad did not run again.
    EXPECT_EQ(placed->playState->frame, 0.0);
    Tick(2);
}

// GetShapeData lists a frame's shape records layer by layer, skipping the circle. A polyline's
// three points come flattened into six numbers, so [5] is the third point's x. Frame 10 is the
// first of the second keyframe; frame 15 and frame -1 fall outside both layers' 15 frames.
// GetShapeList lists only items that have objects, so the unnamed Pic is absent.
TEST_F(DisplayObject, ShapeDataByFrameAndShapeLists) {
    Run(R"lua(
      local d = game:GetShapeData('', 9)
      eq(#d, 3) eq(d[1].type, 'polyline') eq(#d[1], 6) eq(d[1][5], 5) eq(d[2].type, 'symbol') eq(d[2].name, 'Pic')
      eq(d[3].name, 'Box', 'then the next layer')
      d = game:GetShapeData('shapes', 10) eq(#d, 1) eq(d[1].name, 'Box')
      eq(#game:GetShapeData('shapes', 15), 0) eq(#game:GetShapeData('nope', 0), 0)
      eq(#game:GetShapeData('clips', 0), 1) eq(#game:GetShapeData('shapes', -1), 0)
      local c = game:CreateEmptyMovieClip('c')
      c:CreateEmptyMovieClip('x') c:AddSymbol('Pic') c:CreateEmptyMovieClip('y')
      eq(names(c:GetShapeList()), 'x y')
    )lua");
}

// Extra points are stored at 8 bytes each (two floats), and the element's byte count follows. The
// bound of (5, 5) and (10, -2) spans x 0..10 and y -2..5, so it includes the origin. A string
// argument gives one (0, 0) entry per character.
TEST_F(DisplayObject, ExtraPointsAndTheirRectangle) {
    Run("line = game:CreateEmptyMovieClip('line') line:MakeLines({{5, 5}, {10, -2}})"
        "local x, y, w, h = line:GetBound() eq(x, 0) eq(y, -2) eq(w, 10) eq(h, 7)");
    TreeItemShape* line = Item<TreeItemShape>("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->working.extra.size(), 16u);
    EXPECT_EQ(line->working.element->extraBytes, 16u);
    Run("line:MakeLineRect(2, {{0, 0}, {10, 0}, {10, 10}})");
    EXPECT_EQ(line->working.extra.size(), 6u * 8u);
    Run("line:MakeLineRect(2, {}) local x, y, w, h = line:GetBound() eq(x + y + w + h, 0) line:MakeLines('abc')");
    EXPECT_EQ(line->working.extra.size(), 3u * 8u) << "a string's length, each entry (0, 0)";

    // A polyline's point count follows its points, so no renderer reads past them.
    auto* poly = Item<TreeItemShape>("game.poly");
    ASSERT_NE(poly, nullptr);
    // The polyline element's point count must follow each rewrite of its points; this lambda reads
    // it back after every call.
    const auto count = [&]() { return static_cast<const kelo::ElementPolyline*>(poly->working.element)->pointCount; };
    EXPECT_EQ(count(), 3u);
    Run("game.poly:MakeLines({{1, 1}})");
    EXPECT_EQ(count(), 1u);
    Run("game.poly:MakeLineRect(2, {{0, 0}, {4, 0}})");
    // In both MakeLineRect calls here, the stored points are twice those given: three points give
    // six, and two give four (32 bytes).
    EXPECT_EQ(count(), 4u);
    EXPECT_EQ(poly->working.extra.size(), 32u);
}

// SetAlign(2) adds the viewport offset of 100 to the original x: SetPosOrg(200, 0) then
// SetAlign(2) gives x 300. After SetX(350), SetAlignOrg rebases the original to 350 - 100 = 250.
// Aligning again therefore gives 350, not 450.
TEST_F(DisplayObject, AlignOrgRebasesTheOriginal) {
    context.viewportOffset = kelo::Point{100.0f, 0.0f};
    Run("c = game:CreateEmptyMovieClip('c') c:SetAlignOrg() c:SetPosOrg(200, 0) c:SetAlign(2)"
        "eq(c:GetX(), 300) c:SetX(350) c:SetAlignOrg() eq(c:GetOrgX(), 250) eq(c:GetX(), 350) c:SetAlign(2)"
        "eq(c:GetX(), 350)");
}

// Drawing calls append polyline items whose point counts follow the stored bytes. MoveTo(5, 5)
// then a two-point LineTo gives 6 points and 48 bytes, starting at the pen's x of 5. The circle
// counts fit 2 × segments + 2: 17 segments give 36, at least one segment gives 4, and the
// 4096-segment cap gives 8194.
TEST_F(DisplayObject, DrawingItemsHaveThePointCountsOfTheirPaths) {
    Run("c = game:CreateEmptyMovieClip('c') c:MoveTo(5, 5) c:LineTo({{10, 0}, {10, 10}})");
    TreeItemMovieClip* c = Item("c");
    ASSERT_NE(c, nullptr);
    auto last = [&]() { return static_cast<const kelo::ElementPolyline*>(c->drawingItems.back()->working.element); };
    ASSERT_EQ(c->drawingItems.size(), 1u);
    EXPECT_EQ(last()->pointCount, 6u);
    EXPECT_EQ(last()->x, 5.0f);
    EXPECT_EQ(c->drawingItems.back()->working.extra.size(), 48u);
    EXPECT_EQ(c->penPosition.x, 5.0f);
    struct Case {
        const char* call;
        uint32_t points;
    } cases[] = {
        {"c:LineTo({})", 2},     {"c:LineTo('x')", 4},           {"c:Circle(8, 0)", 36},
        {"c:Circle(8, 2)", 70},  {"c:Circle(-1e9, 1)", 4},        // fewer than one segment: one
        {"c:Circle(0/0, 1)", 4}, {"c:Circle(1e30, 1e30)", 8194},  // bounded to 4096 segments
    };
    for (const Case& k : cases) {
        Run(k.call);
        EXPECT_EQ(last()->pointCount, k.points) << k.call;
        EXPECT_EQ(c->drawingItems.back()->working.extra.size(), k.points * 8u) << k.call;
    }
    // Line thickness is the width rounded half up: 1.0 gives 1, 2.4 gives 2 and 2.5 gives 3.
    for (auto [width, thickness] : {std::pair{1.0, 1}, {2.4, 2}, {2.5, 3}}) {
        Run("c:SetLineStyle(" + std::to_string(width) + ", -1) c:Rectangle(4, 4)");
        EXPECT_EQ(static_cast<const kelo::ElementRectangle*>(c->drawingItems.back()->working.element)->thickness,
                  thickness);
    }
    // Drawing items have no script objects, so the shape list stays empty. ClearCanvas must then
    // drop every drawing item.
    Run("c:Triangle(1, 2, 3, 4) eq(#c:GetShapeList(), 0, 'drawing items have no objects') c:ClearCanvas()");
    EXPECT_TRUE(c->drawingItems.empty());
}

// Every display-object method with good arguments, wrong ones and none, on a live item and on removed ones:
// nothing crashes, removed items answer nothing, and only strict arguments raise.
TEST_F(DisplayObject, EveryMethodTakesWrongArgumentsAndRemovedItems) {
    // Every display-object method (63, counted from an object item's metatable) is called with
    // each argument set, on a live image and on a removed one. A call may raise only the errors
    // listed as strict for its method. A removed item must return nothing, which `results.n > 1`
    // detects.
    Run(R"lua(
      local methods = {}
      -- An object item's class has exactly these two tables.
      for name, fn in pairs(getmetatable(game:CreateObject({}, 'probe'))) do
        if type(fn) == 'function' and not name:find('^__') then methods[#methods + 1] = name end
      end
      table.sort(methods)
      eq(#methods, 63, 'the display-object table and GetMovie')
      -- The errors a method may raise: strict arguments, and the conversions' other object read by indexing.
      local strict = {SetName = {'bad argument'}, Duplicate = {'bad argument'},
                      GetRelativePos = {'bad argument', 'attempt to index'},
                      GetInvRelativePos = {'bad argument', 'attempt to index'}}
      local argSets = {{}, {1}, {1, 2}, {1.5, -2, 3, 4}, {'7'}, {'x', 'y'}, {{}}, {{1, 2, 3, 4}}, {true, false},
                       {nil, 3}, {{{1, 2}, {3, 4}}}, {2, {{1, 2}, 'bad', {nil, 5}}}, {game, 1, 2}, {0/0, 1/0},
                       {2^63, -2^63}, {'name'}}
      local failures = {}
      local function try(label, self, name, args)
        local results = table.pack(pcall(self[name] or getmetatable(self)[name], self, table.unpack(args, 1, 4)))
        if not results[1] then
          local message = tostring(results[2])
          local allowed = false
          for _, text in ipairs(strict[name] or {}) do allowed = allowed or message:find(text, 1, true) ~= nil end
          if not allowed then failures[#failures + 1] = label .. ' ' .. name .. ': ' .. message end
        end
        return results
      end
      for _, name in ipairs(methods) do
        for i, args in ipairs(argSets) do
          local live = game:AddShapeImage('live')
          try('live', live, name, args)
          local gone = game:AddShapeImage('gone') gone:Remove()
          local results = try('removed', gone, name, args)
          if results[1] and results.n > 1 then failures[#failures + 1] = 'removed ' .. name .. ' returned' end
          if live.this then live:Remove() end
        end
      end
      eq(table.concat(failures, '\n'), '')
    )lua");
    // Two frames then run over whatever the calls left behind, so damage that only shows on an
    // advance is caught here.
    Tick(2);
}

// The movie-clip methods that build and change the scene, called the same way on a live clip and on removed ones.
TEST_F(DisplayObject, SceneBuildingClipMethodsTakeWrongArgumentsAndRemovedClips) {
    // The 25 scene-building clip methods are called with up to eight arguments on a live child
    // clip and on a removed one. Only the methods marked strict may raise, and only 'bad
    // argument'. A removed clip must return nothing, and the holder is removed after each set so
    // every set starts fresh.
    Run(R"lua(
      local names = {'AddSymbol', 'AddSymbolWithKey', 'AddMovie', 'AddLabel', 'ChangeSymbolAll', 'ChangeSymbol',
                     'CreateEmptyMovieClip', 'AddShapeImage', 'CreateObject', 'ClearCanvas', 'Clear', 'SetLineStyle',
                     'SetLineStyleRGBA', 'MoveTo', 'LineTo', 'Circle', 'Triangle', 'Rectangle', 'SetSpriteMode',
                     'IsSpriteMode', 'Remove', 'GetShapeData', 'GetShapeList', 'SetZOrder', 'AddChild'}
      local strict = {AddSymbol = true, AddSymbolWithKey = true, AddMovie = true, AddLabel = true,
                      ChangeSymbolAll = true, ChangeSymbol = true, CreateEmptyMovieClip = true, AddShapeImage = true,
                      CreateObject = true, GetShapeData = true}
      local argSets = {{}, {1}, {'Box', 'b'}, {1, 'k', {}}, {'x', 'y', 'z'}, {{}}, {true, false}, {nil, 3},
                       {{{1, 2}, 'bad', {nil, 5}}}, {game}, {0/0, 1/0, -1/0}, {2^63, -2^63, 1e300, 5}}
      local failures = {}
      local function try(label, self, name, args)
        local results = table.pack(pcall(getmetatable(game)[name], self, table.unpack(args, 1, 8)))
        if not results[1] then
          local message = tostring(results[2])
          if not (strict[name] and message:find('bad argument', 1, true)) then
            failures[#failures + 1] = label .. ' ' .. name .. ': ' .. message
          end
        end
        return results
      end
      for _, name in ipairs(names) do
        eq(type(getmetatable(game)[name]), 'function', name)
        for _, args in ipairs(argSets) do
          local holder = game:CreateEmptyMovieClip('holder')
          local live = holder:CreateEmptyMovieClip('live')
          try('live', live, name, args)
          local gone = holder:CreateEmptyMovieClip('gone') gone:Remove()
          local results = try('removed', gone, name, args)
          if results[1] and results.n > 1 then failures[#failures + 1] = 'removed ' .. name .. ' returned' end
          if holder.this then holder:Remove() end
        end
      end
      eq(table.concat(failures, '\n'), '')
    )lua");
    // Advancing frames afterwards runs every clip the calls made, moved or marked, under whatever
    // owner it ended up in.
    Tick(2);
}

}  // namespace
