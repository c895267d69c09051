// Particle emitters inside a real player: the Lua tests as a frame script, and emitters drawn by Object items,
// by a skeleton's slot and with each position type, read back from the screenshot.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace {

using kelo_test::NearColour;

// Gravity mode without motion: particles of 8 px, opaque white, born where the emitter is, living `life` s; endless
// unless the extra keys give a duration.
std::string Config(const std::string& extra, const std::string& texture = "dot.png", int maxParticles = 100,
                   double life = 2) {
    // The -1 duration, which makes the emitter endless, is only added when `extra` has no duration
    // of its own, so the JSON never holds the key twice. `extra` must start with a comma. For
    // example, Config(", \"duration\": 1") gives "particleLifespan": 2.000000 from std::to_string
    // and "duration": 1 at the end.
    return "{\"maxParticles\": " + std::to_string(maxParticles) + ", \"particleLifespan\": " + std::to_string(life) +
           (extra.find("duration") == std::string::npos ? ", \"duration\": -1" : "") +
           ", \"startColorRed\": 1, \"startColorGreen\": 1, "
           "\"startColorBlue\": 1, \"startColorAlpha\": 1, \"finishColorRed\": 1, \"finishColorGreen\": 1, "
           "\"finishColorBlue\": 1, \"finishColorAlpha\": 1, \"startParticleSize\": 8, \"finishParticleSize\": 8, "
           "\"blendFuncSource\": 1, \"blendFuncDestination\": 771, \"textureFileName\": \"" +
           texture + "\"" + extra + "}";
}

std::map<std::string, std::string> ParticleFiles() {
    // The hero skeleton files come along because the scene also builds a skeleton with an emitter
    // on one of its slots.
    std::map<std::string, std::string> files = spine_test::HeroFiles();
    files["media/fx/dot.png"] = kelo_test::SolidPng(8, 255, 255, 255);
    files["media/fx/basic.json"] = Config("");
    files["media/fx/once.json"] = Config(", \"duration\": 1");
    // Emits for 0.1 s, and its particles live 0.2 s.
    files["media/fx/short.json"] = Config(", \"duration\": 0.1", "dot.png", 100, 0.2);
    files["media/fx/type2.json"] = Config(", \"emitterType\": 2");
    // Broken configs: one names a texture file that is never written, one an empty texture name,
    // and one is JSON cut off mid-object.
    files["media/fx/nopng.json"] = Config("", "missing.png");
    files["media/fx/notexture.json"] = Config("", "");
    files["media/fx/notjson.json"] = "{\"maxParticles\": ";
    // Its texture is a JSON file rather than an image, with at most 10 particles.
    files["media/fx/nested.json"] = Config("", "basic.json", 10);
    // One particle a second, living 10 s.
    files["media/fx/slow.json"] = Config("", "dot.png", 10, 10);
    // Same content as slow.json under another path, so the type-0 and type-2 emitters are built
    // from separate files.
    files["media/fx/slow2.json"] = Config("", "dot.png", 10, 10);
    return files;
}

// One frame is enough. The frame script runs the Lua file inside pcall and traces either "ok" or
// the error.
TEST(ParticleInPlayer, LuaTestsPassAsAFrameScript) {
    std::map<std::string, std::string> files = ParticleFiles();
    files["media/script/spine_particle.lua"] = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/spine/lua/spine_particle.lua"));
    ASSERT_FALSE(files["media/script/spine_particle.lua"].empty());
    const char* movie = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
      "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
      "local f, e = loadfile('media/script/spine_particle.lua', tostring) local ok, err = pcall(f or error, e) trace('spine_particle: ' .. (ok and 'ok' or tostring(err)))"
      }]}]}]})~";
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, files, &error)) << error;
    kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 1 --dt 0.0333333 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = kelo_test::LinesStartingWith(run.lines, "spine_particle:");
    ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
    EXPECT_EQ(lines[0], "spine_particle: ok") << run.err;
}

// Frame 1 places the emitters, each with one particle already born; a later frame (after a draw) moves the items of
// the position-type pair 40 px down and lets each emit a second particle there.
const char kEmitterScene[] = R"(
local spine = package.preload.spine()
local function show(config, x, y, positionType, name)
  local e = assert(spine.buildEmitter(config, true, false, positionType))
  e:update(1.5)
  local o = game:CreateObject(e, name)
  o:SetPos(x, y)
  return e, o
end
show("media/fx/basic.json", 20, 20, 0, "plain")
local released = show("media/fx/basic.json", 60, 20, 0, "released")
released:release()
local moved0, item0 = show("media/fx/slow.json", 100, 20, 0, "type0")
local moved2, item2 = show("media/fx/slow2.json", 140, 20, 2, "type2")
local hero = assert(spine.buildSkeleton("media/spine/hero.json", "media/spine/hero.atlas"))
hero:update(0)
hero:setChild("arm", {particle = "media/fx/basic.json", loop = true, dt = 0.5})
game:CreateObject(hero, "hero"):SetPos(200, 20)
local frames = 0
function game:onEnterFrame()
  frames = frames + 1
  if frames == 2 then
    item0:SetPos(100, 60)
    item2:SetPos(140, 60)
    moved0:update(1.0)
    moved2:update(1.0)
    trace("moved " .. moved0:getParticleCount() .. " " .. moved2:getParticleCount())
  end
end
trace("scene ready")
)";

// The pixels are read after four frames. The scene script moves two items on frame 2, and the
// later frames draw the result.
TEST(ParticleRender, ParticlesShowWhereTheirItemsAndSlotsPutThem) {
    std::map<std::string, std::string> files = ParticleFiles();
    files["media/script/scene.lua"] = kEmitterScene;
    const char* movie = R"({
      "header": {"frame_rate": 30, "background": "0x404040", "fit_mode": 1, "canvas": [0, 0, 320, 96]},
      "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 10,
        "script": "if not placed then placed = true local f, e = loadfile('media/script/scene.lua', tostring) if not f then trace(e) end f() end"}]}]}]
    })";
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, files, &error)) << error;
    const std::string png = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 4 --dt 0.0334 --size 320x96 --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "scene ready").size(), 1u) << run.out << run.err;
    // Each slow emitter had one particle after update(1.5) and gains a second after update(1.0).
    // "moved 2 2" confirms frame 2 ran before the screenshot is trusted.
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "moved 2 2").size(), 1u) << run.out << run.err;
    const kelo_test::Screenshot shot(png);
    ASSERT_TRUE(shot.Loaded()) << png;
    ASSERT_EQ(shot.w, 320);
    ASSERT_EQ(shot.h, 96);

    // Grey is the movie's background, so a grey probe means nothing was drawn there.
    const uint32_t grey = 0x404040, white = 0xFFFFFF;
    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {20, 20, white, "particle on its item"},
        {26, 20, grey, "beside the 8 px particle"},
        {20, 26, grey, "below the 8 px particle"},
        {60, 20, grey, "released emitter"},
        {100, 60, white, "type 0: both particles follow the item"},
        {100, 20, grey, "type 0: nothing left where the item was"},
        {140, 60, white, "type 2: the new particle where the item is now"},
        {140, 20, white, "type 2: the old particle stays in the parent's space"},
        {240, 20, white, "slot child on the arm, 40 px right of the skeleton"},
        {200, 20, 0xFF0000, "the skeleton's body"},
    };
    // Colours are compared within a tolerance of 3. On a failure the actual pixel is printed in
    // hex.
    for (const auto& p : probes)
        EXPECT_TRUE(NearColour(shot.At(p.x, p.y), p.colour, 3))
            << p.what << " at " << p.x << "," << p.y << ": " << std::hex << shot.At(p.x, p.y);
}

}  // namespace
