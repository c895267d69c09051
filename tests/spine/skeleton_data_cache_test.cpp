// The skeleton-data cache: files read once per pair, sharing by name without regard to case, the two kinds of
// holders, failures that leave the cache unchanged, and the vertices prepared for drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules/spine/attachment_vertices.h"
#include "modules/spine/skeleton.h"
#include "modules/spine/skeleton_data_cache.h"
#include "modules/spine/spine_file_reads.h"
#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "platform/render/texture_manager.h"
#include "tests/spine/spine_test_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

using kelo::ScopedContext;
using kelo::TestContext;

constexpr const char* kJson = "spine/hero.json";
constexpr const char* kAtlas = "spine/hero.atlas";

class SkeletonDataCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_.resourceDir = dir_.path();
        for (const auto& [path, contents] : spine_test::HeroFiles("spine/")) dir_.Write(path, contents);
    }
    void TearDown() override { EXPECT_EQ(SkeletonDataCache::EntryCount(), 0u) << "a test left data cached"; }

    spSkeletonData* Acquire(const char* json = kJson, const char* atlas = kAtlas,
                            SkeletonDataCache::Holder holder = SkeletonDataCache::kSkeleton) {
        error_[0] = '\0';
        return SkeletonDataCache::Acquire(json, atlas, error_, sizeof error_, holder);
    }

    static const spine::AttachmentVertices* Prepared(spSkeletonData* data, int slot, const char* name) {
        spAttachment* a = spSkin_getAttachment(data->defaultSkin, slot, name);
        if (!a || a->type != SP_ATTACHMENT_REGION) return nullptr;
        return static_cast<const spine::AttachmentVertices*>(reinterpret_cast<spRegionAttachment*>(a)->rendererObject);
    }

    kelo_test::TempDir dir_;
    TestContext platform_;
    ScopedContext scope_{&platform_};
    TextureMgr textures_;
    char error_[1024];
};

TEST_F(SkeletonDataCacheTest, PairIsReadOnceAndSharedUntilTheLastRelease) {
    const int64_t before = spine::SkeletonFileReads();
    spSkeletonData* first = Acquire();
    ASSERT_NE(first, nullptr) << error_;
    EXPECT_EQ(spine::SkeletonFileReads() - before, 2);  // the atlas, then the skeleton
    EXPECT_EQ(Acquire(), first);
    EXPECT_EQ(Acquire("SPINE/Hero.json", "spine/HERO.atlas"), first);  // ASCII case does not matter
    EXPECT_EQ(spine::SkeletonFileReads() - before, 2);
    EXPECT_EQ(SkeletonDataCache::SkeletonReferences(first), 3);

    const uint32_t page = Prepared(first, 0, "body")->texture;
    ASSERT_NE(textures_.GetEntry(TextureMgr::HandleType(page)), nullptr);
    SkeletonDataCache::Release(first);
    SkeletonDataCache::Release(first);
    EXPECT_EQ(SkeletonDataCache::EntryCount(), 1u);
    SkeletonDataCache::Release(first);
    EXPECT_EQ(SkeletonDataCache::EntryCount(), 0u);
    EXPECT_EQ(textures_.GetEntry(TextureMgr::HandleType(page)), nullptr) << "the page texture went with the data";

    spSkeletonData* again = Acquire();  // read again once it was gone
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(spine::SkeletonFileReads() - before, 4);
    SkeletonDataCache::Release(again);
}

TEST_F(SkeletonDataCacheTest, ScriptReleasesDropOnlyScriptHoldsByTheExactName) {
    spSkeletonData* data = Acquire(kJson, kAtlas, SkeletonDataCache::kScript);
    ASSERT_NE(data, nullptr) << error_;
    ASSERT_EQ(Acquire(), data);  // a live skeleton's hold
    SkeletonDataCache::ReleaseByName("SPINE/HERO.JSON");  // another spelling finds nothing
    EXPECT_EQ(SkeletonDataCache::ScriptReferences(data), 1);
    SkeletonDataCache::ReleaseByName(kJson);
    SkeletonDataCache::ReleaseByName(kJson);  // no script hold left: the skeleton's stays
    EXPECT_EQ(SkeletonDataCache::ScriptReferences(data), 0);
    EXPECT_EQ(SkeletonDataCache::SkeletonReferences(data), 1);
    SkeletonDataCache::Release(data);
    SkeletonDataCache::Release(data);  // nothing held: nothing happens
    SkeletonDataCache::ReleaseByName(kJson);
    EXPECT_EQ(SkeletonDataCache::EntryCount(), 0u);
}

TEST_F(SkeletonDataCacheTest, SameSkeletonWithTwoAtlasesReleasesTheFirstByName) {
    dir_.Write("spine/other.atlas", spine_test::HeroAtlas());
    spSkeletonData* a = Acquire(kJson, kAtlas, SkeletonDataCache::kScript);
    spSkeletonData* b = Acquire(kJson, "spine/other.atlas", SkeletonDataCache::kScript);
    ASSERT_TRUE(a && b && a != b);
    SkeletonDataCache::ReleaseByName(kJson);
    EXPECT_EQ(SkeletonDataCache::ScriptReferences(a), 0);
    EXPECT_EQ(SkeletonDataCache::ScriptReferences(b), 1);
    SkeletonDataCache::ReleaseByName(kJson);
}

TEST_F(SkeletonDataCacheTest, FailuresGiveTheirTextAndLeaveNothing) {
    dir_.Write("spine/empty.atlas", "");
    dir_.Write("spine/bad.json", "{ not json");
    struct Case {
        const char* json;
        const char* atlas;
        const char* text;  // exact, or the start of the runtime's text
        bool exact;
    } cases[] = {
        {kJson, "spine/missing.atlas", "no atlas:spine/missing.atlas", true},
        {kJson, "spine/empty.atlas", "no atlas:spine/empty.atlas", true},
        {"spine/missing.json", kAtlas, "Unable to read skeleton file: spine/missing.json", true},
        {"spine/bad.json", kAtlas, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Acquire(c.json, c.atlas), nullptr) << c.json;
        if (c.exact)
            EXPECT_STREQ(error_, c.text);
        else
            EXPECT_GT(std::strlen(error_), 0u) << c.json;
        EXPECT_EQ(SkeletonDataCache::EntryCount(), 0u);
    }
    // A text longer than the buffer is cut to fit.
    char small[10];
    EXPECT_EQ(SkeletonDataCache::Acquire(kJson, "spine/missing.atlas", small, sizeof small), nullptr);
    EXPECT_STREQ(small, "no atlas:");
}

TEST_F(SkeletonDataCacheTest, RegionsGetQuadVerticesAndMissingImagesAreLeftOut) {
    // An atlas without the green region: the arm's attachment is absent, the load succeeds.
    spine::writer::AtlasWriter atlas;
    atlas.page("hero.png", 64, 16).region({"red", 0, 0, 16, 16}).region({"blue", 32, 0, 16, 16});
    dir_.Write("spine/partial.atlas", atlas.text());
    spSkeletonData* data = Acquire(kJson, "spine/partial.atlas");
    ASSERT_NE(data, nullptr) << error_;
    EXPECT_EQ(spSkin_getAttachment(data->defaultSkin, 1, "arm"), nullptr);
    const spine::AttachmentVertices* body = Prepared(data, 0, "body");
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->triangles.vertexCount, 4);
    ASSERT_EQ(body->triangles.indexCount, 6);
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    EXPECT_EQ(std::memcmp(body->triangles.indices, quad, sizeof quad), 0);
    // The red square covers u 0 .. 0.25 of the page; every corner is one of its corners, white, at the origin.
    for (int i = 0; i < 4; ++i) {
        const auto& v = body->triangles.vertices[i];
        EXPECT_TRUE(v.u == 0.0f || v.u == 0.25f) << v.u;
        EXPECT_TRUE(v.v == 0.0f || v.v == 1.0f) << v.v;
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.colour[0] & v.colour[1] & v.colour[2] & v.colour[3], 255);
    }
    SkeletonDataCache::Release(data);
}

TEST_F(SkeletonDataCacheTest, SkeletonThatFailedToLoadGoesCleanly) {
    auto* skeleton = new spine::Skeleton;
    EXPECT_FALSE(skeleton->Load("spine/missing.json", kAtlas, error_, sizeof error_));
    spine::Skeleton::Destroy(skeleton);  // no state, clipper or runtime skeleton to touch
    auto* loaded = new spine::Skeleton;
    ASSERT_TRUE(loaded->Load(kJson, kAtlas, error_, sizeof error_));
    EXPECT_EQ(SkeletonDataCache::SkeletonReferences(loaded->RuntimeSkeleton()->data), 1);
    spine::Skeleton::Destroy(loaded);  // its reference goes last, after the skeleton and state that read the data
}

}  // namespace
