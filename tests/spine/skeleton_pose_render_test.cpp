// Skeletons drawn by gamehost where the atlas or the pose, not the item, decides what shows: a premultiplied and a
// straight atlas of the same art, and a skeleton whose item lies off screen while its arm reaches into view.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace {

using kelo_test::NearColour;

using S = std::string;

const char kPoseMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x404040", "fit_mode": 1, "canvas": [0, 0, 320, 64]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 10,
    "script": "if not drawn then drawn = true local f, e = loadfile('media/script/scene.lua', tostring) if not f then trace(e) end f() end"}]}]}]
})";

const char kPoseScene[] = R"(
local spine = package.preload.spine()
local function show(json, atlas, x, y)
  local s = assert(spine.buildSkeleton(json, atlas))
  s:update(0)
  local o = game:CreateObject(s, "s" .. x)
  o:SetPos(x, y)
  return s, o
end
show("media/spine/square.json", "media/spine/straight.atlas", 24, 32)
show("media/spine/square.json", "media/spine/pma.atlas", 72, 32)
-- The item sits 150 px left of the screen; the arm's bone is 200 px right of it.
local _, far = show("media/spine/reach.json", "media/spine/straight.atlas", -150, 52)
trace("reach drawn bounds " .. table.concat({far:GetRendererRect()}, " "))
trace("scene ready")
)";

// The same half-transparent colours, stored straight and premultiplied: orange at alpha 128 on the left, white at
// alpha 64 on the right.
std::string Page(bool premultiplied) {
    std::vector<uint8_t> px(32 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &px[static_cast<size_t>((y * 32 + x) * 4)];
            const bool left = x < 16;
            const int r = 255, g = left ? 160 : 255, b = left ? 0 : 255, a = left ? 128 : 64;
            p[0] = static_cast<uint8_t>(premultiplied ? r * a / 255 : r);
            p[1] = static_cast<uint8_t>(premultiplied ? g * a / 255 : g);
            p[2] = static_cast<uint8_t>(premultiplied ? b * a / 255 : b);
            p[3] = static_cast<uint8_t>(a);
        }
    return kelo_test::EncodePng(32, 16, px);
}

std::string Atlas(const S& page, bool pma) {
    spine::writer::AtlasWriter a;
    a.page(page, 32, 16, pma);
    a.region({"orange", 0, 0, 16, 16});
    a.region({"white", 16, 0, 16, 16});
    return a.text();
}

std::string SquareJson() {
    spine::writer::SkeletonWriter w;
    w.bone("root").bone("side", "root", {{"x", 16.0}});
    w.slot("a", "root", {{"attachment", S("orange")}}).slot("b", "side", {{"attachment", S("white")}});
    w.attachment("default", "a", "orange", {{"width", 16.0}, {"height", 16.0}});
    w.attachment("default", "b", "white", {{"width", 16.0}, {"height", 16.0}});
    return w.text();
}

std::string ReachJson() {
    spine::writer::SkeletonWriter w;
    w.bone("root").bone("arm", "root", {{"x", 200.0}});
    w.slot("arm", "arm", {{"attachment", S("orange")}});
    w.attachment("default", "arm", "orange", {{"width", 16.0}, {"height", 16.0}});
    return w.text();
}

// c over the 0x40 grey background at alpha a (0..255): premultiplied source over.
uint32_t Over(int r, int g, int b, int a) {
    auto ch = [&](int c) { return uint32_t(c * a / 255 + 0x40 * (255 - a) / 255); };
    return ch(r) << 16 | ch(g) << 8 | ch(b);
}

TEST(SkeletonPoseRender, PremultipliedAndStraightAtlasesGiveTheSamePixelsAndThePoseDecidesCulling) {
    const std::map<S, S> files = {{"media/spine/square.json", SquareJson()},
                                  {"media/spine/reach.json", ReachJson()},
                                  {"media/spine/straight.atlas", Atlas("straight.png", false)},
                                  {"media/spine/straight.png", Page(false)},
                                  {"media/spine/pma.atlas", Atlas("pma.png", true)},
                                  {"media/spine/pma.png", Page(true)},
                                  {"media/script/scene.lua", kPoseScene}};
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kPoseMovie, files, &error)) << error;
    const S png = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 3 --dt 0.0334 --size 320x64 --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "scene ready").size(), 1u) << run.out << run.err;
    // The pose culls but is not reported: the renderer's rectangle is all zero.
    const auto bounds = kelo_test::LinesStartingWith(run.lines, "reach drawn bounds ");
    ASSERT_EQ(bounds.size(), 1u);
    std::istringstream in(bounds[0].substr(std::string("reach drawn bounds ").size()));
    float x = 1, y = 1, w = 1, h = 1;
    in >> x >> y >> w >> h;
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_FLOAT_EQ(w, 0);
    EXPECT_FLOAT_EQ(h, 0);

    const kelo_test::Screenshot shot(png);
    ASSERT_TRUE(shot.Loaded()) << png;
    ASSERT_EQ(shot.w, 320);
    ASSERT_EQ(shot.h, 64);
    const uint32_t orange = Over(255, 160, 0, 128), white = Over(255, 255, 255, 64);
    for (int dx : {-4, 0, 4}) {
        const uint32_t straightOrange = shot.At(24 + dx, 32), pmaOrange = shot.At(72 + dx, 32);
        const uint32_t straightWhite = shot.At(40 + dx, 32), pmaWhite = shot.At(88 + dx, 32);
        EXPECT_TRUE(NearColour(straightOrange, orange, 3)) << std::hex << straightOrange << " want " << orange;
        EXPECT_TRUE(NearColour(straightWhite, white, 3)) << std::hex << straightWhite << " want " << white;
        EXPECT_TRUE(NearColour(pmaOrange, straightOrange, 2)) << std::hex << pmaOrange << " vs " << straightOrange;
        EXPECT_TRUE(NearColour(pmaWhite, straightWhite, 2)) << std::hex << pmaWhite << " vs " << straightWhite;
    }
    // The arm of the skeleton whose item is off screen, at 200 - 150 = 50, below the squares.
    EXPECT_TRUE(NearColour(shot.At(50, 52), orange, 3)) << std::hex << shot.At(50, 52);
    EXPECT_TRUE(NearColour(shot.At(50, 32), 0x404040, 1)) << std::hex << shot.At(50, 32);
}

}  // namespace
