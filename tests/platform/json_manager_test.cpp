// JSON documents and texture packs as shared resources: lazy load, unload and reload, failures, replacing handles.
#include <gtest/gtest.h>

#include <string>

#include "platform/media/json_manager.h"
#include "platform/media/texture_pack_manager.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"

namespace {

using kelo::ScopedContext;
using kelo::TestContext;

class ResourceMgrTest : public ::testing::Test {
protected:
    void SetUp() override { platform_.resourceDir = dir_.path(); }

    kelo_test::TempDir dir_;
    TestContext platform_;
    ScopedContext scope_{&platform_};
};

TEST_F(ResourceMgrTest, JsonLoadsOnUseAndReloadsAfterUnload) {
    JsonMgr mgr;
    EXPECT_EQ(JsonMgr::GetInstance(), &mgr);
    dir_.Write("data/a.json", "{\"n\":1,\"s\":\"one\"}");
    JsonMgr::HandleType h = mgr.Acquire("data/a.json", 0);
    EXPECT_FALSE(mgr.IsLoaded(*mgr.GetEntry(h)));
    JsonDocument* doc = mgr.Get(h);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ((*doc)["n"].GetInt(), 1);
    EXPECT_STREQ((*doc)["s"].GetString(), "one");

    // Loaded entries are not read again until unloaded.
    dir_.Write("data/a.json", "{\"n\":2}");
    EXPECT_EQ((*mgr.Get(h))["n"].GetInt(), 1);
    mgr.Unload(*mgr.GetEntry(h));
    EXPECT_EQ(mgr.GetEntry(h)->resource, nullptr);
    EXPECT_EQ((*mgr.Get(h))["n"].GetInt(), 2);

    dir_.Write("data/a.json", "{\"n\":3}");
    mgr.UnloadAll();
    EXPECT_EQ((*mgr.Get(h))["n"].GetInt(), 3);
    EXPECT_TRUE(mgr.Release(h));
}

TEST_F(ResourceMgrTest, JsonFailures) {
    std::string deep(5000, '[');
    const struct {
        const char* what;
        const char* file;  // null = no file
        std::string text;
        bool attached;  // a document stays attached (empty, with its parse error)
    } cases[] = {
        {"missing file", nullptr, "", false},
        {"empty file", "empty.json", "", true},
        {"not JSON", "bad.json", "{\"a\":", true},
        {"nested too deeply", "deep.json", deep, true},
    };
    for (const auto& c : cases) {
        JsonMgr mgr;
        if (c.file) dir_.Write(c.file, c.text);
        JsonMgr::HandleType h = mgr.Acquire(c.file ? c.file : "none.json", 0);
        JsonMgr::Entry& entry = *mgr.GetEntry(h);
        EXPECT_FALSE(mgr.Load(entry)) << c.what;
        EXPECT_EQ(entry.resource != nullptr, c.attached) << c.what;
        if (c.attached) {
            EXPECT_TRUE(mgr.IsLoaded(entry)) << c.what;  // not read again until unloaded
            EXPECT_FALSE(mgr.Get(h)->IsObject()) << c.what;
        } else {
            EXPECT_EQ(mgr.Get(h), nullptr) << c.what;
        }
    }
}

const char kJsonManagerPack[] =
    "{\"dict\":[{\"frames\":[{\"fileName\":\"t0\",\"frame\":[0,0,8,8],\"sourceColorRect\":[0,0,8,8],"
    "\"sourceSize\":[8,8]}],\"metadata\":{\"textureFileName\":\"tiles.png\",\"size\":[16,16]}}]}";

TEST_F(ResourceMgrTest, TexturePackEntriesLoadOnUse) {
    TexturePackMgr mgr;
    dir_.Write("tiles/a.json", kJsonManagerPack);
    TexturePackMgr::HandleType h = mgr.Acquire("tiles/a.json", 0);
    TexturePack* pack = mgr.Get(h);
    ASSERT_NE(pack, nullptr);
    ASSERT_EQ(pack->records.size(), 1u);
    EXPECT_EQ(pack->records[0].root, "");
    EXPECT_EQ(pack->records[0].frames.size(), 1u);
    mgr.UnloadAll();
    EXPECT_TRUE(mgr.GetEntry(h)->resource->records.empty());
    EXPECT_EQ(mgr.Get(h)->records.size(), 1u);
}

TEST_F(ResourceMgrTest, TexturePackWithoutAtlasNameIsReadAgainOnEveryUse) {
    TexturePackMgr mgr;
    dir_.Write("p.json", "{\"dict\":[{\"frames\":[],\"metadata\":{\"size\":[4,4]}}]}");
    TexturePackMgr::HandleType h = mgr.Acquire("p.json", 0);
    ASSERT_NE(mgr.Get(h), nullptr);
    EXPECT_TRUE(mgr.Get(h)->records.empty());
    EXPECT_FALSE(mgr.IsLoaded(*mgr.GetEntry(h)));
    dir_.Write("p.json", kJsonManagerPack);
    EXPECT_EQ(mgr.Get(h)->records.size(), 1u);
}

TEST_F(ResourceMgrTest, AcquiringAnotherPackReleasesTheOneItReplaces) {
    TexturePackMgr mgr;
    dir_.Write("a.json", kJsonManagerPack);
    dir_.Write("b.json", kJsonManagerPack);
    const struct {
        const char* what;
        const char* first;
        const char* second;
        bool firstGone;
    } cases[] = {{"another pack", "a.json", "b.json", true}, {"the same pack", "a.json", "A.JSON", false}};
    for (const auto& c : cases) {
        TexturePackMgr::HandleType held;
        mgr.AcquireInto(held, c.first);
        const TexturePackMgr::HandleType first = held;
        ASSERT_NE(mgr.Get(first), nullptr);
        mgr.AcquireInto(held, c.second);
        EXPECT_EQ(mgr.GetEntry(first) == nullptr, c.firstGone) << c.what;
        ASSERT_NE(mgr.GetEntry(held), nullptr) << c.what;
        EXPECT_EQ(mgr.GetEntry(held)->references, 1u) << c.what;
        EXPECT_TRUE(mgr.IsLoaded(*mgr.GetEntry(held)) || c.firstGone) << c.what;
        EXPECT_TRUE(mgr.Release(held)) << c.what;
    }
    EXPECT_EQ(TexturePackMgr::GetInstance(), &mgr);
}

}  // namespace
