// A linked mesh whose parent lives in another skin, drawn by gamehost with its own skin alone: the slot shows the
// parent's geometry in the link's own colour, and is counted in the bounds and hit test.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/rigs.h"
#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace {

using S = std::string;

const char kLinkedMovie[] = R"({
  "header": {"frame_rate": 30, "background": "0x404040", "fit_mode": 1, "canvas": [0, 0, 320, 100]},
  "scenes": [{"layers": [{"name": "main", "keyframes": [{"duration": 10,
    "script": "if not drawn then drawn = true local f, e = loadfile('media/script/scene.lua', tostring) if not f then trace(e) end f() end"}]}]}]
})";

// Each skin at x = 40 and 110 (red) or 180 and 250 (green), the second with the linked mesh's slot emptied. The arm
// of the rig passes through (31, 37.5) above its root, the body's centre is 40 above it.
const char kLinkedScene[] = R"(
local spine = package.preload.spine()
local function show(skin, emptied, x)
  local s = assert(spine.buildSkeleton("media/spine/linked.json", "media/spine/rigs.atlas"))
  assert(s:setSkin(skin))
  if emptied then assert(s:setAttachment(emptied, nil)) end
  s:update(0)
  local o = game:CreateObject(s, skin .. x)
  o:SetPos(x, 90)
  local bx, by, bw, bh = s:getBound()
  trace(string.format("%s %s right %.1f arm hit %s", skin, tostring(emptied), bx + bw,
                      tostring(s:getHitTest(31, -37.5))))
end
show("red", nil, 40)
show("red", "arm", 110)
show("green", nil, 180)
show("green", "body", 250)
trace("scene ready")
)";

// The rigs' page: region "a" (0..31) red, "b" (32..63) green, "c" (64..95) blue, opaque; the rest clear.
std::string Page() {
    std::vector<uint8_t> px(256 * 256 * 4, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x) {
            uint8_t* p = &px[static_cast<size_t>((y * 256 + x) * 4)];
            p[x / 32] = 255;
            p[3] = 255;
        }
    return kelo_test::EncodePng(256, 256, px);
}

struct Shot {
    int w = 0, h = 0;
    unsigned char* pixels = nullptr;
    ~Shot() { stbi_image_free(pixels); }
    uint32_t At(int x, int y) const {  // 0xRRGGBB, top row 0
        const unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

TEST(LinkedMeshRender, ALinkToAnotherSkinsMeshDrawsWithItsOwnSkinAlone) {
    S json;
    for (const auto& rig : spine::writer::Rigs())
        if (rig.name == "linked") json = rig.json;
    ASSERT_FALSE(json.empty());
    const std::map<S, S> files = {{"media/spine/linked.json", json},
                                  {"media/spine/rigs.atlas", spine::writer::RigAtlas()},
                                  {"media/spine/rigs.png", Page()},
                                  {"media/script/scene.lua", kLinkedScene}};
    kelo_test::TempDir dir;
    std::string error;
    ASSERT_TRUE(kelo_test::MakeGameBundle(dir, "game", kLinkedMovie, files, &error)) << error;
    const S png = dir.Join("shot.png");
    const kelo_test::GameHostRun run = kelo_test::RunGameHost(
        dir, "--headless --frames 3 --dt 0.0334 --size 320x100 --screenshot '" + png + "' '" + dir.Join("game") + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(kelo_test::LinesStartingWith(run.lines, "scene ready").size(), 1u) << run.out << run.err;

    // The arm reaches about 40 right of the root; the body alone about 17.
    struct Report {
        const char* line;
        float minRight, maxRight;
        const char* hit;
    };
    const Report reports[] = {{"red nil", 38, 45, "true"},
                              {"red arm", 10, 20, "false"},
                              {"green nil", 38, 45, "true"},
                              {"green body", 38, 45, "true"}};
    for (const Report& r : reports) {
        const auto lines = kelo_test::LinesStartingWith(run.lines, S(r.line) + " right ");
        ASSERT_EQ(lines.size(), 1u) << r.line << "\n" << run.out;
        std::istringstream in(lines[0].substr(std::string(r.line).size() + 7));
        float right = 0;
        S arm, hit, hitValue;
        in >> right >> arm >> hit >> hitValue;
        EXPECT_GE(right, r.minRight) << lines[0];
        EXPECT_LE(right, r.maxRight) << lines[0];
        EXPECT_EQ(hitValue, r.hit) << lines[0];
    }

    Shot shot;
    int n = 0;
    shot.pixels = stbi_load(png.c_str(), &shot.w, &shot.h, &n, 4);
    ASSERT_NE(shot.pixels, nullptr) << png;
    ASSERT_EQ(shot.w, 320);
    ASSERT_EQ(shot.h, 100);
    const uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, grey = 0x404040;
    // red: its arm links to green's arm mesh and shows its own region (red); green shows its own arm mesh (green).
    EXPECT_EQ(shot.At(40 + 31, 90 - 37), red) << std::hex << shot.At(40 + 31, 90 - 37);
    EXPECT_EQ(shot.At(110 + 31, 90 - 37), grey) << std::hex << shot.At(110 + 31, 90 - 37);
    EXPECT_EQ(shot.At(180 + 31, 90 - 37), green) << std::hex << shot.At(180 + 31, 90 - 37);
    // The body: red's own mesh (blue); green links to it and shows region "a" (red).
    EXPECT_EQ(shot.At(40, 90 - 40), blue) << std::hex << shot.At(40, 90 - 40);
    EXPECT_EQ(shot.At(180, 90 - 40), red) << std::hex << shot.At(180, 90 - 40);
    EXPECT_EQ(shot.At(250, 90 - 40), grey) << std::hex << shot.At(250, 90 - 40);
    EXPECT_EQ(shot.At(250 + 31, 90 - 37), green) << std::hex << shot.At(250 + 31, 90 - 37);
}

}  // namespace
