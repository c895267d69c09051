// Games whose object classes are "strict" (a read of a missing method raises), played in gamehost: the draw finds
// the skeleton or emitter an item shows by reading its object's `this`. That read is the engine's own, made in the
// middle of the draw where no script error can be caught, so it reads raw: an object that lost its `this` shows
// nothing, and neither the class's raising lookup nor anything else ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

const char kMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x404040", "fit_mode": 1, "canvas": [0, 0, 320, 128]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 10,
    "script": "if not placed then placed = true local f, e = loadfile('media/script/scene.lua', tostring) if not f then trace(e) end f() end"}]}]}]
})";

// %s: what is made strict and loses `this` ("e", "s" or both).
const char kScene[] = R"(
local spine = package.preload.spine()
local e = assert(spine.buildEmitter("media/fx/dot.json"))
e:update(0.5)
game:CreateObject(e, "fx"):SetPos(200, 40)
local s = assert(spine.buildSkeleton("media/spine/hero.json", "media/spine/hero.atlas"))
s:update(0)
game:CreateObject(s, "hero"):SetPos(100, 40)
for _, v in ipairs({%s}) do
  local class = getmetatable(v).__index
  assert(type(class) == "table" and getmetatable(class) == nil)
  setmetatable(class, {__index = function(_, k) error("undefined method " .. tostring(k), 2) end})
  rawset(v, "this", nil)
end
local frames = 0
function game:onEnterFrame()
  frames = frames + 1
  if frames == 4 then trace("last frame") end
end
trace("scene ready")
)";

class StrictClassDraw : public ::testing::TestWithParam<const char*> {};

TEST_P(StrictClassDraw, ObjectsWithoutThisDrawNothingAndTheRunGoesOn) {
    std::map<std::string, std::string> files = spine_test::HeroAndDotFiles();
    char scene[sizeof kScene + 16];
    std::snprintf(scene, sizeof scene, kScene, GetParam());
    files["media/script/scene.lua"] = scene;
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kMovie, files, &error)) << error;
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 6 --dt 0.0334 --size 320x128 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "scene ready").size(), 1u) << run.out << run.err;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "last frame").size(), 1u) << run.out << run.err;
    EXPECT_EQ(run.err.find("PANIC"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Objects, StrictClassDraw, ::testing::Values("e", "s", "e, s"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Emitter" : info.index == 1 ? "Skeleton" : "Both");
                         });

}  // namespace
