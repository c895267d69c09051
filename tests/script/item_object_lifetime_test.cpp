// The Lua objects of scene items live exactly as long as their items: whichever way an item leaves or is deleted,
// its object and every box a script kept of it go dead, removed clips hear onUnload, a clip's tile map goes with its
// Leave, and an item moved between movies keeps the movie data it shows. Run under the sanitizer build (every engine
// allocation from the system heap) these are the use-after-free regressions.
#include <gtest/gtest.h>

#include "engine/movie_clip.h"
#include "engine/movie_manager.h"
#include "tests/script/scene_player.h"

namespace {

using kelo::TreeItemMovie;

// Holder: a named line and a named clip (Inner, with a named dot). Tweener: a named rectangle on a tweened first
// keyframe joined by an unnamed one (the tween writes the unnamed header, name included, over the item's working
// element), then an empty keyframe, so the span leaves on frame 5. Arm: a tween over two keyframes, then a keyframe
// labelled "swing" (frame 7).
const char* kLifetimeMovie = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Inner", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "elements": [{"type": "line", "name": "dot", "end_x": 2, "end_y": 2}]}]}]}},
    {"type": "movieclip", "id": 2, "name": "Holder", "timeline": {"layers": [{"keyframes": [
      {"duration": 3, "elements": [{"type": "line", "name": "hline", "end_x": 10, "end_y": 10},
                                   {"type": "symbol", "symbol": "Inner", "name": "inner"}]}]}]}},
    {"type": "movieclip", "id": 3, "name": "Tweener", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "tween": 1, "elements": [{"type": "line", "name": "ball", "end_x": 4}]},
      {"duration": 2, "elements": [{"type": "line", "x": 10, "end_x": 4}]},
      {"duration": 4}]}]}},
    {"type": "sound", "id": 5, "name": "Beep", "file": "beep.wav"}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 10}]}]}]
})";

const char* kOrbit = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 80, 80]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Arm", "timeline": {"layers": [{"name": "arm", "keyframes": [
      {"duration": 3, "tween": 1, "elements": [{"type": "line", "name": "bar", "end_y": 30}]},
      {"duration": 3, "elements": [{"type": "line", "rotation": 180, "end_y": 30}]},
      {"duration": 2, "label": "swing", "elements": [{"type": "line", "end_x": 30}]}]}]}},
    {"type": "sound", "id": 2, "name": "Beep", "file": "beep.wav"}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 6, "elements": [
      {"type": "symbol", "symbol": "Arm", "name": "arm"}]}]}]}]
})";

class ItemObjectLifetime : public kelo_test::ScenePlayer {
protected:
    void SetUp() override {
        std::vector<uint8_t> orbit;
        std::string error;
        ASSERT_TRUE(kelo::movie_tool::BuildMovie(kOrbit, &orbit, &error)) << error;
        dir.Write("orbit.kelo", std::string(orbit.begin(), orbit.end()));
        Play(kLifetimeMovie);
        Run(R"lua(
          -- An object is dead when it has no `this` and a method on it, or on a box kept of it, does nothing.
          function dead(o, box, what)
            eq(rawget(o, 'this'), nil, what .. ': this')
            eq(count(o.SetName(o, 'x')), 0, what .. ': method')
            eq(count(o.GetName(o)), 0, what .. ': getter')
            if box then eq(count(o.GetName(box)), 0, what .. ': kept box') o.SetName(box, 'x') end
          end
        )lua");
    }
};

// Every route by which an item leaves and is deleted, each with an object and a box kept of it.
TEST_F(ItemObjectLifetime, ObjectsAndKeptBoxesDieWithTheirItems) {
    struct Route {
        const char* name;
        const char* make;    // leaves `obj` (the object checked) and anything the route needs
        const char* remove;  // the removal, two frames before the check
    };
    const Route routes[] = {
        {"child of a removed clip", "h = game:AddSymbol('Holder', 'h') obj = h.hline", "h:Remove()"},
        {"grandchild of a removed clip", "h = game:AddSymbol('Holder', 'h') obj = h.inner.dot", "h:Remove()"},
        {"shape renamed to nothing, removed with its clip",
         "h = game:AddSymbol('Holder', 'h') obj = h.hline obj:SetName('')", "h:Remove()"},
        {"clip renamed to nothing, removed with its owner",
         "h = game:AddSymbol('Holder', 'h') obj = h.inner obj:SetName('')", "h:Remove()"},
        {"child of a cleared owner", "h = game:AddSymbol('Holder', 'h') obj = h.hline", "game:Clear()"},
        {"box taken out of its object before a Clear",
         "obj = game:CreateEmptyMovieClip('c') keep = obj.this obj.this = nil", "game:Clear()"},
        {"sound item of a removed movie",
         "m = game:AddMovie('orbit.kelo', 'm', true) obj = m:AddSymbol('Beep', 's')", "m:Remove()"},
        {"frame item of a removed movie", "m = game:AddMovie('orbit.kelo', 'm', true) obj = m.arm.bar",
         "m:Remove()"},
        {"movie removed", "obj = game:AddMovie('orbit.kelo', 'm', true)", "obj:Remove()"},
        {"clip removed from a sprite-mode owner",
         "o = game:CreateEmptyMovieClip('o') o:SetSpriteMode(true) obj = o:AddSymbol('Holder', 'h')", "obj:Remove()"},
        {"shape removed", "h = game:AddSymbol('Holder', 'h') obj = h.hline:Duplicate('copy')", "obj:Remove()"},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Run(std::string(route.make) + " if not keep then keep = obj.this end");
        // A box held by a suspended coroutine and one in the registry's reach (a global table) as well.
        Run("co = coroutine.wrap(function(b) coroutine.yield() return count(obj.GetName(b)) end) co(keep) held = {keep}");
        Run(route.remove);
        Tick(2);
        Run(std::string("dead(obj, keep, '") + route.name + "') eq(co(), 0, 'coroutine') eq(count(obj.GetName(held[1])), 0)");
        Run("game:Clear() keep = nil obj = nil h = nil m = nil o = nil");
        Tick(2);
    }
}

// The first game's pattern: a name on the first keyframe only. The object leaves with the span although the tween
// emptied the working name, and a call on the stale object after its owner went reaches nothing.
TEST_F(ItemObjectLifetime, TweenedAwayNameStillEndsTheObjectAtLeave) {
    Run("t = game:AddSymbol('Tweener', 't') ball = t.ball eq(ball:GetName(), 'ball')");
    Tick(3);  // the tween holds on the unnamed keyframe
    Run("eq(ball:GetName(), '', 'the tween copied the unnamed header') eq(rawget(ball, 'this') ~= nil, true)");
    Tick(3);  // frame 5: the span leaves
    Run("dead(ball, nil, 'after the span left') eq(rawget(t, 'ball'), nil, 'name key')");
    Tick(4);  // the clip loops: the span enters again with a fresh object under the name
    Run("eq(t.ball ~= nil and t.ball ~= ball, true, 'fresh object') eq(t.ball:GetName(), 'ball') again = t.ball");
    Run("t:Remove()");
    Tick(2);
    Run("dead(ball, nil, 'stale') dead(again, nil, 'removed with its clip') eq(count(ball:GetX()), 0)");
}

// Removed clips hear onUnload at their Leave, whether removed themselves or by their owner's Clear, with `this` set
// to their object, which is already unbound then.
TEST_F(ItemObjectLifetime, RemovedClipsGetOnUnloadAtLeave) {
    Run(R"lua(
      unloads = {}
      function watch(c, label)
        function c:onUnload() unloads[#unloads + 1] = {label, rawget(self, 'this'), this == self} end
        return c
      end
      a = watch(game:AddSymbol('Holder', 'a'), 'a')
      b = watch(game:CreateEmptyMovieClip('b'), 'b')
      holder = game:CreateEmptyMovieClip('holder') c = watch(holder:CreateEmptyMovieClip('c'), 'c')
      a:Remove() holder:Clear()
      eq(#unloads, 0, 'nothing before the clips leave') eq(rawget(a, 'this'), nil, 'unbound at once')
      eq(rawget(game, 'a'), nil, 'name key dropped at once')
    )lua");
    Tick(1);
    Run(R"lua(
      local heard = {} for _, u in ipairs(unloads) do heard[#heard + 1] = u[1] end table.sort(heard)
      eq(table.concat(heard, ' '), 'a c', 'who left')
      for _, u in ipairs(unloads) do
        eq(u[2], nil, u[1] .. ': unbound') eq(u[3], true, u[1] .. ': this is the object')
      end
      b:Remove()
    )lua");
    Tick(1);
    Run("eq(#unloads, 3, 'b left') eq(unloads[3][1], 'b')");
    Tick(3);
    Run("eq(#unloads, 3, 'once each')");
}

// A clip's tile map goes with its Leave: entered again (moved), it answers no old cell.
TEST_F(ItemObjectLifetime, TileMapEndsAtLeave) {
    Run(R"lua(
      c = game:CreateEmptyMovieClip('c') other = game:CreateEmptyMovieClip('other')
      c:SetMapSize(3, 2, 8, 8, 8, 0) c:SetMapColor(1, 1, 0xFF112233)
      eq(c:GetMapColor(1, 1), 0xFF112233)
      fresh = game:CreateEmptyMovieClip('fresh') fresh:SetMapSize(3, 2, 8, 8, 8, 0)
      c = other:AddChild(c) eq(c:GetMapColor(1, 1), 0, 'moved: left and entered again, no map')
      c:SetMapSize(3, 2, 8, 8, 8, 0) eq(c:GetMapColor(1, 1), fresh:GetMapColor(1, 1), 'a new map')
      c:SetMapColor(2, 0, 7) c = game:AddChild(c) eq(c:GetMapColor(2, 0), 0)
    )lua");
}

// An item moved through two added movies into the game keeps the data of the movie it was built in after both
// movies are gone: advancing its tween, jumping to a label and duplicating it read that data.
TEST_F(ItemObjectLifetime, ItemMovedOnKeepsItsMovieData) {
    Run(R"lua(
      A = game:AddMovie('orbit.kelo', 'A', true) B = game:AddMovie('orbit.kelo', 'B', true)
      arm = game:AddChild(B:AddChild(A:AddSymbol('Arm', 'arm')))
      eq(arm ~= nil, true, 'moved')
    )lua");
    const uint32_t handleA = Item<TreeItemMovie>("A")->movieHandle;
    kelo::CKeloRsrcMgr* movies = kelo::CKeloRsrcMgr::GetInstance();
    ASSERT_NE(movies->Get(handleA), nullptr);
    Run("A:Remove() B:Remove()");
    Tick(2);
    EXPECT_NE(movies->Get(handleA), nullptr) << "the data the moved arm shows was released";
    Tick(4);
    Run(R"lua(
      arm:GotoAndPlay('swing') eq(arm:GetCurrentFrame(), 7, 'label')
      copy = arm:Duplicate('copy') eq(copy:GetTotalFrame(), 8) copy:GotoAndStop('swing')
    )lua");
    Tick(6);
    Run("arm:Remove() copy:Remove()");
    Tick(2);
    Run("game:Clear()");
}

// A copy of a movie instance is a plain clip playing the instance's timelines: it keeps the instance's data after
// the instance (and any movie the copy passed through) is gone, by every route that makes or moves such a copy.
TEST_F(ItemObjectLifetime, CopyOfAMovieKeepsItsData) {
    struct Route {
        const char* name;
        const char* make;    // leaves `copy`, a clip showing the timelines of the movie `A`
        const char* remove;  // removes the movies, two frames before the copy plays on
    };
    const Route routes[] = {
        {"copy of a movie", "A = game:AddMovie('orbit.kelo', 'A', true) copy = A:Duplicate('copy')", "A:Remove()"},
        {"copy of a copy", "A = game:AddMovie('orbit.kelo', 'A', true) first = A:Duplicate('first') "
                           "copy = first:Duplicate('copy')", "first:Remove() A:Remove()"},
        {"copy made in a movie, moved out",
         "B = game:AddMovie('orbit.kelo', 'B', true) A = B:AddMovie('orbit.kelo', 'A', true) "
         "copy = game:AddChild(A:Duplicate('copy'))", "A:Remove() B:Remove()"},
        {"copy moved into a movie, then into a clip",
         "A = game:AddMovie('orbit.kelo', 'A', true) B = game:AddMovie('orbit.kelo', 'B', true) "
         "c = game:CreateEmptyMovieClip('c') copy = c:AddChild(B:AddChild(A:Duplicate('copy')))",
         "A:Remove() B:Remove()"},
    };
    kelo::CKeloRsrcMgr* movies = kelo::CKeloRsrcMgr::GetInstance();
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Run(route.make);
        ASSERT_NE(Item("copy"), nullptr);
        const uint32_t handleA = Item<TreeItemMovie>("A")->movieHandle;
        Run(route.remove);
        Tick(2);
        EXPECT_NE(movies->Get(handleA), nullptr) << "the data the copy shows was released";
        Run(R"lua(
          eq(copy:GetTotalFrame(), 6, 'the copy plays the movie') eq(copy.arm ~= nil, true, 'its arm')
          copy:GotoAndPlay(2) copy.arm:GotoAndPlay('swing') eq(copy.arm:GetCurrentFrame(), 7, 'label')
          again = copy:Duplicate('again') eq(again:GetTotalFrame(), 6, 'copied again')
        )lua");
        Tick(9);  // the arms tween and loop, the clips loop
        Run("copy:Remove() again:Remove()");
        Tick(2);
        Run("game:Clear() A = nil B = nil c = nil first = nil copy = nil again = nil");
        Tick(2);
    }
}

}  // namespace
