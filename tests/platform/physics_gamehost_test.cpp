// The physics Lua tests inside a real player: they run as a frame script of a bundle played by gamehost, and a
// bundle whose frame handler steps a world shows a crate landing where physics puts it.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"

namespace {

// One frame script runs every file in turn and traces its outcome.
const char* kPhysicsMovie = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
  "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
    "for _, name in ipairs({'world', 'body', 'fixture', 'definitions', 'callbacks', 'contacts', 'landing'}) do local f, e = loadfile('media/script/physics_' .. name .. '.lua', tostring) local ok, err = pcall(f or error, e) trace('physics ' .. name .. ': ' .. (ok and 'ok' or tostring(err))) end"
  }]}]}]})~";

TEST(PhysicsInPlayer, LuaTestsPassAsFrameScripts) {
    const char* const names[] = {"world", "body", "fixture", "definitions", "callbacks", "contacts", "landing"};
    std::map<std::string, std::string> files;
    for (const char* name : names) {
        const std::string file = std::string("physics_") + name + ".lua";
        files["media/script/" + file] = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/lua/" + file));
        ASSERT_FALSE(files["media/script/" + file].empty()) << file;
    }
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kPhysicsMovie, files, &error)) << error;
    kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 1 --dt 0.0333333 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto results = kelo_test::LinesStartingWith(run.lines, "physics ");
    ASSERT_EQ(results.size(), sizeof(names) / sizeof(names[0])) << run.out << run.err;
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], std::string("physics ") + names[i] + ": ok") << run.err;
}

// A crate of half-size 0.5 dropped from y = 0 onto a floor whose top face is at y = 9.5, stepped by the root's
// onEnterFrame at 1/60 s: it rests at 9.0 less the two polygon skins (0.02) plus the allowed penetration (0.005).
TEST(PhysicsInPlayerFrames, CrateStepsWithTheFramesAndComesToRest) {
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
