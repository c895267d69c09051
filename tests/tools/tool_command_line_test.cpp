// Every tool answers --help and -h with its usage on standard output and refuses an option it does not know, without
// writing any file (a mistyped option once became the name of the output file).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs in `dir`, so any file the tool might write would land there.
ToolRun RunToolIn(const kelo_test::TempDir& dir, const std::string& tool, const std::string& args) {
    const std::string out = dir.Join("tool.out"), err = dir.Join("tool.err");
    const std::string command = "cd '" + dir.Join("work") + "' && '" + kelo_test::BinDir() + "/" + tool + "' " + args +
                                " > '" + out + "' 2> '" + err + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = kelo_test::ReadWholeFile(out);
    run.err = kelo_test::ReadWholeFile(err);
    return run;
}

bool Empty(const kelo_test::TempDir& dir) { return std::filesystem::is_empty(dir.Join("work")); }

class ToolCommandLine : public ::testing::TestWithParam<const char*> {};

TEST_P(ToolCommandLine, HelpPrintsTheUsageAndUnknownOptionsAreRefused) {
    const std::string tool = GetParam();
    kelo_test::TempDir dir;
    std::filesystem::create_directories(dir.Join("work"));
    for (const char* help : {"--help", "-h"}) {
        // Alone, and after what would otherwise be the output file.
        for (const std::string& args : {std::string(help), std::string("out.x ") + help}) {
            const ToolRun run = RunToolIn(dir, tool, args);
            EXPECT_EQ(run.status, 0) << tool << " " << args << "\n" << run.err;
            EXPECT_EQ(run.out.rfind("usage: " + tool + " ", 0), 0u) << tool << " " << args << "\n" << run.out;
            EXPECT_EQ(run.err, "") << tool << " " << args;
            EXPECT_TRUE(Empty(dir)) << tool << " " << args << " wrote a file";
        }
    }
    for (const std::string& args : {std::string("--frobnicate"), std::string("out.x --frobnicate")}) {
        const ToolRun run = RunToolIn(dir, tool, args);
        EXPECT_EQ(run.status, 2) << tool << " " << args;
        EXPECT_EQ(run.err.rfind(tool + ": unknown option --frobnicate\nusage: " + tool + " ", 0), 0u)
            << tool << " " << args << "\n"
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Empty(dir)) << tool << " " << args << " wrote a file";
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolCommandLine,
                         ::testing::Values("kelo-movie", "kelo-pack", "kelo-image", "kelo-font", "kelo-sound",
                                           "kelo-particle", "kelo-skeleton"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.erase(0, 5);  // "kelo-"
                             return name;
                         });

}  // namespace
