// kelo-skeleton: writes the skeleton files the demo shows, with the project's skeleton and atlas writers.
//
//   kelo-skeleton figure OUT_DIR NAME    (OUT_DIR/NAME.json, NAME.atlas and NAME.png)
//
//   kelo-skeleton rigs OUT_DIR           (OUT_DIR/NAME.json for every rig, and rigs.atlas they all draw from)
//
// The figure: a torso, a head and two arms on bones, in one atlas page of solid-coloured parts. Animations "idle"
// (a slow bob), "wave" (the right arm waves; event "wave" at its top) and "jump" (the root leaps; event "land").
#include <cstdio>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/rigs.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "platform/host/png_writer.h"

namespace {

using S = std::string;
using spine::writer::AtlasWriter;
using spine::writer::SkeletonWriter;

struct Part {
    const char* name;
    int x, y, w, h;
    uint32_t colour;  // 0xRRGGBB
};

const Part kParts[] = {
    {"torso", 0, 0, 40, 60, 0x3070D0},
    {"head", 40, 0, 32, 32, 0xF0C090},
    {"arm", 72, 0, 14, 44, 0xE04040},
};
constexpr int kPageW = 128, kPageH = 64;

std::string FigureJson() {
    SkeletonWriter w;
    w.bone("root").bone("hip", "root", {{"y", 40.0}});
    w.bone("neck", "hip", {{"y", 60.0}});
    w.bone("left", "hip", {{"x", -26.0}, {"y", 54.0}, {"rotation", -160.0}});
    w.bone("right", "hip", {{"x", 26.0}, {"y", 54.0}, {"rotation", 160.0}});
    w.slot("left", "left", {{"attachment", S("arm")}})
        .slot("torso", "hip", {{"attachment", S("torso")}})
        .slot("head", "neck", {{"attachment", S("head")}})
        .slot("right", "right", {{"attachment", S("arm")}});
    w.attachment("default", "torso", "torso", {{"y", 30.0}, {"width", 40.0}, {"height", 60.0}});
    w.attachment("default", "head", "head", {{"y", 16.0}, {"width", 32.0}, {"height", 32.0}});
    for (const char* side : {"left", "right"})
        w.attachment("default", side, "arm", {{"y", 22.0}, {"rotation", 90.0}, {"width", 14.0}, {"height", 44.0}});
    w.event("wave").event("land");
    w.boneKey("idle", "hip", "translate", {{"time", 0.0}, {"y", 0.0}});
    w.boneKey("idle", "hip", "translate", {{"time", 0.75}, {"y", -4.0}});
    w.boneKey("idle", "hip", "translate", {{"time", 1.5}, {"y", 0.0}});
    w.boneKey("wave", "right", "rotate", {{"time", 0.0}, {"value", 0.0}});
    w.boneKey("wave", "right", "rotate", {{"time", 0.4}, {"value", 130.0}});
    w.boneKey("wave", "right", "rotate", {{"time", 0.8}, {"value", 0.0}});
    w.eventKey("wave", "wave", {{"time", 0.4}});
    w.boneKey("jump", "root", "translate", {{"time", 0.0}, {"y", 0.0}});
    w.boneKey("jump", "root", "translate", {{"time", 0.3}, {"y", 80.0}});
    w.boneKey("jump", "root", "translate", {{"time", 0.6}, {"y", 0.0}});
    w.eventKey("jump", "land", {{"time", 0.6}});
    return w.text();
}

}  // namespace

// The rigs of modules/spine/skeleton_writer/rigs.h: small skeletons using every posing feature.
int WriteRigs(const S& dir) {
    for (const spine::writer::Rig& rig : spine::writer::Rigs()) {
        const S path = dir + "/" + rig.name + ".json";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(rig.json.data(), 1, rig.json.size(), f) != rig.json.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "kelo-skeleton: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    const S text = spine::writer::RigAtlas();
    FILE* f = std::fopen((dir + "/rigs.atlas").c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "kelo-skeleton: cannot write %s/rigs.atlas\n", dir.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && S(argv[1]) == "rigs") return WriteRigs(argv[2]);
    if (argc != 4 || S(argv[1]) != "figure") {
        std::fprintf(stderr, "usage: %s figure OUT_DIR NAME | rigs OUT_DIR\n", argv[0]);
        return 2;
    }
    const S base = S(argv[2]) + "/" + argv[3];
    AtlasWriter atlas;
    atlas.page(S(argv[3]) + ".png", kPageW, kPageH);
    std::vector<uint8_t> pixels(kPageW * kPageH * 4, 0);
    for (const Part& p : kParts) {
        atlas.region({p.name, p.x, p.y, p.w, p.h});
        for (int y = p.y; y < p.y + p.h; ++y)
            for (int x = p.x; x < p.x + p.w; ++x) {
                uint8_t* px = &pixels[size_t((y * kPageW + x) * 4)];
                px[0] = uint8_t(p.colour >> 16), px[1] = uint8_t(p.colour >> 8), px[2] = uint8_t(p.colour), px[3] = 255;
            }
    }
    if (!atlas.write(base + ".atlas") || !WritePngRgba(base + ".png", kPageW, kPageH, pixels.data())) {
        std::fprintf(stderr, "kelo-skeleton: cannot write %s.atlas or .png\n", base.c_str());
        return 1;
    }
    FILE* f = std::fopen((base + ".json").c_str(), "wb");
    const S json = FigureJson();
    if (!f || std::fwrite(json.data(), 1, json.size(), f) != json.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "kelo-skeleton: cannot write %s.json\n", base.c_str());
        return 1;
    }
    return 0;
}
