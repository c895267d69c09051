// The game of docs/first-game.md, built and played as the guide says: the guide shows its files as they are, the
// movie builds without warnings, the scripted clicks and key give the traces the guide promises, and the last frame
// shows the box where the clicks sent it.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"

namespace {

// Both paths are relative to the source tree and are resolved through SourcePath.
const char kFirstGameGuide[] = "docs/first-game.md";
const char kGameDir[] = "docs/first-game/";

struct Rgb {
    int r, g, b;
};

TEST(FirstGame, TheGuidesGameBuildsAndPlaysAsTheGuideSays) {
    const std::string guide = kelo_test::ReadWholeFile(kelo_test::SourcePath(kFirstGameGuide));
    ASSERT_FALSE(guide.empty()) << "cannot read " << kelo_test::SourcePath(kFirstGameGuide);
    const std::string gameDir = kelo_test::SourcePath(kGameDir);
    const std::string movie = kelo_test::ReadWholeFile(gameDir + "movie.json");
    const std::string main = kelo_test::ReadWholeFile(gameDir + "media/script/main.lua");
    const std::string input = kelo_test::ReadWholeFile(gameDir + "input.txt");
    // Each game file must appear word for word in the guide, so editing either one alone fails
    // here.
    for (const std::string* file : {&movie, &main, &input}) {
        ASSERT_FALSE(file->empty());
        EXPECT_NE(guide.find(*file), std::string::npos) << "the guide no longer shows this file as it is:\n" << *file;
    }

    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {{"media/script/main.lua", main}}, &error)) << error;
    // An empty build log means the movie built without warnings.
    EXPECT_EQ(kelo_test::ReadWholeFile(dir.Join("game.build.log")), "") << "kelo-movie warned";
    const std::string inputFile = dir.Write("input.txt", input);
    const std::string png = dir.Join("shot.png");
    // Forty headless frames of 0.0334 s at 320x240 play the scripted input from input.txt, then
    // save the last frame as a PNG.
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 40 --dt 0.0334 --size 320x240 --input '" + inputFile +
                                        "' --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // The traces in order: the ready line, two hits, one miss at the canvas centre, and the final
    // score of 2.
    const std::vector<std::string> expected = {"ready", "hit 1", "miss at 160,120", "hit 2", "score 2"};
    EXPECT_EQ(run.lines, expected) << run.out;
    EXPECT_EQ(run.err, "");
    // The guide must also show each promised trace line.
    for (const std::string& line : expected) EXPECT_NE(guide.find(line), std::string::npos) << line;

    int w = 0, h = 0, n = 0;
    // Asking for 4 channels yields RGBA whatever n reports, which the 4-byte stride below relies
    // on.
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &n, 4);
    ASSERT_NE(pixels, nullptr) << png;
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 240);
    const struct {
        int x, y;
        Rgb colour;
        const char* what;
    } probes[] = {
        {280, 120, {0xE0, 0x50, 0x50}, "the box after two hits (x 260-300)"},
        {160, 120, {0x20, 0x30, 0x40}, "the background where the box started"},
        {10, 230, {0x40, 0x80, 0x40}, "the ground at the end of its tween (y 220-240)"},
        {10, 210, {0x20, 0x30, 0x40}, "the background above the ground, which slid down from y 200"},
    };
    for (const auto& p : probes) {
        // Row-major RGBA offset. For example, (280, 120) gives (120 * 320 + 280) * 4 = 154720.
        const unsigned char* px = pixels + (p.y * w + p.x) * 4;
        EXPECT_EQ(px[0], p.colour.r) << p.what;
        EXPECT_EQ(px[1], p.colour.g) << p.what;
        EXPECT_EQ(px[2], p.colour.b) << p.what;
    }
    stbi_image_free(pixels);
}

}  // namespace
