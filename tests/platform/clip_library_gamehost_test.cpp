// The movie-clip, symbol and movie-library tables driven by a game's own scripts in gamehost: the checks of
// tests/platform/lua/clip_library_checks.lua over a movie of clips, images, a sound and a font, a second movie
// added at run time, and a screenshot of a scene the script builds.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"
#include "tests/support/test_sound.h"

namespace {

// Symbol ids follow the table order (Ball 1, Dot 2, art/Star 3, Beep 4, ...), as the script assumes.
const char* kClipLibraryMovie = R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 160, 120]},
 "symbols": [
  {"type": "movieclip", "name": "Ball", "class": "BallClass", "timeline": {"layers": [
   {"name": "marks", "keyframes": [
    {"duration": 1, "script": "frameHits = (frameHits or '') .. '1,'"},
    {"duration": 1, "label": "stop here", "script": "frameHits = (frameHits or '') .. '2,'"},
    {"duration": 1, "script": "frameHits = (frameHits or '') .. '3,'"},
    {"duration": 1, "script": "frameHits = (frameHits or '') .. '4,'"},
    {"duration": 1, "script": "frameHits = (frameHits or '') .. '5,'"},
    {"duration": 1, "script": "frameHits = (frameHits or '') .. '6,'"},
    {"duration": 1, "label": "end", "script": "frameHits = (frameHits or '') .. '7,'"},
    {"duration": 1, "label": "5", "script": "frameHits = (frameHits or '') .. '8,'"},
    {"duration": 1, "script": "frameHits = (frameHits or '') .. '9,'"},
    {"duration": 1, "script": "frameHits = (frameHits or '') .. '10,'"}]}]}},
  {"type": "image", "name": "Dot", "file": "dot.png"},
  {"type": "image", "name": "art/Star", "file": "star.png"},
  {"type": "sound", "name": "Beep", "file": "beep.wav"},
  {"type": "font", "name": "Sans", "file": "DejaVuSans.ttf"},
  {"type": "movieclip", "name": "Box", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "rectangle", "width": 10, "height": 10, "fill_color": "0xFFFF0000"}]}]}]}},
  {"type": "movieclip", "name": "Box2", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 2,
    "elements": [{"type": "rectangle", "width": 10, "height": 10, "fill_color": "0xFF00FF00"}]}]}]}},
  {"type": "movieclip", "name": "Holder", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "symbol", "name": "b", "symbol": "Box"}]}]}]}},
  {"type": "movieclip", "name": "Outer", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "symbol", "name": "b", "symbol": "Box"},
                 {"type": "symbol", "name": "h", "symbol": "Holder", "x": 20}]}]}]}},
  {"type": "movieclip", "name": "Holder2", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "symbol", "name": "b", "symbol": "Box"}]}]}]}},
  {"type": "movieclip", "name": "anim/Spin", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 3}]}]}},
  {"type": "image", "name": "Ghost", "file": "ghost.png"},
  {"type": "image", "name": "Ap1", "file": "a1.png"},
  {"type": "image", "name": "Ap2", "file": "a2.png"},
  {"type": "image", "name": "ApX1", "file": "ax1.png"},
  {"type": "image", "name": "Bp1", "file": "b1.png"},
  {"type": "image", "name": "Cq1", "file": "c1.png"}
 ],
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 1, "script":
   "if not loaded then loaded = true local f, e = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main', e) end end"
 }]}]}]
})";

// The movie the script adds at run time: a library of its own and four frames.
const char* kClipLibrarySecondMovie = R"({
 "header": {"frame_rate": 30, "canvas": [0, 0, 40, 40]},
 "symbols": [
  {"type": "movieclip", "name": "Only", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1}]}]}},
  {"type": "movieclip", "name": "Other", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1}]}]}}
 ],
 "scenes": [{"layers": [{"name": "l", "keyframes": [{"duration": 4, "elements": [
   {"type": "rectangle", "width": 20, "height": 20, "fill_color": "0xFFFF00FF"}]}]}]}]
})";

// Builds a size by size PNG filled with one opaque colour: each pixel adds four bytes with alpha
// 255, so the default size of 4 gives 16 pixels and 64 bytes.
std::string ClipLibraryPng(uint8_t r, uint8_t g, uint8_t b, int size = 4) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
    return kelo_test::EncodePng(size, size, pixels);
}

// Builds the second movie as second.kelo inside the bundle folder `game`.
void AddSecondMovie(const kelo_test::TempDir& dir) {
    // ASSERT_TRUE in a void helper leaves only this helper on failure, so the calling test keeps
    // running after it.
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "second", kClipLibrarySecondMovie, {}, &error)) << error;
    // The game loads the second movie by the file name second.kelo, so the app.kelo of the
    // throwaway "second" bundle is copied into the game folder under that name.
    dir.Write("game/second.kelo", kelo_test::ReadWholeFile(dir.Join("second/app.kelo")));
}

// Counts whole-line matches only: a hit must start the text or follow a newline, and must be
// followed by a newline. In "xLoadFile:a\nLoadFile:a\n", the hit at 1 follows 'x' and is skipped,
// and the hit at 12 follows '\n' and counts, giving 1. A last line without a trailing newline is
// never counted.
size_t CountLines(const std::string& text, const std::string& line) {
    size_t n = 0, at = 0;
    while ((at = text.find(line + "\n", at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') ++n;
        // Moving past the match but not its newline is enough, because the next hit must begin
        // after that newline.
        at += line.size();
    }
    return n;
}

// Runs the Lua checks inside the real game host for 40 frames, then reads the script's "> " trace
// lines and the host's load diagnostics from its output.
TEST(ClipLibraryInGamehost, ScriptChecksPass) {
    kelo_test::UseNullAudioDriver();
    kelo_test::TempDir dir;
    const std::string lua = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/platform/lua/clip_library_checks.lua"));
    // An empty main.lua would run no checks at all, so stop here with a clear failure instead.
    ASSERT_FALSE(lua.empty());
    std::map<std::string, std::string> files = {
        {"media/script/main.lua", lua},
        {"media/sound/beep.wav", kelo_test::ToneWave(22050, 2205, 440.0, 0.5)},
        {"media/image/tiles.png", ClipLibraryPng(255, 255, 255, 16)},
        {"media/image/UP.PNG", ClipLibraryPng(255, 255, 0)},
    };
    // Every name gets the same 4 by 4 image. dot2 is named by no symbol of the movie, and
    // ghost.png, the file of the Ghost symbol, is not written.
    for (const char* name : {"dot", "dot2", "star", "a1", "a2", "ax1", "b1", "c1"})
        files[std::string("media/image/") + name + ".png"] = ClipLibraryPng(200, 100, 50);
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kClipLibraryMovie, files, &error)) << error;
    dir.Write("game/media/font/DejaVuSans.ttf",
              kelo_test::ReadWholeFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // This must come after MakeGameBundle, because it writes into the game folder that call
    // creates.
    AddSecondMovie(dir);

    // The step of 0.0333333 seconds matches the movie's frame rate of 30, and the size matches its
    // 160 by 120 canvas. The game path is single-quoted so it stays one argument. --verbose adds
    // the LoadFile and ReloadSymbol lines checked below.
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--verbose --headless --frames 40 --dt 0.0333333 --size 160x120 '" +
                                        dir.Join("game") + "'");  // the load lines are diagnostics
    ASSERT_EQ(run.status, 0) << run.err;
    // Lines beginning with "> " are the script's own reports. Each "> FAIL" line is collected so
    // that the failure message lists every one.
    const std::vector<std::string> lines = kelo_test::LinesStartingWith(run.lines, "> ");
    std::vector<std::string> failures;
    for (const std::string& line : lines)
        if (line.rfind("> FAIL", 0) == 0) failures.push_back(line);
    EXPECT_EQ(failures, std::vector<std::string>{}) << run.err;
    // The closing line must appear, so a script that stops early fails even when it printed no
    // FAIL line.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "> done 0"), lines.end()) << run.out << run.err;

    // Prefix lists: "Ap,,Bp," without "ApX" loads a1, a2 and b1; after "Ap" is dropped, the empty list without
    // "Bp", "Cq" and "Ap1" loads a2 and ax1.
    const std::vector<std::pair<std::string, size_t>> loads = {
        {"a1", 1}, {"a2", 2}, {"ax1", 1}, {"b1", 1}, {"c1", 0}};
    // Only the loads logged before the script's marker are counted, so images that later checks
    // load do not change these totals.
    const size_t end = run.err.find("> prefix lists done\n");
    ASSERT_NE(end, std::string::npos) << run.err;
    const std::string selection = run.err.substr(0, end);
    for (const auto& [file, times] : loads)
        EXPECT_EQ(CountLines(selection, "LoadFile:media/image/" + file + ".png"), times) << file << "\n" << selection;

    // A budget of 0 acquires one symbol and logs it with the count 0.
    std::string budgetName;
    // substr(10) drops the ten characters of "> budget0 ". If several such lines appear, the last
    // one wins.
    for (const std::string& line : lines)
        if (line.rfind("> budget0 ", 0) == 0) budgetName = line.substr(10);
    ASSERT_FALSE(budgetName.empty());
    // The symbol the script reported must appear in a ReloadSymbol diagnostic whose second field
    // is 0.
    EXPECT_NE(run.err.find("ReloadSymbol:" + budgetName + ", 0, "), std::string::npos) << run.err;
}

// The scene of the screenshot: every clip is made, moved, jumped or re-symbolled by the script.
const char* kClipLibrarySceneMovie = R"({
 "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 160, 120]},
 "symbols": [
  {"type": "movieclip", "name": "Red", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "rectangle", "width": 20, "height": 20, "fill_color": "0xFFFF0000"}]}]}]}},
  {"type": "movieclip", "name": "Green", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "rectangle", "width": 20, "height": 20, "fill_color": "0xFF00FF00"}]}]}]}},
  {"type": "movieclip", "name": "Steps", "timeline": {"layers": [{"name": "l", "keyframes": [
    {"duration": 2, "elements": [{"type": "rectangle", "width": 20, "height": 20, "fill_color": "0xFF0000FF"}]},
    {"duration": 1, "elements": [{"type": "rectangle", "x": 40, "width": 20, "height": 20,
                                  "fill_color": "0xFFFFFF00"}]}]}]}}
 ],
 "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 1, "script":
   "if not built then built = true local f, e = loadfile('media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main', e) end end"
 }]}]}]
})";

// Steps has a keyframe of two frames, then one of one frame, so frame 3 shows the yellow rectangle
// drawn at x 40. Placed at (10, 60), that rectangle covers 50..70 by 60..80 and the blue one is
// gone. The added movie's 20 by 20 magenta square lands at 110..130 by 60..80.
const char* kClipLibrarySceneScript = R"(
game:AddSymbol('Red', 'r'):SetPos(10, 10)
local g = game:AddSymbol('Red', 'g')
g:SetPos(50, 10)
g:ChangeSymbol('Green')
local s = game:AddSymbol('Steps', 's')
s:SetPos(10, 60)
s:GotoAndStop(3)
game:AddMovie('second.kelo', 'm', false):SetPos(110, 60)
game:DuplicateSymbol('Red', 'RedCopy')
game:AddSymbol('RedCopy', 'copy'):SetPos(110, 10)
)";

// Three frames are enough for the scene script to run once from the scene's first frame. The test
// then samples the screenshot at points inside each clip the script placed.
TEST(ClipLibraryInGamehost, ScriptBuiltSceneShowsWhereTheScriptPutIt) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kClipLibrarySceneMovie,
                                          {{"media/script/main.lua", kClipLibrarySceneScript}}, &error))
        << error;
    // The script calls game:AddMovie('second.kelo', ...), so that file must exist in the bundle.
    AddSecondMovie(dir);
    const std::string shot = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 3 --dt 0.0333333 --size 160x120 --screenshot '" + shot + "' '" + dir.Join("game") +
                 "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string png = kelo_test::ReadWholeFile(shot);
    int w = 0, h = 0, n = 0;
    // Asking for 4 channels makes every pixel RGBA, whatever n reports, so the stride below is
    // always 4.
    stbi_uc* image =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    // Each spot lies inside one 20 by 20 square. For example, the red clip at (10, 10) covers
    // 10..30, so (20, 20) is inside it.
    struct Spot {
        const char* what;
        int x, y;
        uint8_t r, g, b;
    } spots[] = {
        {"red clip", 20, 20, 255, 0, 0},        {"clip turned green", 60, 20, 0, 255, 0},
        {"frame 3 of Steps", 60, 70, 255, 255, 0}, {"frame 1 of Steps gone", 20, 70, 0, 0, 0},
        {"added movie", 120, 70, 255, 0, 255},  {"duplicated symbol", 120, 20, 255, 0, 0},
        {"background", 80, 100, 0, 0, 0},
    };
    for (const Spot& s : spots) {
        // The byte offset is (y * width + x) * 4; for (20, 20) on a 160-wide image that is (3200 +
        // 20) * 4 = 12880.
        const stbi_uc* p = image + (size_t(s.y) * size_t(w) + size_t(s.x)) * 4;
        // Each channel may be off by up to 8.
        EXPECT_NEAR(p[0], s.r, 8) << s.what;
        EXPECT_NEAR(p[1], s.g, 8) << s.what;
        EXPECT_NEAR(p[2], s.b, 8) << s.what;
    }
    stbi_image_free(image);
}

// A tile map driven from script: cells are addressed by their flat index row x columns + column alone, so a column
// past a row's end is a cell of the next row and a negative one a cell of the previous row.
TEST(ClipLibraryInGamehost, TileCellsAreAddressedByTheirFlatIndex) {
    // The map is 4 columns by 2 rows of 16-pixel cells, with one white 16 by 16 tile. (4, 0) has
    // the flat index 0 * 4 + 4 = 4, which is column 0 of row 1. (-1, 1) has the index 1 * 4 - 1 =
    // 3, which is column 3 of row 0. Cell (0, 0) is never set.
    const char* script = R"(
local t = game:CreateEmptyMovieClip('tiles')
t:SetMapSize(4, 2, 16, 16, 0, 0)
t:SetTileSet('media/image/tiles.png', 16, 16, 0, 0, 1, 1, 0, 0)
t:SetMapDraw({0, 0}, {16, 0}, {0, 16})
t:SetMapClip(0, 0, 4, 2)
t:SetVisibleTile({0, 0})
t:SetMapData(1, 0, 1, 0)
t:SetMapData(2, 1, 1, 0)
t:SetMapData(4, 0, 1, 0)
t:SetMapData(-1, 1, 1, 0)
t:SetMapColor(2, 1, 0xFF00FF00)
t:SetMapColor(4, 0, 0xFFFF0000)
)";
    kelo_test::TempDir dir;
    std::string error;
    // tiles.png is plain white, so a set cell shows white unless SetMapColor tints it.
    ASSERT_TRUE(kelo_test::MakeGameBundle(
        dir, "game", kClipLibrarySceneMovie,
        {{"media/script/main.lua", script}, {"media/image/tiles.png", ClipLibraryPng(255, 255, 255, 16)}}, &error))
        << error;
    const std::string shot = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 2 --dt 0.0333333 --size 160x120 --screenshot '" + shot + "' '" + dir.Join("game") +
                 "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string png = kelo_test::ReadWholeFile(shot);
    int w = 0, h = 0, n = 0;
    stbi_uc* image =
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(image, nullptr);
    struct Spot {
        const char* what;
        int x, y;
        uint8_t r, g, b;
    } spots[] = {
        {"cell 1,0", 24, 8, 255, 255, 255},       {"cell 2,1 in its colour", 40, 24, 0, 255, 0},
        {"cell 0,1 (column 4 of row 0) in its colour", 8, 24, 255, 0, 0},
        {"cell 3,0 (column -1 of row 1)", 56, 8, 255, 255, 255},
        {"cell 0,0", 8, 8, 0, 0, 0},
    };
    for (const Spot& s : spots) {
        const stbi_uc* p = image + (size_t(s.y) * size_t(w) + size_t(s.x)) * 4;
        EXPECT_NEAR(p[0], s.r, 8) << s.what;
        EXPECT_NEAR(p[1], s.g, 8) << s.what;
        EXPECT_NEAR(p[2], s.b, 8) << s.what;
    }
    stbi_image_free(image);
}

}  // namespace
