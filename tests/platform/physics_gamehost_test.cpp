// The physics Lua tests inside a real player: each runs as a frame script of a bundle played by gamehost, and a
// bundle whose frame handler steps a world shows a crate landing where physics puts it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

const char* kMovie = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
    "local f, e = loadfile('media/script/test.lua', tostring) local ok, err = pcall(f or error, e) trace(ok and 'physics test: ok' or ('physics test: failed: ' .. tostring(err)))"
  }]}]}]})~";

class PhysicsInPlayer : public ::testing::TestWithParam<const char*> {};

TEST_P(PhysicsInPlayer, LuaTestPasses)
{
    const std::string file = std::string("tests/lua/") + GetParam() + ".lua";
    const std::string script = kelo_test::ReadWholeFile(file);
    ASSERT_FALSE(script.empty()) << file;
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kMovie, {{"media/script/test.lua", script}}, &error)) << error;
    kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, "--headless --frames 1 --dt 0.0333333 '" +
                                                                 dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto results = kelo_test::LinesStartingWith(run.lines, "physics test:");
    ASSERT_EQ(results.size(), 1u) << run.out << run.err;
    EXPECT_EQ(results[0], "physics test: ok") << run.err;
}

INSTANTIATE_TEST_SUITE_P(Files, PhysicsInPlayer,
                         ::testing::Values("physics_world", "physics_body", "physics_fixture", "physics_definitions",
                                           "physics_callbacks", "physics_contacts", "physics_landing"));

// A crate of half-size 0.5 dropped from y = 0 onto a floor whose top face is at y = 9.5, stepped by the root's
// onEnterFrame at 1/60 s: it rests at 9.0 less the two polygon skins (0.02) plus the allowed penetration (0.005).
TEST(PhysicsInPlayerFrames, CrateStepsWithTheFramesAndComesToRest)
{
    const char* movie = R"~({"header": {"frame_rate": 60, "canvas": [0, 0, 320, 240]},
      "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
        "local f = loadfile('media/script/drop.lua', tostring) f()"}]}]}]})~";
    const char* drop = R"~(
        local physics = package.preload.physics()
        local world = physics.createWorld()
        world:CreateBody({position = {0, 10}, active = true})
            :CreateFixture({shape = {type = 2, SetAsBox = {5, 0.5}}, friction = 0.6})
        local crate = world:CreateBody({type = 2, active = true, awake = true, allowSleep = true, gravityScale = 1})
        crate:CreateFixture({shape = {type = 2, SetAsBox = {0.5, 0.5}}, density = 1, friction = 0.6})
        local frames = 0
        function game:onEnterFrame(dt)
            world:Step(dt, 8, 3)
            frames = frames + 1
            if frames == 240 then
                trace(string.format("crate: %.3f %s", crate:GetPos().y, tostring(crate:IsAwake())))
            end
        end
    )~";
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {{"media/script/drop.lua", drop}}, &error)) << error;
    kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 260 --dt 0.0166666667 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = kelo_test::LinesStartingWith(run.lines, "crate:");
    ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
    EXPECT_EQ(lines[0], "crate: 8.985 false");
}

}  // namespace
