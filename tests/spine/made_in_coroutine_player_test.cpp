// Objects made, found, renamed and removed inside coroutines that end and are collected, in a real player: display
// objects of every route and the modules' objects (tests/spine/lua/made_in_coroutine.lua), used frames later.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"
#include "tests/support/test_sound.h"

namespace {

// Holder must stay the first symbol: the script adds it by key 1.
const char kCoroutineMovie[] = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
 "symbols": [
  {"type": "movieclip", "name": "Holder", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "line", "name": "hline", "x": 1, "y": 1, "end_x": 20, "end_y": 5},
                 {"type": "symbol", "name": "inner", "symbol": "Spin", "x": 30}]}]}]}},
  {"type": "movieclip", "name": "Spin", "class": "SpinClass", "timeline": {"layers": [{"name": "l", "keyframes": [
    {"duration": 3, "elements": [{"type": "line", "name": "blade", "end_x": 10, "end_y": 0}]}]}]}},
  {"type": "movieclip", "name": "Holder2", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
    "elements": [{"type": "line", "name": "other", "end_x": 5, "end_y": 5}]}]}]}},
  {"type": "movieclip", "name": "Frames", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1},
    {"duration": 1, "elements": [{"type": "line", "name": "second", "end_x": 5, "end_y": 5}]}]}]}},
  {"type": "sound", "name": "Beep", "file": "beep.wav"}],
 "scenes": [{"layers": [{"keyframes": [{"duration": 10,
   "elements": [{"type": "symbol", "name": "stage", "symbol": "Holder", "x": 20, "y": 20}],
   "script": "if not ran then ran = true local f, e = loadfile('media/script/made_in_coroutine.lua', tostring) local ok, err = pcall(f or error, e) if not ok then trace('made_in_coroutine: ' .. tostring(err)) end end"
 }]}]}]})~";

// The movie added at run time: one clip of its own library, placed as "square".
const char kSecondMovie[] = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 40, 40]},
 "symbols": [{"type": "movieclip", "name": "Sq", "timeline": {"layers": [{"name": "l", "keyframes": [{"duration": 1,
   "elements": [{"type": "rectangle", "width": 8, "height": 8}]}]}]}}],
 "scenes": [{"layers": [{"keyframes": [{"duration": 4,
   "elements": [{"type": "symbol", "name": "square", "symbol": "Sq"}]}]}]}]})~";

// Builds an 8 x 8 opaque white square as a PNG. It is written as media/fx/dot.png, the texture
// that basic.json names.
std::string WhiteDot() {
    // Four bytes per pixel, all set to 255, so every channel of every pixel is full white and
    // fully opaque.
    std::vector<uint8_t> px(8 * 8 * 4, 255);
    return kelo_test::EncodePng(8, 8, px);
}

// The frame script runs the Lua file once. A load or run failure is traced as "made_in_coroutine:
// " followed by the error, so the single expected line either reads "ok" or carries the reason.
TEST(MadeInCoroutineInPlayer, EveryRouteGivesAnObjectThatOutlivesTheCoroutine) {
    kelo_test::UseNullAudioDriver();
    // Starts from the hero skeleton files and adds the script, the sound, the particle texture and
    // the emitter config the script can reach.
    std::map<std::string, std::string> files = spine_test::HeroFiles();
    files["media/script/made_in_coroutine.lua"] =
        kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/spine/lua/made_in_coroutine.lua"));
    // An empty read means the Lua source was not found. Stopping here avoids a bundle whose script
    // fails with a less direct message.
    ASSERT_FALSE(files["media/script/made_in_coroutine.lua"].empty());
    // Supplies beep.wav, the file the "Beep" sound symbol of kCoroutineMovie points at.
    files["media/sound/beep.wav"] = kelo_test::ToneWave(22050, 2205, 440.0, 0.2);
    files["media/fx/dot.png"] = WhiteDot();
    files["media/fx/basic.json"] =
        R"({"maxParticles": 100, "particleLifespan": 2, "duration": -1, "emissionRate": 50,
            "startColorRed": 1, "startColorGreen": 1, "startColorBlue": 1, "startColorAlpha": 1,
            "startParticleSize": 8, "finishParticleSize": 8, "blendFuncSource": 1, "blendFuncDestination": 771,
            "textureFileName": "dot.png"})";
    kelo_test::TempDir dir;
    std::string error;
    // The second bundle is built first, because its app.kelo is copied into the game directory
    // below.
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "second", kSecondMovie, {}, &error)) << error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kCoroutineMovie, files, &error)) << error;
    // Places the second movie beside the game as second.kelo, so the script can add it at run
    // time.
    dir.Write("game/second.kelo", kelo_test::ReadWholeFile(dir.Join("second/app.kelo")));
    // Five frames at about 1/30 s each, the movie's frame rate. The `ran` guard keeps the script
    // from running again on the later frames of the 10-frame keyframe.
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 5 --dt 0.0333333 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = kelo_test::LinesStartingWith(run.lines, "made_in_coroutine:");
    // Exactly one line: none means the script never reported, two would mean it ran twice.
    ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
    EXPECT_EQ(lines[0], "made_in_coroutine: ok") << run.err;
}

}  // namespace
