// An allocation of Lua memory is a call out: it can run a finaliser, and a finaliser can do anything a script can.
// Each case makes a child (or moves or copies one, or gives a clip new content by changing its symbol) while a
// self-re-arming finaliser, with the collector tuned so that every allocation runs a whole cycle, clears, removes or
// moves the clip the maker works on, or changes a symbol again, at the maker's first, second, ... allocation. Whatever it does, no item is listed after it was taken for deletion, the owner keeps no key
// of an object that is gone, and no mouse lock outlives its clip. Run under the sanitizer build (every engine
// allocation from the system heap) these are the use-after-free regressions.
#include <gtest/gtest.h>

#include <string>

#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "tests/script/scene_player.h"

namespace {

const char* kMakersMovie = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Spinner", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "elements": [{"type": "line", "name": "blade", "end_x": 4, "end_y": 4}]}]}]}},
    {"type": "movieclip", "id": 2, "name": "Kid", "timeline": {"layers": [{"keyframes": [
      {"duration": 1, "elements": [{"type": "line", "name": "dot", "end_x": 1, "end_y": 1},
                                   {"type": "symbol", "symbol": "Spinner", "name": "inner"},
                                   {"type": "line", "name": "tail", "end_x": 2, "end_y": 2}]}]}]}},
    {"type": "image", "id": 3, "name": "Pic", "file": "pic.png"},
    {"type": "sound", "id": 4, "name": "Beep", "file": "beep.wav"}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 10, "elements": [
      {"type": "symbol", "symbol": "Spinner", "name": "spin"}]}]}]}]
})";

// The finaliser and the run of one call: `act` runs at the call's n-th finaliser run. The maker's arguments are
// made beforehand, so that the call's own allocations are the ones counted.
const char* kTrap = R"lua(
local armed, calling, countdown, act = false, false, 0, nil
local trap = {}
trap.__gc = function()
  if not armed then return end
  setmetatable({}, trap)
  if not calling then return end
  countdown = countdown - 1
  if countdown == 0 then fired = true act() end
end
function runWithFinaliser(n, action, call)
  countdown, act, fired, armed = n, action, false, true
  setmetatable({}, trap)
  collectgarbage('incremental', 1, 100, 63)
  collectgarbage()
  calling = true
  local ok, result = pcall(call)
  calling, armed = false, false
  collectgarbage('incremental', 200, 100, 13)
  collectgarbage()
  assert(ok, result)
  made = result
end
-- Every object a clip's table keys by name or by item is alive: a key of an object that is gone is stale.
function expectNoStaleKeys(clip, what)
  if type(clip) ~= 'table' or clip.this == nil then return end
  for k, v in pairs(clip) do
    if k ~= 'parent' and type(v) == 'table' and (type(k) == 'string' or type(k) == 'userdata') then
      if rawget(v, 'this') == nil then error(what .. ': stale key ' .. tostring(k), 2) end
    end
  end
end
)lua";

struct MakerCase {
    const char* name;
    const char* call;   // the maker's call on `holder` (made beforehand with the values it names)
    const char* probe;  // run on `made` when the call returned a live object (a table without `this`: a result)
};

const MakerCase kMakers[] = {
    {"CreateEmptyMovieClip", "return holder:CreateEmptyMovieClip(name)", "made:GetName() made:SetMouseLock(3)"},
    {"CreateEmptyMovieClipNumberName", "return holder:CreateEmptyMovieClip(12345)",
     "made:GetName() made:SetMouseLock(3)"},
    {"AddSymbolClip", "return holder:AddSymbol('Kid', name)", "made:GetName() made:SetMouseLock(3)"},
    {"AddSymbolClipWithArg", "return holder:AddSymbol('Kid', name, arg)", "made:GetName()"},
    {"AddSymbolImage", "return holder:AddSymbol('Pic', name)", "made:GetName() made:SetPos(1, 2)"},
    {"AddSymbolImageWithArg", "return holder:AddSymbol('Pic', name, arg)", "made:GetName()"},
    {"AddSymbolSound", "return holder:AddSymbol('Beep', name)", "made:SetVolume(0.5)"},
    {"AddSymbolWithKey", "return holder:AddSymbolWithKey(2, name)", "made:GetName()"},
    {"AddShapeImage", "return holder:AddShapeImage(name)", "made:GetName()"},
    {"AddLabel", "return holder:AddLabel(100, 20, '', 'text', 12, 0, name)", "made:GetName()"},
    {"CreateObject", "return holder:CreateObject(arg, name)", "made:GetName()"},
    {"AddChild", "return holder:AddChild(loose)", "made:GetName()"},
    {"Duplicate", "return item:Duplicate(name)", "made:GetName()"},
    {"AddChildOfAnItemThatIsCleared", "return other:AddChild(item)", "made:GetName()"},
    // Queries that make their result while they read the clip.
    {"GetShapeData", "return item:GetShapeData('', 0)", "eq(#made <= 1, true)"},
    {"GetShapeList", "return item:GetShapeList()", "eq(#made <= 3, true)"},
    {"SetNameWithNumber", "item:SetName(12345) return item", "made:GetName()"},
    // Operations that build a clip's content anew and enter it item by item.
    {"ChangeSymbol", "item:ChangeSymbol('Kid') return item", "made:GetName()"},
    {"ChangeSymbolAll", "game:ChangeSymbolAll('Spinner', 'Kid') game:ChangeSymbolAll('Kid', 'Spinner') return item",
     "made:GetName()"},
};

// What the finaliser does to the clip the maker works on.
const char* const kActions[] = {
    "holder:Clear()",
    "holder:Remove()",
    "game:Clear()",
    "other:AddChild(holder)",
    "holder:SetSpriteMode(true) holder:Clear()",
    "item:ChangeSymbol('Spinner')",
    "game:ChangeSymbolAll('Kid', 'Spinner')",
};

class AllocationFinaliser : public kelo_test::ScenePlayer, public ::testing::WithParamInterface<MakerCase> {
protected:
    void SetUp() override {
        Play(kMakersMovie);
        Run(kTrap);
    }

    // Every listed item of every clip under `clip` is an item of that clip in the tree: reading a freed one is the
    // sanitizer's use after free.
    void ExpectListsLive(kelo::TreeItemMovieClip* clip) {
        for (kelo::TreeItemShape* item : clip->displayList) {
            EXPECT_EQ(item->owner, clip);
            EXPECT_EQ(item->dying, 0);
        }
        for (kelo::TreeItemMovieClip* child : clip->childClips) {
            EXPECT_EQ(child->owner, clip);
            EXPECT_EQ(child->dying, 0);
            ExpectListsLive(child);
        }
        for (kelo::TreeItemMovieClip* child : clip->inputList) EXPECT_EQ(child->live, 1);
    }
};

TEST_P(AllocationFinaliser, MakerFinishesOnWhatIsLeft) {
    const MakerCase& c = GetParam();
    int runs = 0;
    for (const char* action : kActions) {
        for (int n = 1; n <= 64; ++n) {
            Run(R"lua(
              holder = game:CreateEmptyMovieClip('holder')
              other = game:CreateEmptyMovieClip('other')
              item = holder:AddSymbol('Kid', 'item')
              loose = other:CreateEmptyMovieClip('loose')
              name, arg = 'kid', {answer = 42}
              made = nil
            )lua");
            Run(std::string("runWithFinaliser(") + std::to_string(n) + ", function() " + action + " end, function() " +
                c.call + " end)");
            Run(std::string("if type(made) == 'table' and (made.this ~= nil or getmetatable(made) == nil) then ") +
                c.probe + " end");
            Tick(2);
            ExpectListsLive(root);
            if (kelo::TreeItemMovieClip* locked = root->MouseLockHolder()) {
                EXPECT_EQ(locked->live, 1) << c.name << ", " << action << ", allocation " << n;
                EXPECT_EQ(locked->dying, 0);
            }
            Run("expectNoStaleKeys(game, 'game') expectNoStaleKeys(holder, 'holder') "
                "expectNoStaleKeys(other, 'other')");
            Run("eq(type(made) ~= 'table' or made.this == nil or (made.parent ~= nil and made.parent.this ~= nil), "
                "true, 'a live object made has a live parent')");
            Run("local fired = fired game:Clear() holder, other, item, loose, made, arg = nil "
                "collectgarbage() collectgarbage() lastFired = fired");
            Tick();
            ++runs;
            lua_getglobal(L, "lastFired");
            const bool fired = lua_toboolean(L, -1) != 0;
            lua_pop(L, 1);
            if (!fired) break;
            ASSERT_LT(n, 64) << c.name << ": still allocating after 64 finaliser runs";
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(runs, static_cast<int>(std::size(kActions)));
}

INSTANTIATE_TEST_SUITE_P(Makers, AllocationFinaliser, ::testing::ValuesIn(kMakers),
                         [](const ::testing::TestParamInfo<MakerCase>& info) { return std::string(info.param.name); });

}  // namespace
