// The spine module's Lua tests inside a real player: each file runs as a frame script of a bundle played by
// gamehost, next to the hero skeleton files, and traces its outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"

namespace {

const char* const kFiles[] = {"spine_module", "spine_skeleton", "spine_events", "shown_objects"};

TEST(SpineInPlayer, LuaTestsPassAsFrameScripts) {
    std::string list;
    std::map<std::string, std::string> files = spine_test::HeroFiles();
    for (const char* name : kFiles) {
        const std::string file = std::string(name) + ".lua";
        files["media/script/" + file] = kelo_test::ReadWholeFile(kelo_test::SourcePath("tests/spine/lua/" + file));
        ASSERT_FALSE(files["media/script/" + file].empty()) << file;
        list += std::string(list.empty() ? "" : ", ") + "'" + name + "'";
    }
    files["media/spine/empty.atlas"] = "";
    files["media/fx/plain.json"] = R"({"maxParticles": 10, "particleLifespan": 2, "duration": -1})";
    files["media/spine/old.json"] = spine::writer::SkeletonWriter().version("3.8.99").bone("root").text();
    const std::string movie =
        R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
          "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
          "for _, name in ipairs({)~" +
        list +
        R"~(}) do local f, e = loadfile('media/script/' .. name .. '.lua', tostring) local ok, err = pcall(f or error, e) trace(name .. ': ' .. (ok and 'ok' or tostring(err))) end"
        }]}]}]})~";
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, files, &error)) << error;
    kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 1 --dt 0.0333333 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* name : kFiles) {
        const auto lines = kelo_test::LinesStartingWith(run.lines, std::string(name) + ":");
        ASSERT_EQ(lines.size(), 1u) << name << "\n" << run.out << run.err;
        EXPECT_EQ(lines[0], std::string(name) + ": ok") << run.err;
    }
}

// The runtime reads files through the context: a skeleton file in the mounted package wins over the file of the
// same name on disk (which is not even valid JSON here).
TEST(SpineInPlayer, PackagedSkeletonFileIsFoundBeforeTheDiskOne) {
    const char* movie = R"~({"header": {"frame_rate": 30, "canvas": [0, 0, 320, 240]},
      "scenes": [{"layers": [{"keyframes": [{"duration": 1, "script":
        "local s, e = package.preload.spine().buildSkeleton('media/spine/pk.json', 'media/spine/hero.atlas') trace('packaged: ' .. tostring(s and s:getAnimationList()[1]) .. ' ' .. tostring(e))"
      }]}]}]})~";
    std::map<std::string, std::string> files = spine_test::HeroFiles();
    files["media/spine/pk.json"] = "{ not a skeleton";
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, files, &error)) << error;
    dir.Write("src/media/spine/pk.json", spine_test::HeroJson());
    const std::string pack = "'" + kelo_test::BinDir() + "/kelo-pack' build '" + dir.Join("src") + "' '" +
                             dir.Join("game") + "/bpk.dat' > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 1 --dt 0.0333333 '" + dir.Join("game") + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    const auto lines = kelo_test::LinesStartingWith(run.lines, "packaged:");
    ASSERT_EQ(lines.size(), 1u) << run.out << run.err;
    EXPECT_EQ(lines[0], "packaged: walk nil");
}

}  // namespace
