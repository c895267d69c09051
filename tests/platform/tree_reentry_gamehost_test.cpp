// Handlers and argument metamethods that change the tree while an operation on it is under way, played in gamehost:
// onUnload handlers that clear, re-symbol or jump the clip whose operation sent them, and arguments whose reading
// removes or moves the item the method works on. Each script prints the order of its events and what is left in
// the tree; the run must print exactly that, with nothing on standard error (under the sanitizers, a use of a
// freed item ends the run with a report there).
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"

namespace {

// Walker shows its child clip "kid" for two frames, then a Spinner "late"; Holder shows a Kid "hkid". The main
// timeline places a Spinner "spin" and runs media/script/main.lua once.
const char kTreeReentryMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x203040", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "movieclip", "name": "Spinner", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "elements": [{"type": "rectangle", "width": 20, "height": 4, "fill_color": "0xFFFFC040"}]},
      {"duration": 2, "elements": [{"type": "rectangle", "width": 4, "height": 20, "fill_color": "0xFFFFC040"}]}]}]}},
    {"type": "movieclip", "name": "Kid", "timeline": {"layers": [{"keyframes": [
      {"elements": [{"type": "rectangle", "width": 8, "height": 8, "fill_color": "0xFF50E050"}]}]}]}},
    {"type": "movieclip", "name": "Walker", "timeline": {"layers": [{"keyframes": [
      {"duration": 2, "elements": [{"type": "symbol", "name": "kid", "symbol": "Kid"}]},
      {"duration": 4, "elements": [{"type": "symbol", "name": "late", "symbol": "Spinner", "x": 30}]}]}]}},
    {"type": "movieclip", "name": "Holder", "timeline": {"layers": [{"keyframes": [
      {"duration": 3, "elements": [{"type": "symbol", "name": "hkid", "symbol": "Kid", "x": 60}]}]}]}},
    {"type": "font", "name": "Sans", "file": "DejaVuSans.ttf"}
  ],
  "scenes": [{"layers": [
    {"name": "script", "keyframes": [{"duration": 60,
      "script": "if not started then started = true local main = loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring) if type(main) == 'function' then main() else trace(tostring(main)) end end"}]},
    {"name": "stage", "keyframes": [{"duration": 60,
      "elements": [{"type": "symbol", "name": "spin", "symbol": "Spinner", "x": 100, "y": 100}]}]}]}]
})";

// Helpers every script gets: names(clip) lists the names of a clip's children in drawing order, and
// later(n, f) runs f in the root's n-th onEnterFrame from now (1: the step the script runs in).
const char kTreeReentryPrelude[] = R"(
local function names(clip)
  local list = {}
  for _, child in ipairs(clip:GetShapeList()) do list[#list + 1] = child:GetName() or "?" end
  return table.concat(list, ",")
end
local function later(n, f)
  function game:onEnterFrame()
    n = n - 1
    if n == 0 then f() end
  end
end
)";

struct TreeReentryCase {
    const char* name;
    const char* script;  // main.lua after the prelude
    const char* input;   // gamehost --input lines, or ""
    std::vector<std::string> lines;
};

void PrintTo(const TreeReentryCase& c, std::ostream* out) { *out << c.name; }

class TreeReentry : public ::testing::TestWithParam<TreeReentryCase> {};

TEST_P(TreeReentry, ScriptsSeeTheirEventsInOrderAndTheTreeStaysWhole) {
    const TreeReentryCase& c = GetParam();
    kelo_test::TempDir dir;
    const std::string cases = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/platform/lua/hostile_arguments.lua"));
    ASSERT_FALSE(cases.empty());
    const std::map<std::string, std::string> files = {
        {"media/script/main.lua", std::string(kTreeReentryPrelude) + c.script},
        {"media/script/hostile_arguments.lua", cases},
        {"media/font/DejaVuSans.ttf", kelo_test::ReadWholeFile(kelo::kTestFontPath)},
    };
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kTreeReentryMovie, files, &error)) << error;
    std::string args = "--headless --frames 8 --dt 0.0334 --size 320x240 ";
    if (*c.input) args += "--input '" + dir.Write("input.txt", c.input) + "' ";
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, args + "'" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(run.err, "");
}

// The methods of hostile_arguments.lua, each removing its receiver from inside a handler run outside the tree.
std::vector<std::string> Removed(const std::string& context) {
    std::vector<std::string> lines;
    for (const char* method : {"SetBound", "SetBound of an owned label", "SetOrigin", "SetOrigin of an owned label",
                               "MakeLines", "MakeLineRect", "LineTo", "SetCameraTranslation", "SetCameraScale",
                               "SetViewportTranslation", "SetViewportScale", "SetTileOffset", "SetMapDraw",
                               "SetVisibleTile", "SetMapClip", "SetMapOffset", "SetClipRect", "AddChild"})
        lines.push_back(context + " " + method + ": removed");
    lines.push_back(context + " done, true");
    return lines;
}

const char kHostileHandlers[] = R"(
local run = loadfile(sys.getResourcePath() .. "/media/script/hostile_arguments.lua", tostring)()
function startRequest() sendCommand("HTTPS", "r1", "not a url", "GET", "", "") end
function onHPPTS(G, id, body, why) trace("reply " .. id .. " " .. why) run("reply") end
function onInputText(G, id, text) run("text") end
function onEnterBackground(G) run("background") end
)";

INSTANTIATE_TEST_SUITE_P(
    Scripts, TreeReentry,
    ::testing::Values(
        // AddChild sends the item Leave first; its onUnload clears the old owner, which removes the item. A removed
        // item is not attached again: AddChild gives nil, and the item's old object stays dead.
        TreeReentryCase{"AddChildWhoseUnloadClearsTheOldOwner",
                        R"(
local holder = game:CreateEmptyMovieClip("holder")
local item = holder:CreateEmptyMovieClip("item")
function item:onUnload() trace("unload item") holder:Clear() end
local moved = game:AddChild(item)
trace("AddChild gave " .. type(moved))
trace("holder keeps " .. #holder:GetShapeList())
later(2, function()
  trace("item answers " .. select("#", item:GetName()))
  trace("holder answers " .. select("#", holder:GetName()))
end)
)",
                        "",
                        {"unload item", "AddChild gave nil", "holder keeps 0", "item answers 0", "holder answers 1"}},
        // In sprite mode Clear leaves and deletes every child at once, in order; the first one's onUnload clears
        // the same clip again. Each child leaves once, in order, and the clip stays, empty.
        TreeReentryCase{"ClearInSpriteModeWhoseChildClearsAgain",
                        R"(
local box = game:CreateEmptyMovieClip("box")
box:SetSpriteMode(true)
local first = box:CreateEmptyMovieClip("first")
local second = box:CreateEmptyMovieClip("second")
function first:onUnload() trace("unload first") box:Clear() end
function second:onUnload() trace("unload second") end
box:Clear()
trace("box keeps " .. #box:GetShapeList())
later(2, function() trace("box answers " .. select("#", box:GetName()) .. " [" .. names(box) .. "]") end)
)",
                        "",
                        {"unload first", "unload second", "box keeps 0", "box answers 1 []"}},
        // ChangeSymbolAll leaves the frame that shows "spin" before replacing it; its onUnload runs the same
        // replacement again. The old object is released once, and one new Spinner named "spin" stands there.
        TreeReentryCase{
            "ChangeSymbolAllFromUnload",
            R"(
local old = game.spin
function old:onUnload() trace("unload spin") game:ChangeSymbolAll("Spinner", "Spinner") end
game:ChangeSymbolAll("Spinner", "Spinner")
trace("old object answers " .. select("#", old:GetName()))
trace("children " .. names(game))
trace("spin shows " .. tostring(game.spin and game.spin:GetSymbolName()))
later(3, function() trace("children later " .. names(game)) end)
)",
            "",
            {"unload spin", "old object answers 0", "children spin", "spin shows Spinner", "children later spin"}},
        // A clip re-symbols itself from onEnterFrame; while its old scenes leave, a child's onUnload jumps the clip
        // to a frame of the old timeline and runs it. Only the new timeline's items stay.
        TreeReentryCase{"ChangeSymbolWhileAChildJumpsTheClip",
                        R"(
local walker = game:AddSymbol("Walker", "walker")
local changed = false
function walker:onEnterFrame()
  if changed then return end
  changed = true
  self:ChangeSymbol("Holder")
  trace("walker shows " .. self:GetSymbolName() .. ": " .. names(self))
  trace("late object left: " .. tostring(rawget(self, "late") == nil))
end
function walker.kid:onUnload() trace("unload kid") walker:GotoAndPlay(4, true) end
later(5, function() trace("walker later: " .. names(walker)) end)
)",
                        "",
                        {"unload kid", "walker shows Holder: hkid", "late object left: true", "walker later: hkid"}},
        // Reading the argument of SetOrigin moves the item into another clip, which replaces its working element and
        // leaves the object SetOrigin was called on dead: the call does nothing, as on any dead object, and the moved
        // item keeps its origin.
        TreeReentryCase{"ArgumentMovesTheItemDuringTheFrameScript",
                        R"(
local box = game:CreateEmptyMovieClip("box")
local function moveInto(item) return setmetatable({}, {__index = function() box:AddChild(item) return 1 end}) end
local label = game:AddLabel(100, 20, "", "x", 12, 0, "label")
label:SetOrigin(moveInto(label))
trace("old label answers " .. select("#", label:GetName()))
local clip = game:CreateEmptyMovieClip("clip")
clip:SetOrigin(moveInto(clip))
trace("old clip answers " .. select("#", clip:GetName()))
local function movedClip()
  for _, child in ipairs(box:GetShapeList()) do if child.CreateEmptyMovieClip then return child end end
end
trace(string.format("clip origin %g,%g", movedClip():GetOrigin()))
later(2, function() trace(string.format("clip origin later %g,%g", movedClip():GetOrigin())) end)
)",
                        "",
                        {"old label answers 0", "old clip answers 0", "clip origin 0,0", "clip origin later 0,0"}},
        TreeReentryCase{"ArgumentRemovesTheReceiverInACommandReply", kHostileHandlers, "1 command startRequest\n",
                        [] {
                            std::vector<std::string> lines{"reply r1 Invalid URL"};
                            for (const std::string& line : Removed("reply")) lines.push_back(line);
                            return lines;
                        }()},
        TreeReentryCase{"ArgumentRemovesTheReceiverInOnInputText", kHostileHandlers, "2 text 9 typed\n",
                        Removed("text")},
        TreeReentryCase{"ArgumentRemovesTheReceiverInOnEnterBackground", kHostileHandlers, "2 background\n",
                        Removed("background")}),
    [](const ::testing::TestParamInfo<TreeReentryCase>& info) { return std::string(info.param.name); });

}  // namespace
