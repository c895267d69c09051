// Switching straight from one full skin to another draws what switching through nil does. The old skin's
// attachments left on their slots hang on bones only that skin brings: a slot on such a bone, and a mesh weighted to
// one, is not drawn, since those bones are no longer posed (drawn, a mesh half on posed bones and half on stale ones
// stretches into a streak).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/support/game_bundle.h"
#include "tests/support/screenshot.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace {

using S = std::string;
using V = std::vector<double>;
using spine::writer::Fields;

// A weighted quad of a region of the page below: bottom-left, bottom-right, top-right, top-left, each on one bone
// (index, x, y in that bone's space).
Fields WeightedQuad(const char* region, const V (&corners)[4]) {
    V vertices;
    for (const V& c : corners) vertices.insert(vertices.end(), {1, c[0], c[1], c[2], 1});
    return {{"type", S("mesh")},
            {"path", S(region)},
            {"uvs", V{0, 1, 1, 1, 1, 0, 0, 0}},
            {"triangles", V{0, 1, 2, 2, 3, 0}},
            {"vertices", vertices},
            {"hull", 4.0},
            {"width", 16.0},
            {"height", 16.0}};
}

// Two full skins over shared slots. girl: a red body stretched down to her skirt bone, a green skirt on it, blue hair
// from the head up to her hair bone. boy: a white body on the torso, a green cap from the head up to his cap bone.
// "bob" lifts the whole figure, so bones left unposed fall behind the rest.
std::string MixJson() {
    spine::writer::SkeletonWriter w;
    w.bone("root").bone("torso", "root", {{"y", 30.0}}).bone("head", "torso", {{"y", 40.0}});  // bones 1, 2
    w.bone("girl-hair", "head", {{"y", 20.0}, {"skin", true}});                                // 3
    w.bone("girl-skirt", "torso", {{"y", -20.0}, {"skin", true}});                             // 4
    w.bone("boy-cap", "head", {{"y", 10.0}, {"skin", true}});                                  // 5
    w.slot("body", "torso", {{"attachment", S("body")}})
        .slot("skirt", "girl-skirt", {{"attachment", S("skirt")}})
        .slot("hair", "head", {{"attachment", S("hair")}})
        .slot("cap", "head", {{"attachment", S("cap")}});
    w.attachment("girl", "body", "body", WeightedQuad("red", {{4, -12, 0}, {4, 12, 0}, {1, 12, 20}, {1, -12, 20}}));
    w.attachment("girl", "skirt", "skirt", {{"path", S("green")}, {"width", 30.0}, {"height", 8.0}});
    w.attachment("girl", "hair", "hair", WeightedQuad("blue", {{2, -10, 0}, {2, 10, 0}, {3, 10, 0}, {3, -10, 0}}));
    w.attachment("boy", "body", "body",
                 WeightedQuad("white", {{1, -10, -20}, {1, 10, -20}, {1, 10, 20}, {1, -10, 20}}));
    w.attachment("boy", "cap", "cap", WeightedQuad("green", {{2, -8, 0}, {2, 8, 0}, {5, 8, 4}, {5, -8, 4}}));
    w.skinBones("girl", {"girl-hair", "girl-skirt"}).skinBones("boy", {"boy-cap"});
    w.boneKey("bob", "root", "translate", {{"time", 0.0}, {"y", 0.0}});
    w.boneKey("bob", "root", "translate", {{"time", 1.0}, {"y", 16.0}});
    return w.text();
}

// A page of four 32 x 32 blocks, red, green, blue and white, each holding the 16 x 16 region of its colour in its
// middle, so filtering at a region's edge picks up nothing else.
std::map<S, S> MixPage() {
    spine::writer::AtlasWriter atlas;
    atlas.page("mix.png", 128, 32);
    const char* names[] = {"red", "green", "blue", "white"};
    const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    for (int i = 0; i < 4; ++i) atlas.region({names[i], 32 * i + 8, 8, 16, 16});
    std::vector<uint8_t> rgba(128 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * 128 + x) * 4)];
            const uint32_t c = colours[x / 32];
            p[0] = uint8_t(c >> 16);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c);
            p[3] = 255;
        }
    return {{"media/spine/mix.atlas", atlas.text()}, {"media/spine/mix.png", kelo_test::EncodePng(128, 32, rgba)}};
}

const char kSkinSwitchMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x404040", "fit_mode": 1, "canvas": [0, 0, 480, 120]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 10,
    "script": "if not drawn then drawn = true local f, e = loadfile('media/script/scene.lua', tostring) if not f then trace(e) end f() end"}]}]}]
})";

// The girl alone at x 80, then the boy straight after her at 240 and through nil at 400: each dressed, posed a
// quarter second into "bob", dressed again and posed another quarter second.
const char kSkinSwitchScene[] = R"(
local spine = package.preload.spine()
local function show(x, name, second)
  local s = assert(spine.buildSkeleton("media/spine/mix.json", "media/spine/mix.atlas"))
  assert(s:setAnimation(0, "bob", true))
  assert(s:setSkin("girl"))
  s:update(0.25)
  for _, skin in ipairs(second) do assert(s:setSkin(skin ~= "none" and skin or nil)) end
  s:update(0.25)
  local o = game:CreateObject(s, name)
  o:SetPos(x, 110)
  trace(string.format("%s bound %.3f %.3f %.3f %.3f", name, s:getBound()))
end
show(80, "girl", {})
show(240, "direct", {"boy"})
show(400, "through", {"none", "boy"})
trace("scene ready")
)";

TEST(SkinSwitchRender, StraightFromOneFullSkinToAnotherDrawsAsThroughNil) {
    std::map<S, S> files = MixPage();
    files["media/spine/mix.json"] = MixJson();
    files["media/script/scene.lua"] = kSkinSwitchScene;
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kSkinSwitchMovie, files, &error)) << error;
    const S png = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 3 --dt 0.0334 --size 480x120 --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "scene ready").size(), 1u) << run.out << run.err;
    const auto direct = kelo_test::LinesStartingWith(run.lines, "direct bound ");
    const auto through = kelo_test::LinesStartingWith(run.lines, "through bound ");
    ASSERT_EQ(direct.size(), 1u) << run.out;
    ASSERT_EQ(through.size(), 1u) << run.out;
    EXPECT_EQ(direct[0].substr(6), through[0].substr(7));  // the same bounds

    const kelo_test::Screenshot shot(png);
    ASSERT_TRUE(shot.Loaded()) << png;
    ASSERT_EQ(shot.w, 480);
    ASSERT_EQ(shot.h, 120);
    // Every pixel of the straight switch's third equals the one 160 to its right.
    int differ = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 160; x < 320; ++x)
            if (shot.At(x, y) != shot.At(x + 160, y) && ++differ <= 5)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << shot.At(x, y) << " and "
                              << shot.At(x + 160, y);
    EXPECT_EQ(differ, 0);
    // What each shows, lifted 8 by the bob: the girl's hair (blue), body (red) and skirt (green); the boy's cap
    // (green) and narrower body (white), and grey where her hair, body's edge and skirt were.
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, white = 0xffffff, grey = 0x404040;
    const Probe probes[] = {
        {80, 22, blue},   {80, 72, red},   {80, 92, green}, {91, 72, red},   {240, 26, green},
        {240, 72, white}, {240, 14, grey}, {240, 95, grey}, {251, 72, grey}, {400, 14, grey},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(shot.At(p.x, p.y), p.colour) << p.x << ", " << p.y << ": " << std::hex << shot.At(p.x, p.y);
}

}  // namespace
