// A game shipped as app.kelo plus one resource package plays exactly like the same game as loose files: the same
// traces and the same last frame, whether the package is stored, deflated or has its scripts enciphered (only loadfile
// reads enciphered entries). With a package mounted,
// scripts come from the package alone and carry the shortened path as their chunk name.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Images from the movie's library (one loose image, one frame of a texture pack), scripts in two folders, JSON and
// XML data read by the scripts, and a keyframe script that starts it all through the resource directory.
const char kPackagedGameMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x102030", "fit_mode": 1, "canvas": [0, 0, 128, 96]},
  "symbols": [
    {"type": "image", "name": "Tile", "file": "tile.png"},
    {"type": "image", "name": "Disc", "file": "disc.png"}
  ],
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 4,
    "elements": [
      {"type": "symbol", "symbol": "Tile", "x": 8, "y": 8},
      {"type": "symbol", "symbol": "Disc", "x": 72, "y": 40}
    ],
    "script": "if not started then started = true local main = loadfile(sys.getResourcePath() .. '/media/script/main.lua', sys.tosysstring) if type(main) == 'function' then main() else trace('game: no main') end end"
  }]}]}]
})";

const char kPackagedGameMain[] = R"(local R = sys.getResourcePath()
local helpers = loadfile(R .. "/media/script/lib/helpers.lua", tostring)
if type(helpers) ~= "function" then trace("game: no helpers") return end
local h = helpers()
local level = json.parseFile("media/data/level.json")
trace("game: level " .. level.name .. " with " .. #level.waves .. " waves, total " .. h.sum(level.waves))
local items = package.preload.xml().parseFile(R .. "/media/data/items.xml")
local names = {}
for _, item in ipairs(items[1]) do
  if type(item) == "table" then names[#names + 1] = item.name end
end
trace("game: items " .. table.concat(names, ","))
local broken = loadfile(R .. "/media/script/broken.lua", tostring)
trace("game: broken gives a " .. type(broken))
trace("game: ready")
)";

const char kHelpers[] = R"(local M = {}
function M.sum(t) local s = 0 for _, v in ipairs(t) do s = s + v end return s end
return M
)";

bool PackagedGameRunTool(const std::string& command) { return std::system((command + " > /dev/null").c_str()) == 0; }

std::string PackagedGameTool(const std::string& name) { return "'" + kelo_test::BinDir() + "/" + name + "'"; }

// The loose game in dir/loose; returns false with a reason when a tool fails.
bool MakeLooseGame(const kelo_test::TempDir& dir, std::string* error) {
    if (!kelo_test::MakeGameBundle(
            dir, "loose", kPackagedGameMovie,
            {{"media/script/main.lua", kPackagedGameMain},
             {"media/script/lib/helpers.lua", kHelpers},
             {"media/script/broken.lua", "return (\n"},
             {"media/data/level.json", R"({"name": "caves", "waves": [3, 5, 8]})"},
             {"media/data/items.xml", "<items><item name=\"key\"/><item name=\"lamp\"/><item name=\"rope\"/></items>"},
             {"media/imagepack/pack.xml", "<packs><list fileName=\"atlas.json\" root=\"media/image/\"/></packs>"}},
            error))
        return false;
    const std::string media = dir.Join("loose/media");
    fs::create_directories(dir.Join("frames"));
    fs::create_directories(media + "/image");
    const bool ok =
        PackagedGameRunTool(PackagedGameTool("kelo-image") + " checker 32 32 8 0xFFF0F0F0 0xFF3070D0 '" + media +
                            "/image/tile.png'") &&
        PackagedGameRunTool(PackagedGameTool("kelo-image") + " disc 24 0xFFFF9020 '" + dir.Join("frames/disc.png") +
                            "'") &&
        PackagedGameRunTool(PackagedGameTool("kelo-image") + " atlas '" + media + "/imagepack/atlas.png' '" + media +
                            "/imagepack/atlas.json' disc.png='" + dir.Join("frames/disc.png") + "'");
    if (!ok) *error = "kelo-image failed";
    return ok;
}

// dir/name holds app.kelo and bpk.dat (made from the loose game's media/ with the pack options) and nothing else.
bool MakePackagedGame(const kelo_test::TempDir& dir, const std::string& name, const std::string& packOptions) {
    const std::string source = dir.Join(name + "-src");
    fs::create_directories(source);
    fs::copy(dir.Join("loose/media"), source + "/media", fs::copy_options::recursive);
    fs::create_directories(dir.Join(name));
    fs::copy_file(dir.Join("loose/app.kelo"), dir.Join(name + "/app.kelo"));
    return PackagedGameRunTool(PackagedGameTool("kelo-pack") + " build '" + source + "' '" +
                               dir.Join(name + "/bpk.dat") + "' " + packOptions);
}

struct Played {
    kelo_test::GameHostRun run;
    std::string screenshot;
};

Played PackagedGamePlay(const kelo_test::TempDir& dir, const std::string& name) {
    Played played;
    const std::string shot = dir.Join(name + ".png");
    played.run = kelo_test::RunGameHost(dir, "--headless --frames 4 --dt 0.0333333 --size 128x96 --screenshot '" +
                                                 shot + "' '" + dir.Join(name) + "'");
    played.screenshot = kelo_test::ReadWholeFile(shot);
    return played;
}

struct PackagedCase {
    const char* name;
    const char* packOptions;
};

void PrintTo(const PackagedCase& c, std::ostream* os) { *os << c.name; }

// The colour at (x, y) of a PNG as 0xRRGGBB, or -1 when it cannot be read.
long PixelAt(const std::string& png, int x, int y) {
    int w = 0, h = 0, n = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()),
                                                  int(png.size()), &w, &h, &n, 4);
    if (!pixels) return -1;
    long rgb = -1;
    if (x < w && y < h) {
        const unsigned char* p = pixels + (size_t(y) * w + x) * 4;
        rgb = long(p[0]) << 16 | long(p[1]) << 8 | p[2];
    }
    stbi_image_free(pixels);
    return rgb;
}

class PackagedGame : public ::testing::TestWithParam<PackagedCase> {};

TEST_P(PackagedGame, PlaysLikeTheLooseFiles) {
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(MakeLooseGame(dir, &error)) << error;
    ASSERT_TRUE(MakePackagedGame(dir, "packed", GetParam().packOptions));

    const Played loose = PackagedGamePlay(dir, "loose");
    const Played packed = PackagedGamePlay(dir, "packed");
    ASSERT_EQ(loose.run.status, 0) << loose.run.err;
    ASSERT_EQ(packed.run.status, 0) << packed.run.err;
    const std::vector<std::string> expected = {"game: level caves with 3 waves, total 16", "game: items key,lamp,rope",
                                               "game: broken gives a string", "game: ready"};
    EXPECT_EQ(kelo_test::LinesStartingWith(loose.run.lines, "game: "), expected) << loose.run.out << loose.run.err;
    EXPECT_EQ(packed.run.lines, loose.run.lines) << packed.run.err;
    // Both images are drawn: the loose tile, and the disc from the texture pack.
    EXPECT_EQ(PixelAt(loose.screenshot, 10, 10), 0xF0F0F0);
    EXPECT_EQ(PixelAt(loose.screenshot, 84, 52), 0xFF9020);
    EXPECT_TRUE(packed.screenshot == loose.screenshot) << "the packaged game's last frame differs from the loose one's";
}

INSTANTIATE_TEST_SUITE_P(Storage, PackagedGame,
                         ::testing::Values(PackagedCase{"Stored", "--store '*'"}, PackagedCase{"Deflated", ""},
                                           PackagedCase{"EncipheredScripts", "--encrypt '*.lua'"}),
                         [](const ::testing::TestParamInfo<PackagedCase>& info) {
                             return std::string(info.param.name);
                         });

// The demo as it is built, packed whole (its scripts enciphered) next to its movie, plays a second of pointer presses
// with the same traces and the same last frame as its loose files.
TEST(PackagedGame, TheDemoPlaysFromOnePackage) {
    const std::string demo = KELO_DEMO_DIR;
    ASSERT_TRUE(fs::exists(demo + "/app.kelo")) << demo;
    kelo_test::TempDir dir;
    fs::create_directories(dir.Join("src"));
    for (const std::string part : {"media", "movies"}) {
        if (fs::exists(demo + "/" + part))
            fs::copy(demo + "/" + part, dir.Join("src/" + part), fs::copy_options::recursive);
    }
    fs::create_directories(dir.Join("packed"));
    fs::copy_file(demo + "/app.kelo", dir.Join("packed/app.kelo"));
    ASSERT_TRUE(PackagedGameRunTool(PackagedGameTool("kelo-pack") + " build '" + dir.Join("src") + "' '" +
                                    dir.Join("packed/bpk.dat") + "' --encrypt 'media/script/*'"));
    dir.Write("presses.txt", "5 down 1 300 300\n6 up 1 300 300\n20 down 1 500 200\n21 up 1 500 200\n");
    auto play = [&](const std::string& bundle, const std::string& shot) {
        Played played;
        played.run = kelo_test::RunGameHost(dir, "--headless --frames 30 --dt 0.0333333 --input '" +
                                                     dir.Join("presses.txt") + "' --screenshot '" + dir.Join(shot) +
                                                     "' '" + bundle + "'");
        played.screenshot = kelo_test::ReadWholeFile(dir.Join(shot));
        return played;
    };
    const Played loose = play(demo, "loose.png");
    const Played packed = play(dir.Join("packed"), "packed.png");
    ASSERT_EQ(loose.run.status, 0) << loose.run.err;
    ASSERT_EQ(packed.run.status, 0) << packed.run.err;
    EXPECT_EQ(kelo_test::LinesStartingWith(loose.run.lines, "demo: ready").size(), 1u) << loose.run.out;
    EXPECT_EQ(kelo_test::LinesStartingWith(loose.run.lines, "demo: figure plays").size(), 2u) << loose.run.out;
    EXPECT_EQ(packed.run.lines, loose.run.lines) << packed.run.err;
    ASSERT_FALSE(loose.screenshot.empty());
    EXPECT_TRUE(packed.screenshot == loose.screenshot) << "the packaged demo's last frame differs from the loose one's";
}

// With a package mounted, loadfile reads the package alone: a loose script next to it is not found, and chunk names
// are the package paths, where a loose game's carry the whole path.
TEST(PackagedGameScripts, PackageHidesLooseScriptsAndNamesChunksShort) {
    kelo_test::TempDir dir;
    const std::string movie = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2,
    "script": "if not started then started = true local R = sys.getResourcePath() for _, name in ipairs({'packed', 'loose', 'broken'}) do local f = loadfile(R .. '/media/script/' .. name .. '.lua', tostring) trace('probe: ' .. name .. ' ' .. (type(f) == 'function' and tostring(f()) or tostring(f))) end trace('probe: short ' .. tostring(loadfile(R .. '/', tostring))) end"
  }]}]}]
})";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie,
                                          {{"media/script/loose.lua", "return 'loose file'"},
                                           {"media/script/broken.lua", "return (\n"}},
                                          &error))
        << error;
    // Loose: both loose scripts load; the broken one is named like a file of Lua's own loader, its path shortened from
    // the left so the file name stays.
    kelo_test::GameHostRun run = kelo_test::RunGameHost(dir, "--headless --frames 2 '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> probes = kelo_test::LinesStartingWith(run.lines, "probe: ");
    ASSERT_EQ(probes.size(), 4u) << run.out;
    EXPECT_EQ(probes[0], "probe: packed nil");
    EXPECT_EQ(probes[1], "probe: loose loose file");
    EXPECT_EQ(probes[2].rfind("probe: broken ", 0), 0u) << probes[2];
    EXPECT_NE(probes[2].find("/media/script/broken.lua:2:"), std::string::npos) << probes[2];
    EXPECT_EQ(probes[2].find("[string"), std::string::npos) << probes[2];

    // Packaged: the package holds packed.lua and broken.lua; loose.lua stays on disk next to it.
    dir.Write("src/media/script/packed.lua", "return 'from the package'");
    dir.Write("src/media/script/broken.lua", "return (\n");
    ASSERT_TRUE(PackagedGameRunTool(PackagedGameTool("kelo-pack") + " build '" + dir.Join("src") + "' '" +
                                    dir.Join("game/bpk.dat") + "'"));
    run = kelo_test::RunGameHost(dir, "--headless --frames 2 '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    probes = kelo_test::LinesStartingWith(run.lines, "probe: ");
    ASSERT_EQ(probes.size(), 4u) << run.out;
    EXPECT_EQ(probes[0], "probe: packed from the package");
    EXPECT_EQ(probes[1], "probe: loose nil");
    EXPECT_EQ(probes[2].rfind("probe: broken media/script/broken.lua:2:", 0), 0u) << probes[2];
    EXPECT_EQ(probes[3], "probe: short nil");
}

// A package with no entries still hides every loose script.
TEST(PackagedGameScripts, EmptyPackageHidesLooseScripts) {
    kelo_test::TempDir dir;
    const std::string movie = R"({
  "header": {"frame_rate": 30, "background": "0x000000", "fit_mode": 1, "canvas": [0, 0, 64, 48]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 2,
    "script": "if not started then started = true trace('probe: ' .. type(loadfile(sys.getResourcePath() .. '/media/script/loose.lua', tostring))) end"
  }]}]}]
})";
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", movie, {{"media/script/loose.lua", "return 1"}}, &error))
        << error;
    fs::create_directories(dir.Join("empty"));
    ASSERT_TRUE(PackagedGameRunTool(PackagedGameTool("kelo-pack") + " build '" + dir.Join("empty") + "' '" +
                                    dir.Join("game/bpk.dat") + "'"));
    const kelo_test::GameHostRun run =
        kelo_test::RunGameHost(dir, "--headless --frames 2 '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(kelo_test::LinesStartingWith(run.lines, "probe: "), std::vector<std::string>{"probe: nil"}) << run.out;
}

}  // namespace
