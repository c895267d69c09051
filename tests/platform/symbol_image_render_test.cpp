// Image symbols end to end: gamehost plays a bundle whose images kelo-image drew, one a plain file and one a frame
// of a texture pack listed in media/imagepack/pack.xml, and the screenshot shows each where the movie puts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

using kelo_test::TempDir;

// Canvas = screen, so canvas units are screenshot pixels (y down).
const char kSymbolImageMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "symbols": [
    {"type": "image", "name": "Quad", "file": "quad.png"},
    {"type": "image", "name": "Frame", "file": "f.png"},
    {"type": "image", "name": "Missing", "file": "missing.png"}
  ],
  "scenes": [{"layers": [{"name": "images", "keyframes": [{"duration": 10, "elements": [
    {"type": "symbol", "symbol": "Quad", "x": 8, "y": 8},
    {"type": "symbol", "symbol": "Frame", "x": 40, "y": 24},
    {"type": "symbol", "symbol": "Missing", "x": 40, "y": 4}
  ]}]}]}]
})";

const char kPackList[] = R"(<packs><list fileName="atlas.json" root="media/image/"/></packs>)";

bool SymbolImageTool(const std::string& args) {
    return std::system((kelo_test::BinDir() + "/kelo-image " + args + " > /dev/null").c_str()) == 0;
}

TEST(SymbolImageRender, PlainImagesAndPackFramesDrawWhereTheMoviePutsThem) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(
        kelo_test::MakeGameBundle(dir, "game", kSymbolImageMovie, {{"media/imagepack/pack.xml", kPackList}}, &error))
        << error;
    const std::string game = dir.Join("game");
    std::filesystem::create_directories(game + "/media/image");
    ASSERT_TRUE(SymbolImageTool("quad 16 16 0xFF0000 0x00FF00 0x0000FF 0xFFFF00 '" + game + "/media/image/quad.png'"));
    // The frame sits after another one in its atlas, so a wrong frame offset shows as the wrong colour.
    ASSERT_TRUE(SymbolImageTool("fill 10 10 0x00FFFF '" + dir.Join("pad.png") + "'"));
    ASSERT_TRUE(SymbolImageTool("fill 12 12 0xFF00FF '" + dir.Join("f.png") + "'"));
    ASSERT_TRUE(SymbolImageTool("atlas '" + game + "/media/imagepack/atlas.png' '" + game +
                                "/media/imagepack/atlas.json' " + "pad.png='" + dir.Join("pad.png") + "' f.png='" +
                                dir.Join("f.png") + "'"));

    const struct {
        int x, y;
        uint32_t colour;
        const char* what;
    } probes[] = {
        {10, 10, 0xFF0000, "quad top left"},
        {21, 10, 0x00FF00, "quad top right"},
        {10, 21, 0x0000FF, "quad bottom left"},
        {21, 21, 0xFFFF00, "quad bottom right"},
        {6, 6, 0x000000, "left of and above the quad"},
        {26, 26, 0x000000, "past the quad"},
        {41, 25, 0xFF00FF, "frame's first texel"},
        {50, 34, 0xFF00FF, "frame's last texel"},
        {53, 37, 0x000000, "past the frame"},
        {44, 8, 0x000000, "missing image draws nothing"},
    };
    for (const char* api : {"", "--gles1"}) {
        const std::string png = dir.Join(std::string("shot") + api + ".png");
        const kelo_test::GameHostRun run =
            kelo_test::RunGameHost(dir, std::string("--headless --frames 3 --dt 0.0334 --size 64x48 ") + api +
                                            " --screenshot '" + png + "' '" + game + "'");
        ASSERT_EQ(run.status, 0) << api << " " << run.err;
        const kelo_test::Screenshot shot(png);
        ASSERT_TRUE(shot.Loaded()) << png;
        ASSERT_EQ(shot.w, 64);
        ASSERT_EQ(shot.h, 48);
        for (const auto& p : probes)
            EXPECT_EQ(shot.At(p.x, p.y), p.colour) << api << " " << p.what << " at " << p.x << "," << p.y;
    }
}

}  // namespace
