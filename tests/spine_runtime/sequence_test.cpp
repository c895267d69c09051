#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using Text = std::string;
using spine::writer::Fields;
using spine::writer::SkeletonWriter;

// Four frames "f01" to "f04", each a 16 x 16 region of its own column of the page.
std::string FrameAtlas() {
    spine::writer::AtlasWriter a;
    a.page("page.png", 64, 16);
    for (int i = 1; i <= 4; ++i) a.region({"f0" + std::to_string(i), 16 * (i - 1), 0, 16, 16});
    return a.text();
}

struct ModeCase {
    const char* mode;
    int index;
    std::vector<int> frames;  // shown at 0, 0.25, 0.5, ... seconds: one frame per 0.25 s
};

TEST(SpineSequence, EveryModePlaysItsFramesAtTheKeyedPace) {
    const ModeCase cases[] = {
        {"hold", 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"once", 0, {0, 1, 2, 3, 3, 3, 3, 3, 3}},
        {"loop", 0, {0, 1, 2, 3, 0, 1, 2, 3, 0}},
        {"loop", 2, {2, 3, 0, 1, 2, 3, 0, 1, 2}},
        {"pingpong", 0, {0, 1, 2, 3, 2, 1, 0, 1, 2}},
        {"onceReverse", 0, {3, 2, 1, 0, 0, 0, 0, 0, 0}},
        {"loopReverse", 0, {3, 2, 1, 0, 3, 2, 1, 0, 3}},
        {"pingpongReverse", 0, {3, 2, 1, 0, 1, 2, 3, 2, 1}},
    };
    SkeletonWriter w;
    w.bone("root").slot("s", "root", {{"attachment", Text("a")}}).slot("m", "root", {{"attachment", Text("mesh")}});
    w.attachment("default", "s", "a", {{"path", Text("f")}, {"width", 16.0}, {"height", 16.0}});
    w.sequence("default", "s", "a", 4, 1, 2, 2);  // f01 to f04, showing f03 in the setup pose
    w.attachment("default", "m", "mesh",
                 {{"type", Text("mesh")},
                  {"path", Text("f")},
                  {"uvs", std::vector<double>{0, 0, 1, 0, 1, 1}},
                  {"triangles", std::vector<double>{0, 1, 2}},
                  {"vertices", std::vector<double>{0, 0, 16, 0, 16, 16}}});
    w.sequence("default", "m", "mesh", 4, 1, 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Fields key = {{"mode", Text(cases[i].mode)}, {"index", double(cases[i].index)}, {"delay", 0.25}};
        // The key comes a second in, so the time before it shows the setup frame.
        Fields timed = key;
        timed.push_back({"time", 1.0});
        w.sequenceKey("a" + std::to_string(i), "default", "s", "a", timed);
        w.sequenceKey("a" + std::to_string(i), "default", "m", "mesh", timed);
    }
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), FrameAtlas());
    ASSERT_NE(l.data, nullptr) << l.error;
    spSkeleton* sk = spSkeleton_create(l.data);
    spSlot* slot = sk->slots[0];
    spSlot* meshSlot = sk->slots[1];
    auto* region = reinterpret_cast<spRegionAttachment*>(slot->attachment);
    auto* mesh = reinterpret_cast<spMeshAttachment*>(meshSlot->attachment);
    ASSERT_NE(region, nullptr);
    ASSERT_NE(mesh, nullptr);
    float verts[8];
    auto shown = [&]() {
        spRegionAttachment_computeWorldVertices(region, slot, verts, 0, 2);
        return std::string(region->region->name);
    };
    EXPECT_EQ(shown(), "f03");  // the setup frame
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ModeCase& c = cases[i];
        const spAnimation* anim = spSkeletonData_findAnimation(l.data, ("a" + std::to_string(i)).c_str());
        ASSERT_NE(anim, nullptr);
        spSkeleton_setToSetupPose(sk);
        spAnimation_apply(anim, sk, -1, 0.5f, 0, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
        EXPECT_EQ(shown(), "f03") << c.mode << ": before its key";
        for (size_t k = 0; k < c.frames.size(); ++k) {
            const float t = 1 + 0.25f * static_cast<float>(k);
            spAnimation_apply(anim, sk, -1, t, 0, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP, SP_MIX_DIRECTION_IN);
            EXPECT_EQ(shown(), "f0" + std::to_string(c.frames[k] + 1)) << c.mode << " " << c.index << " at " << t;
            // Half a frame later the same frame still shows.
            spAnimation_apply(anim, sk, -1, t + 0.12f, 0, nullptr, nullptr, 1, SP_MIX_BLEND_SETUP,
                              SP_MIX_DIRECTION_IN);
            EXPECT_EQ(shown(), "f0" + std::to_string(c.frames[k] + 1)) << c.mode << " at " << t + 0.12f;
            // The mesh follows its own key: the frame's column of the page.
            spSequence_apply(mesh->sequence, meshSlot, &mesh->super.super);
            EXPECT_FLOAT_EQ(mesh->uvs[0], 0.25f * static_cast<float>(c.frames[k])) << c.mode << " at " << t;
        }
    }
    spSkeleton_dispose(sk);
}

TEST(SpineSequence, FramesStayInRangeWhateverTheKeysSay) {
    const int modes = 7;
    for (int mode = -1; mode <= modes; ++mode)
        for (int index : {-5, 0, 3, 99})
            for (float delay : {0.f, 1e-30f, 0.1f, 1e30f})
                for (float elapsed : {-1.f, 0.f, 0.3f, 1e20f}) {
                    const int f = spSequence_frameAt(4, mode, index, delay, elapsed);
                    EXPECT_TRUE(f >= 0 && f < 4) << mode << " " << index << " " << delay << " " << elapsed;
                }
    EXPECT_EQ(spSequence_frameAt(1, SP_SEQUENCE_MODE_PINGPONG, 0, 0.1f, 5), 0);
    // A slot's index out of range shows the setup frame.
    spSequence* seq = spSequence_create(2);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(spSequence_create(0), nullptr);
    EXPECT_EQ(spSequence_create(SP_SEQUENCE_MAX_FRAMES + 1), nullptr);
    char path[16];
    seq->start = 7;
    seq->digits = 3;
    spSequence_getPath(seq, "run", 1, path, sizeof path);
    EXPECT_STREQ(path, "run008");
    spSequence_dispose(seq);
}

}  // namespace
