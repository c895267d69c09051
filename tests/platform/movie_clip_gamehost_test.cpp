// The movie-clip interface inside gamehost: every method of the MovieClip, Symbol and movie library tables with
// good and wrong arguments, the library over real image and sound files, and a scene that scripts build, jump,
// re-symbol, tile and fill with a second movie, checked in the screenshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"
#include "tests/support/test_sound.h"

namespace {

// A 16 x 16 image of four 8 x 8 quadrants: red, green (top), blue, white (bottom).
std::string QuadrantPng() {
    // The buffer holds 16 rows of 16 pixels at 4 bytes each (R, G, B, A), which is 1024 bytes in
    // row-major order.
    std::vector<uint8_t> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The quadrant is picked by row first, then column. Pixel (12, 3) is in the top right
            // and comes out 0x00FF00. Pixel (3, 12) is in the bottom left and comes out 0x0000FF.
            // Cut into 8 x 8 tiles in row order, this gives tiles 1 to 4 as red, green, blue and
            // white, which is the order the scene script and its probes use.
            const uint32_t c = y < 8 ? (x < 8 ? 0xFF0000u : 0x00FF00u) : (x < 8 ? 0x0000FFu : 0xFFFFFFu);
            // Each pixel's bytes start at (row * 16 + column) * 4. For x = 2, y = 1 that is (16 +
            // 2) * 4 = 72.
            uint8_t* p = &rgba[(size_t(y) * 16 + size_t(x)) * 4];
            // The 0xRRGGBB value is split into its three bytes, and every pixel is fully opaque.
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = 0xFF;
        }
    }
    return kelo_test::EncodePng(16, 16, rgba);
}

// The scene's only keyframe loads the Lua test and runs it under pcall. If loading fails, f is
// nil, so pcall calls error with the load message, and that message is traced with the same "movie
// clip lua:" prefix as a runtime error.
TEST(MovieClipInGameHost, EveryMethodTakesGoodAndWrongArguments) {
    const char* movie = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
      "symbols": [
        {"type": "movieclip", "id": 1, "name": "Box", "timeline": {"layers": [{"keyframes": [
          {"duration": 2, "elements": [{"type": "rectangle", "width": 10, "height": 10}]}]}]}},
        {"type": "image", "id": 3, "name": "Pic", "file": "pic.png"}],
      "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
        "local f, e = loadfile('media/script/clip_test.lua', tostring) local ok, err = pcall(f or error, e) if not ok then trace('movie clip lua: ' .. tostring(err)) end"
      }]}]}]})~";
    // The bundle gets the Lua test, the image file behind the "Pic" symbol, and an extra image and
    // sound that nothing in the movie refers to, so the script can use them itself.
    std::map<std::string, std::string> files;
    files["media/script/clip_test.lua"] = kelo_test::ReadWholeFile(
        kelo_test::SourcePath("tests/platform/lua/movie_clip_in_gamehost.lua"));
    // A missing or unreadable source file fails here, not later as a Lua load error inside the
    // run.
    ASSERT_FALSE(files["media/script/clip_test.lua"].empty());
    files["media/image/pic.png"] = QuadrantPng();
    files["media/image/added.png"] = QuadrantPng();
    // The tone is 2205 frames at 22050 Hz, which is 0.1 s of 440 Hz at amplitude 0.2.
    files["media/sound/added.wav"] = kelo_test::ToneWave(22050, 2205, 440.0, 0.2);
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, files, &error)) << error;
    // The game runs headless for three frames of about 1/30 s each. The bundle path is
    // single-quoted for the command line.
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 3 --dt 0.0333333 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    // Exactly one line is expected. It is either the script's own "ok" or the error that the scene
    // script traced, so a failure shows its Lua message in the next check.
    const auto results = kelo_test::LinesStartingWith(run.lines, "movie clip lua:");
    ASSERT_EQ(results.size(), 1u) << run.out << run.err;
    EXPECT_EQ(results[0], "movie clip lua: ok") << run.err;
}

// Canvas = screen (64 x 48), so canvas units are screenshot pixels, y down.
const char kMovieClipSceneMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "symbols": [
    {"type": "movieclip", "id": 1, "name": "Swatch", "timeline": {"layers": [{"keyframes": [
      {"duration": 1, "elements": [{"type": "rectangle", "width": 8, "height": 8, "fill_color": "0xFFFF0000"}]},
      {"duration": 1, "label": "green",
       "elements": [{"type": "rectangle", "width": 8, "height": 8, "fill_color": "0xFF00FF00"}]}]}]}},
    {"type": "movieclip", "id": 2, "name": "Blue", "timeline": {"layers": [{"keyframes": [
      {"duration": 1, "elements": [{"type": "rectangle", "width": 8, "height": 8, "fill_color": "0xFF0000FF"}]}]}]}}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 10,
    "script": "if not built then built = true local f = loadfile('media/script/scene.lua', tostring) f() end"}]}]}]
})";

// The second movie: one yellow square in its scene, from its own library.
const char kMovieClipSecondMovie[] = R"({
  "header": {"frame_rate": 30, "canvas": [0, 0, 8, 8]},
  "symbols": [{"type": "movieclip", "id": 1, "name": "Yellow", "timeline": {"layers": [{"keyframes": [
    {"duration": 1, "elements": [{"type": "rectangle", "width": 8, "height": 8, "fill_color": "0xFFFFFF00"}]}]}]}}],
  "scenes": [{"layers": [{"keyframes": [{"duration": 1, "elements": [{"type": "symbol", "symbol": "Yellow"}]}]}]}]
})";

// Each swatch is an 8 x 8 square placed at its top-left corner. Frame 1 is red and frame 2 (label
// "green") is green. A frame given as the string '2' must count as a number, and ChangeSymbol
// swaps in the blue movie clip. The "gone" movie is added and then removed, so its spot must stay
// background.
const char kMovieClipSceneScript[] = R"(
local a = game:AddSymbol('Swatch', 'a') a:SetPos(4, 4) a:GotoAndStop(1)
local b = game:AddSymbol('Swatch', 'b') b:SetPos(20, 4) b:GotoAndStop('2')
local c = game:AddSymbol('Swatch', 'c') c:SetPos(36, 4) c:ChangeSymbol('Blue')
local d = game:AddSymbol('Swatch', 'd') d:SetPos(4, 16) d:GotoAndStop('green')
local m = game:AddMovie('media/movie/second.kelo', 'm', true) m:SetPos(52, 4)
trace('second movie: ' .. tostring(m and m:GetSymbolNameFromLibrary(0)))
local gone = game:AddMovie('media/movie/second.kelo', 'gone', true) gone:SetPos(52, 16) gone:Remove()
-- Tiles 1-4 are the image's quadrants; the map's row 0 shows tiles 4, 3, 2, 1 at y = 32 .. 40.
-- The size first: a new size leaves the map without a current layer.
local t = game:CreateEmptyMovieClip('tiles') t:SetPos(4, 32)
t:SetMapSize(4, 1, 8, 8, 0, 0)
trace('tile set: ' .. tostring(t:SetTileSet('media/image/tiles.png', 8, 8, 0, 0, 2, 4, 0, 0)))
for column = 0, 3 do t:SetMapData(column, 0, 4 - column, 0) end
t:SetMapColor(9, 0, 0x00000000) -- outside the map: no cell turns black
)";

// The probes of the scene above in the run's screenshot.
void ExpectScene(const kelo_test::GameHostRun& run, const std::string& png);

// The second movie is bundled first, and its app.kelo bytes become a media file inside the game
// bundle, loaded there through AddMovie.
TEST(MovieClipInGameHost, ScriptBuiltSceneAppearsWhereTheScriptPutIt) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "second", kMovieClipSecondMovie, {}, &error)) << error;
    const std::string second = kelo_test::ReadWholeFile(dir.Join("second/app.kelo"));
    ASSERT_FALSE(second.empty());
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kMovieClipSceneMovie,
                                          {{"media/script/scene.lua", kMovieClipSceneScript},
                                           {"media/movie/second.kelo", second},
                                           {"media/image/tiles.png", QuadrantPng()}},
                                          &error))
        << error;
    // The same bundle is run once with the default ES2 renderer and once with --gles1. Each run
    // writes its own screenshot, shot.png or shot--gles1.png.
    for (const char* api_name : {"", "--gles1"}) {
        const std::string api = api_name;
        SCOPED_TRACE(api.empty() ? "OpenGL ES 2" : "OpenGL ES 1.1");
        const std::string png = dir.Join("shot" + api + ".png");
        const kelo_test::GameHostRun run =
            kelo_test::RunGameHost(dir, "--headless --frames 3 --dt 0.0333333 --size 64x48 " + api + " --screenshot '" +
                                            png + "' '" + dir.Join("game") + "'");
        ExpectScene(run, png);
    }
}

// These ASSERTs return only from this helper, so a failed run still lets the loop go on to the
// other API.
void ExpectScene(const kelo_test::GameHostRun& run, const std::string& png) {
    ASSERT_EQ(run.status, 0) << run.err;
    // The expression "m and ..." turns a failed AddMovie into "second movie: nil" instead of a Lua
    // error. Library index 0 of the second movie is its only symbol.
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "second movie:"),
              std::vector<std::string>{"second movie: Yellow"});
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "tile set:"), std::vector<std::string>{"tile set: true"});
    const kelo_test::Screenshot shot(png);
    ASSERT_TRUE(shot.Loaded()) << run.err;
    // The width is checked before probing, so a screenshot of the wrong size fails here and not as
    // a run of wrong colours.
    ASSERT_EQ(shot.w, 64);
    // Each probe sits inside an 8 x 8 square. Swatch a at (4, 4) covers 4..11, so it is probed at
    // (8, 8). The tiles start at x = 4, so tiles 4, 3, 2 and 1 cover 4..11, 12..19, 20..27 and
    // 28..35 on row y = 32..39, giving probes at x = 8, 16, 24 and 32.
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {8, 8, 0xFF0000, "frame 1 by number"},
        {24, 8, 0x00FF00, "frame 2 by numeric string"},
        {40, 8, 0x0000FF, "re-symbolled to Blue"},
        {8, 20, 0x00FF00, "frame by label"},
        {56, 8, 0xFFFF00, "second movie"},
        {56, 20, 0x000000, "removed second movie"},
        {30, 20, 0x000000, "background"},
        {8, 36, 0xFFFFFF, "tile 4"},
        {16, 36, 0x0000FF, "tile 3"},
        {24, 36, 0x00FF00, "tile 2"},
        {32, 36, 0xFF0000, "tile 1"},
        {40, 36, 0x000000, "right of the map"},
    };
    // Colours are compared as 0xRRGGBB. The message names the probe and its point.
    for (const auto& p : probes) EXPECT_EQ(shot.At(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

}  // namespace
