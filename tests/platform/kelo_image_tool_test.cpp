// kelo-image: what it draws, and arguments it refuses without writing anything.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace {

// The tool's exit status, run in the test's folder; -1 when it did not exit.
int ImageTool(const kelo_test::TempDir& dir, const std::string& args) {
    const std::string tool = std::filesystem::absolute(kelo_test::BinDir() + "/kelo-image").string();
    const std::string command = "cd '" + dir.path() + "' && '" + tool + "' " + args + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KeloImageTool, DrawsStraightRgbaWithColour1InTheTopLeftCell) {
    kelo_test::TempDir dir;
    ASSERT_EQ(ImageTool(dir, "checker 8 4 2 0x80FF0000 0x0000FF out.png"), 0);
    int w = 0, h = 0, n = 0;
    unsigned char* p = stbi_load(dir.Join("out.png").c_str(), &w, &h, &n, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    const unsigned char first[4] = {0xFF, 0, 0, 0x80}, second[4] = {0, 0, 0xFF, 0xFF};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p[i], first[i]);                    // (0, 0)
        EXPECT_EQ(p[2 * 4 + i], second[i]);           // (2, 0)
        EXPECT_EQ(p[(2 * 8 + 2) * 4 + i], first[i]);  // (2, 2)
    }
    stbi_image_free(p);
}

TEST(KeloImageTool, RefusesBadArguments) {
    kelo_test::TempDir dir;
    dir.Write("bad.png", "not an image");
    const char* cases[] = {
        "fill 0 4 0xFF0000 out.png",
        "fill 4097 4 0xFF0000 out.png",
        "fill 4 4x 0xFF0000 out.png",
        "fill 4 4 0xFF00 out.png",
        "fill 4 4 red out.png",
        "fill 4 4 -0xFF0000 out.png",
        "checker 4 4 0 0xFF0000 0x00FF00 out.png",
        "disc 8 0xFF0000",
        "atlas out.png out.json",
        "atlas out.png out.json noequals",
        "atlas out.png out.json a.png=missing.png",
        "atlas out.png out.json a.png=bad.png",
        "spiral 4 4 out.png",
    };
    for (const char* args : cases) {
        const int status = ImageTool(dir, args);
        EXPECT_TRUE(status == 1 || status == 2) << args << ": exit status " << status;
        EXPECT_FALSE(std::filesystem::exists(dir.Join("out.png"))) << args;
        EXPECT_FALSE(std::filesystem::exists(dir.Join("out.json"))) << args;
    }
}

}  // namespace
