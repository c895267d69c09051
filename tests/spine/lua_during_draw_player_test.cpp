// Scripts that run in the middle of the draw, played in gamehost: a label whose text starts with "$" asks the global
// onFindLanguage at its first draw, after the items drawn before it have queued their textures (and a skeleton its
// index storage) for the frame's flush. Each handler releases or removes what the frame has queued or is walking, or
// adds more such labels; the run must print exactly its lines, the lookup's result must become the label's text, and
// nothing may reach standard error (under the sanitizers, a use of freed memory ends the run with a report there).
// It lives with the skeleton tests for the hero files one case draws.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tests/support/test_png.h"

namespace {

// Held shows the label "text" with the key "$held"; Red is an image symbol. The main timeline runs
// media/script/main.lua once.
const char kDrawMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x203040", "fit_mode": 1, "canvas": [0, 0, 320, 240]},
  "symbols": [
    {"type": "font", "name": "Sans", "file": "DejaVuSans.ttf"},
    {"type": "image", "name": "Red", "file": "red.png"},
    {"type": "movieclip", "name": "Held", "timeline": {"layers": [{"keyframes": [
      {"elements": [{"type": "label", "name": "text", "y": 4, "width": 100, "height": 20, "font_size": 12,
                     "text": "$held", "fill_color": "0xFFFFFFFF"}]}]}]}}
  ],
  "scenes": [{"layers": [
    {"name": "script", "keyframes": [{"duration": 60,
      "script": "if not started then started = true local main = loadfile(sys.getResourcePath() .. '/media/script/main.lua', tostring) if type(main) == 'function' then main() else trace(tostring(main)) end end"}]}]}]
})";

// Every script gets: `frame`, the number of root frame steps so far; at(n, f) runs f in the n-th one; red(clip,
// name) adds an image item showing media/image/blue.png, which nothing else holds.
const char kDrawPrelude[] = R"(
frame = 0
local jobs = {}
function game:onEnterFrame()
  frame = frame + 1
  if jobs[frame] then jobs[frame]() end
end
local function at(n, f) jobs[n] = f end
local function red(clip, name)
  local image = clip:AddShapeImage(name)
  image:SetImage("blue.png", true)
  return image
end
)";

struct DrawCase {
    const char* name;
    const char* script;  // main.lua after the prelude
    std::vector<std::string> lines;
};

void PrintTo(const DrawCase& c, std::ostream* out) { *out << c.name; }

class LuaDuringDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(LuaDuringDraw, NothingTheFrameHoldsIsFreedAndTheLookupIsTheText) {
    const DrawCase& c = GetParam();
    kelo_test::TempDir dir;
    std::map<std::string, std::string> files = spine_test::HeroFiles();
    files["media/script/main.lua"] = std::string(kDrawPrelude) + c.script;
    files["media/font/DejaVuSans.ttf"] = kelo_test::ReadWholeFile(kelo::kTestFontPath);
    files["media/image/red.png"] = kelo_test::SolidPng(16, 255, 0, 0);
    files["media/image/blue.png"] = kelo_test::SolidPng(16, 0, 0, 255);
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kDrawMovie, files, &error)) << error;
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 6 --dt 0.0334 --size 320x240 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, LuaDuringDraw,
    ::testing::Values(
        // The label is drawn between the rows of its clip's tile map; the handler moves that clip, whose leave ends
        // its map. The label left during its lookup: it is looked up again in its new place.
        DrawCase{"MovesTheClipThatOwnsATileMap",
                 R"(
local box = game:CreateEmptyMovieClip("box")
local h = box:AddSymbol("Held", "h")
h:SetMapSize(4, 4, 16, 16, 16, 0)
h:AddTileLayer(0, 0)
h:SetTileSet("media/image/blue.png", 8, 8, 0, 0, 2, 4, 0, false)
for column = 0, 3 do for row = 0, 3 do h:SetMapData(column, row, 1, 0) end end
local moved = false
function onFindLanguage(G, key)
  trace("lookup " .. key .. " in frame " .. frame)
  if not moved then moved = true h = game:AddChild(h) end
  return "found " .. key
end
at(4, function() trace("text " .. h.text:GetText()) end)
)",
                 {"lookup held in frame 1", "lookup held in frame 2", "text found held"}},
        // Every texture is unloaded while the image drawn before the label is queued with its texture.
        DrawCase{"InvalidatesEveryTexture",
                 R"(
red(game, "pic")
game:AddSymbol("Red", "symbol")
local h = game:AddSymbol("Held", "h")
function onFindLanguage(G, key)
  trace("lookup " .. key .. " in frame " .. frame)
  sys.invalidateAll()
  return "found " .. key
end
at(3, function() trace("text " .. h.text:GetText()) end)
)",
                 {"lookup held in frame 1", "text found held"}},
        // The skeleton drawn before the label is released: its data (whose indices the frame has queued) and its
        // page texture go.
        DrawCase{"ReleasesADrawnSkeleton",
                 R"(
local spine = package.preload.spine()
local skeleton = spine.buildSkeleton("media/spine/hero.json", "media/spine/hero.atlas")
game:CreateObject(skeleton, "hero"):SetPos(100, 100)
local h = game:AddSymbol("Held", "h")
function onFindLanguage(G, key)
  trace("lookup " .. key .. " in frame " .. frame)
  skeleton:release()
  return "found " .. key
end
at(3, function() trace("text " .. h.text:GetText() .. ", hero shows " .. tostring(game.hero.this ~= nil)) end)
)",
                 {"lookup held in frame 1", "text found held, hero shows true"}},
        // The image item drawn before the label is removed: it held the only reference to its texture.
        DrawCase{"RemovesADrawnImage",
                 R"(
local pic = red(game, "pic")
local h = game:AddSymbol("Held", "h")
function onFindLanguage(G, key)
  trace("lookup " .. key .. " in frame " .. frame)
  pic:Remove()
  return "found " .. key
end
at(3, function() trace("text " .. h.text:GetText() .. ", pic " .. tostring(game.pic)) end)
)",
                 {"lookup held in frame 1", "text found held, pic nil"}},
        // The clip holding the drawn image and the label is cleared from the label's lookup.
        DrawCase{"ClearsTheClipBeingDrawn",
                 R"(
local box = game:CreateEmptyMovieClip("box")
red(box, "pic")
box:AddSymbol("Held", "h")
function onFindLanguage(G, key)
  trace("lookup " .. key .. " in frame " .. frame)
  box:Clear()
  return "found " .. key
end
at(3, function() trace("box keeps " .. #box:GetShapeList()) end)
)",
                 {"lookup held in frame 1", "box keeps 0"}},
        // The drawn image is given a new blank texture, which releases the one the frame has queued.
        DrawCase{"NewImageOnADrawnImage",
                 R"(
local pic = red(game, "pic")
local h = game:AddSymbol("Held", "h")
function onFindLanguage(G, key)
  trace("lookup " .. key .. " in frame " .. frame)
  trace("new image " .. tostring(pic:NewImage(8, 8)))
  return "found " .. key
end
at(3, function() trace("text " .. h.text:GetText() .. ", pic " .. select(3, pic:GetBound()) .. " wide") end)
)",
                 {"lookup held in frame 1", "new image true", "text found held, pic 8.0 wide"}},
        // Each lookup adds another clip whose label starts with "$" (three in all): a clip added while the frame is
        // drawn is drawn, and looked up, from the next frame on.
        DrawCase{"AddsClipsWithLabelsToLookUp",
                 R"(
local added = 0
function onFindLanguage(G, key)
  trace("lookup " .. key .. " in frame " .. frame)
  if added < 3 then
    added = added + 1
    game:AddSymbol("Held", "k" .. added):SetPos(0, 20 * added)
  end
  return "found " .. key
end
game:AddSymbol("Held", "h")
at(5, function() trace("k3 text " .. game.k3.text:GetText()) end)
)",
                 {"lookup held in frame 1", "lookup held in frame 2", "lookup held in frame 3",
                  "lookup held in frame 4", "k3 text found held"}}));

}  // namespace
