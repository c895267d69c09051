#include "tests/spine/spine_test_data.h"

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/support/test_png.h"

namespace spine_test {

using spine::writer::AtlasWriter;
using spine::writer::SkeletonWriter;

std::string HeroJson() {
    using S = std::string;
    SkeletonWriter w;
    w.bone("root").bone("arm", "root", {{"x", 40.0}}).bone("hand", "arm", {{"x", 10.0}});
    w.slot("body", "root", {{"attachment", S("body")}})
        .slot("arm", "arm", {{"attachment", S("arm")}, {"dark", S("000000")}})
        .slot("tip", "hand", {{"attachment", S("hand")}});
    w.attachment("default", "body", "body", {{"path", S("red")}, {"width", 16.0}, {"height", 16.0}});
    w.attachment("default", "arm", "arm", {{"path", S("green")}, {"width", 16.0}, {"height", 16.0}});
    w.attachment("default", "tip", "hand", {{"type", S("point")}, {"x", 5.0}, {"y", 0.0}, {"rotation", 90.0}});
    w.attachment("blue", "body", "body", {{"path", S("blue")}, {"width", 16.0}, {"height", 16.0}});
    w.event("step").event("land");
    w.boneKey("walk", "arm", "rotate", {{"time", 0.0}, {"value", 0.0}});
    w.boneKey("walk", "arm", "rotate", {{"time", 1.0}, {"value", 0.0}});
    w.eventKey("walk", "step", {{"time", 0.5}, {"string", S("left")}});
    w.boneKey("jump", "root", "translate", {{"time", 0.0}, {"y", 0.0}});
    w.boneKey("jump", "root", "translate", {{"time", 0.5}, {"y", 0.0}});
    w.eventKey("jump", "land", {{"time", 0.25}});
    w.boneKey("wave", "arm", "rotate", {{"time", 0.0}, {"value", 0.0}});
    w.boneKey("wave", "arm", "rotate", {{"time", 0.5}, {"value", 90.0}});
    w.boneKey("wave", "arm", "rotate", {{"time", 1.0}, {"value", 0.0}});
    return w.text();
}

std::string HeroAtlas(const std::string& page) {
    AtlasWriter a;
    a.page(page, 64, 16);
    const char* names[] = {"red", "green", "blue", "white"};
    for (int i = 0; i < 4; ++i) a.region({names[i], 16 * i, 0, 16, 16});
    return a.text();
}

std::vector<uint8_t> HeroPagePixels() {
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<uint8_t> rgba(64 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &rgba[static_cast<size_t>((y * 64 + x) * 4)];
            for (int c = 0; c < 3; ++c) p[c] = colours[x / 16][c];
            p[3] = 255;
        }
    return rgba;
}

std::map<std::string, std::string> HeroFiles(const std::string& folder) {
    return {{folder + "hero.json", HeroJson()},
            {folder + "hero.atlas", HeroAtlas()},
            {folder + "hero.png", kelo_test::EncodePng(64, 16, HeroPagePixels())}};
}

std::map<std::string, std::string> HeroAndDotFiles() {
    std::map<std::string, std::string> files = HeroFiles();
    files["media/fx/dot.png"] = files["media/spine/hero.png"];
    files["media/fx/dot.json"] =
        R"({"maxParticles": 10, "particleLifespan": 2, "duration": -1, "startParticleSize": 8,
            "finishParticleSize": 8, "textureFileName": "dot.png"})";
    return files;
}

}  // namespace spine_test
