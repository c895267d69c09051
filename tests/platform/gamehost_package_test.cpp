// A game whose scripts live only in its resource package, enciphered or not, plays through gamehost.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// Names a storage variant and the extra kelo-pack options that produce it.
struct HostPackCase {
    const char* name;
    const char* packOptions;
};

// Prints a case by its name.
void PrintTo(const HostPackCase& c, std::ostream* os) { *os << c.name; }

class GameHostPackage : public ::testing::TestWithParam<HostPackCase> {};

TEST_P(GameHostPackage, PackagedMainScriptRuns) {
    kelo_test::TempDir dir;
    // The absolute bundle path is spliced into the frame script so that loadfile names the
    // packaged entry by its full path; a missing entry is traced as "no main: ...".
    const std::string bundle = dir.Join("game");
    // Scripts name package entries by their full path: the resource directory, then the entry's name.
    const std::string movie =
        R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2,
    "script": "if not loaded then loaded = true local f = loadfile(')" +
        bundle +
        R"(/media/script/main.lua', tostring) if type(f) == 'function' then f() else trace('no main: ' .. tostring(f)) end end"
  }]}]}]
})";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {}, &error)) << error;
    // Written under src, not the bundle, so the script exists only inside the package.
    dir.Write("src/media/script/main.lua", "trace('packaged main ' .. 6 * 7)\n");
    // Packs src into bpk.dat in the bundle with the case's options, discarding the tool's standard
    // output.
    const std::string pack = "'" + kelo_test::BinDir() + "/kelo-pack' build '" + dir.Join("src") + "' '" + bundle +
                             "/bpk.dat' " + GetParam().packOptions + " > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);

    const kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, "--headless --frames 2 '" + bundle + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(run.lines.empty()) << run.err;
    // The first trace must be the packaged script's, with 6 * 7 worked out by Lua as 42.
    EXPECT_EQ(run.lines[0], "packaged main 42") << run.out << run.err;
}

// Three packings of the same script: default options, enciphered entries, and enciphered entries
// with --store '*'.
INSTANTIATE_TEST_SUITE_P(Storage, GameHostPackage,
                         ::testing::Values(HostPackCase{"Deflated", ""}, HostPackCase{"Enciphered", "--encrypt '*'"},
                                           HostPackCase{"EncipheredStored", "--encrypt '*' --store '*'"}),
                         [](const ::testing::TestParamInfo<HostPackCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
