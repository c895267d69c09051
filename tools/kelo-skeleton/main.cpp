// kelo-skeleton: writes the skeleton files the demo shows, with the project's skeleton and atlas writers.
//
//   kelo-skeleton figure OUT_DIR NAME    (OUT_DIR/NAME.json, NAME.atlas and NAME.png)
//
//   kelo-skeleton rigs OUT_DIR           (OUT_DIR/NAME.json for every rig, and rigs.atlas they all draw from)
//
// The figure: a torso, a head and two arms on bones, in one atlas page of solid-coloured parts, with a tail of three
// segments that follow a curved path from the hip, an antenna on the head that sways on a physics spring, and an eye
// that is a sequence of three frames (open, half shut, shut: regions "eye01" to "eye03").
// Animations "idle" (a slow bob; the tail slides along its path; the eye blinks once at its end), "wave" (the right
// arm waves; event "wave" at its top) and "jump" (the root leaps, the antenna swings; event "land").
#include <cstdio>
#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/rigs.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "platform/host/png_writer.h"
#include "tools/common/command_line.h"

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
    {"tail", 86, 0, 18, 8, 0x40A040},
    {"bob", 40, 32, 12, 12, 0xF0E040},
};
constexpr int kPageW = 128, kPageH = 64;

// The eye's frames, drawn below the antenna's bob: an eyelid of skin colour closes over the white from the top.
constexpr int kEyeFrames = 3, kEyeSize = 10, kEyeX = 40, kEyeY = 46;
constexpr uint32_t kSkin = 0xF0C090, kEyeWhite = 0xFFFFFF, kPupil = 0x202020;

uint32_t EyePixel(int frame, int x, int y) {
    const int lid = frame * kEyeSize / 2;  // rows covered: none, half, all
    if (y < lid) return y >= kEyeSize - 2 ? kPupil : kSkin;  // the shut lid shows its dark edge
    const bool pupil = x >= 3 && x < 7 && y >= 3 && y < 7;
    return pupil ? kPupil : kEyeWhite;
}

std::string FigureJson() {
    SkeletonWriter w;
    w.bone("root").bone("hip", "root", {{"y", 40.0}});
    w.bone("neck", "hip", {{"y", 60.0}});
    w.bone("left", "hip", {{"x", -26.0}, {"y", 54.0}, {"rotation", -160.0}});
    w.bone("right", "hip", {{"x", 26.0}, {"y", 54.0}, {"rotation", 160.0}});
    w.bone("tail0", "hip", {{"length", 16.0}});
    w.bone("tail1", "tail0", {{"x", 16.0}, {"length", 16.0}}).bone("tail2", "tail1", {{"x", 16.0}, {"length", 16.0}});
    w.bone("antenna", "neck", {{"y", 32.0}, {"rotation", 80.0}, {"length", 26.0}});
    w.slot("tailpath", "hip", {{"attachment", S("tailpath")}});
    for (const char* t : {"tail0", "tail1", "tail2"}) w.slot(t, t, {{"attachment", S("tail")}});
    w.slot("left", "left", {{"attachment", S("arm")}})
        .slot("torso", "hip", {{"attachment", S("torso")}})
        .slot("head", "neck", {{"attachment", S("head")}})
        .slot("eye", "neck", {{"attachment", S("eye")}})
        .slot("antenna", "antenna", {{"attachment", S("bob")}})
        .slot("right", "right", {{"attachment", S("arm")}});
    // The tail's path leaves the hip to the left and curls down: one curve, handles either side of each point.
    w.attachment("default", "tailpath", "tailpath",
                 {{"type", S("path")},
                  {"vertexCount", 6.0},
                  {"vertices", std::vector<double>{-5, 12, -12, 12, -32, 12, -52, 20, -58, -10, -60, -30}}});
    w.path("tailfollow", {{"bones", std::vector<S>{"tail0", "tail1", "tail2"}},
                          {"target", S("tailpath")},
                          {"spacingMode", S("percent")},
                          {"spacing", 0.3},
                          {"rotateMode", S("chain")}});
    for (const char* t : {"tail0", "tail1", "tail2"})
        w.attachment("default", t, "tail", {{"x", 8.0}, {"width", 18.0}, {"height", 8.0}});
    w.attachment("default", "antenna", "bob", {{"x", 26.0}, {"width", 12.0}, {"height", 12.0}});
    w.physics("antennasway", {{"bone", S("antenna")},
                              {"rotate", 1.0},
                              {"strength", 40.0},
                              {"damping", 0.97},  // keeps 97% of its swing's speed each 1/60 s
                              {"gravity", 1.0}});
    w.attachment("default", "torso", "torso", {{"y", 30.0}, {"width", 40.0}, {"height", 60.0}});
    w.attachment("default", "head", "head", {{"y", 16.0}, {"width", 32.0}, {"height", 32.0}});
    w.attachment("default", "eye", "eye", {{"x", 6.0}, {"y", 20.0}, {"width", 10.0}, {"height", 10.0}});
    w.sequence("default", "eye", "eye", kEyeFrames, 1, 2, 0);  // eye01 to eye03, open in the setup pose
    for (const char* side : {"left", "right"})
        w.attachment("default", side, "arm", {{"y", 22.0}, {"rotation", 90.0}, {"width", 14.0}, {"height", 44.0}});
    w.event("wave").event("land");
    w.boneKey("idle", "hip", "translate", {{"time", 0.0}, {"y", 0.0}});
    w.boneKey("idle", "hip", "translate", {{"time", 0.75}, {"y", -4.0}});
    w.boneKey("idle", "hip", "translate", {{"time", 1.5}, {"y", 0.0}});
    w.pathKey("idle", "tailfollow", "position", {{"time", 0.0}, {"value", 0.0}});
    w.pathKey("idle", "tailfollow", "position", {{"time", 0.75}, {"value", 0.1}});
    w.pathKey("idle", "tailfollow", "position", {{"time", 1.5}, {"value", 0.0}});
    // A blink: shut and open again over 0.24 s, then held open until the loop comes round.
    w.sequenceKey("idle", "default", "eye", "eye", {{"time", 0.0}, {"mode", S("hold")}, {"index", 0.0}});
    w.sequenceKey("idle", "default", "eye", "eye",
                  {{"time", 1.2}, {"mode", S("pingpong")}, {"index", 0.0}, {"delay", 0.06}});
    w.sequenceKey("idle", "default", "eye", "eye", {{"time", 1.44}, {"mode", S("hold")}, {"index", 0.0}});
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
    static const char kUsage[] =
        "usage: kelo-skeleton figure OUT_DIR NAME\n"
        "       kelo-skeleton rigs OUT_DIR\n"
        "figure writes the demo figure: OUT_DIR/NAME.json (skeleton), OUT_DIR/NAME.atlas and its page OUT_DIR/NAME.png.\n"
        "rigs writes small skeletons using every posing feature, OUT_DIR/<rig>.json, with OUT_DIR/rigs.atlas.\n";
    kelo_tool::CheckCommandLine(argc, argv, "kelo-skeleton", kUsage);
    if (argc == 3 && S(argv[1]) == "rigs") return WriteRigs(argv[2]);
    if (argc != 4 || S(argv[1]) != "figure") {
        std::fputs(kUsage, stderr);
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
    for (int f = 0; f < kEyeFrames; ++f) {
        const int ex = kEyeX + f * (kEyeSize + 2);
        char name[16];
        std::snprintf(name, sizeof name, "eye%02d", f + 1);
        atlas.region({name, ex, kEyeY, kEyeSize, kEyeSize});
        for (int y = 0; y < kEyeSize; ++y)
            for (int x = 0; x < kEyeSize; ++x) {
                const uint32_t c = EyePixel(f, x, y);
                uint8_t* px = &pixels[size_t(((kEyeY + y) * kPageW + ex + x) * 4)];
                px[0] = uint8_t(c >> 16), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c), px[3] = 255;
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
