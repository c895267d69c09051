// Bulk control of the resource tables (sys.reloadAll, reloadAllInTime, invalidateAll) on the JSON table: which
// entries load and unload, and what the incremental loader counts.
#include "platform/host/bulk_resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_png.h"

namespace {

class BulkResources : public ::testing::Test {
protected:
    void SetUp() override {
        platform.resourceDir = dir.path();
        for (const char* name : {"media/ui/one.json", "media/ui/two.json", "media/map/three.json"})
            dir.Write(name, "{\"ok\": 1}");
        for (const char* name :
             {"media/ui/one.json", "media/ui/two.json", "media/map/three.json", "media/missing.json"})
            handles.push_back(json.Acquire(name, 0));
    }

    // "1" per loaded entry, "0" per unloaded one, in acquire order.
    std::string Loaded() {
        std::string text;
        for (JsonMgr::HandleType h : handles) text += json.IsLoaded(*json.GetEntry(h)) ? '1' : '0';
        return text;
    }

    kelo_test::TempDir dir;
    kelo::TestContext platform;
    kelo::ScopedContext scope{&platform};
    JsonMgr json{64};
    std::vector<JsonMgr::HandleType> handles;
};

TEST_F(BulkResources, PatternAndTypesChooseWhatLoadsAndUnloads) {
    const struct {
        bool load;
        const char* pattern;
        const char* types;
        const char* after;
    } steps[] = {
        {true, "media/ui", "texture", "0000"},  // another table
        {true, "MEDIA/UI", nullptr, "0000"},    // the pattern is case-sensitive
        {true, "media/ui", "json", "1100"},
        {false, "two", "sound,json", "1000"},
        {true, "", nullptr, "1110"},  // everything; the missing file stays unloaded
        {false, "media/", "texture,sound", "1110"},
        {false, "", nullptr, "0000"},
    };
    for (const auto& s : steps) {
        if (s.load)
            LoadMatchingResources(s.pattern, s.types);
        else
            UnloadMatchingResources(s.pattern, s.types);
        EXPECT_EQ(Loaded(), s.after) << (s.load ? "load " : "unload ") << s.pattern << " "
                                     << (s.types ? s.types : "<all>");
    }
    // Unloaded entries keep their handles and load again on use.
    EXPECT_NE(json.Get(handles[2]), nullptr);
    EXPECT_EQ(Loaded(), "0010");
}

TEST_F(BulkResources, PendingLoadsGoOneAtATimeWithinAZeroBudget) {
    EXPECT_EQ(LoadPendingResources("json,count", 0, 0.0f), 4);
    EXPECT_EQ(Loaded(), "0000");
    // Each call loads the first pending entry from `first` on and counts the entries met up to it.
    EXPECT_EQ(LoadPendingResources("json", 0, 0.0f), 1);
    EXPECT_EQ(Loaded(), "1000");
    EXPECT_EQ(LoadPendingResources("json", 1, 0.0f), 1);
    EXPECT_EQ(Loaded(), "1100");
    EXPECT_EQ(LoadPendingResources("json", 0, 0.0f), 3);
    EXPECT_EQ(Loaded(), "1110");
    // The missing file is tried on every walk and never loads; a walk past it counts everything.
    EXPECT_EQ(LoadPendingResources("json", 0, 10.0f), 4);
    EXPECT_EQ(LoadPendingResources("json", 4, 0.0f), 0);
    EXPECT_EQ(LoadPendingResources("json", 100, 0.0f), 0);
    EXPECT_EQ(LoadPendingResources("nothing", 0, 0.0f), 0);
    EXPECT_EQ(LoadPendingResources("", 0, 0.0f), 0);
    // A free slot is not met.
    json.Release(handles[0]);
    EXPECT_EQ(LoadPendingResources("json,count", 0, 0.0f), 3);
    EXPECT_EQ(LoadPendingResources("json", -5, 10.0f), 3);
}

TEST_F(BulkResources, ABudgetLetsOneCallLoadEverythingPending) {
    EXPECT_EQ(LoadPendingResources("json", 0, 10.0f), 4);
    EXPECT_EQ(Loaded(), "1110");
}

// Textures and JSON documents together: the type list picks the tables, textures come first.
class BulkTexturesAndJson : public kelo::GlApiTest {
protected:
    void SetUp() override {
        kelo::GlApiTest::SetUp();
        if (IsSkipped()) return;
        platform_.resourceDir = dir.path();
        textures = std::make_unique<TextureMgr>(64);
        textures->SetPixelFormat(TexturePixelFormat::kRGBA8888);
        json = std::make_unique<JsonMgr>(64);
        for (const char* name : {"media/ui/a.png", "media/ui/b.png", "media/map/c.png"}) {
            dir.Write(name, kelo_test::EncodePng(1, 1, {1, 2, 3, 255}));
            images.push_back(textures->Acquire(name, TextureParams()));
        }
        dir.Write("media/ui/d.json", "[1]");
        document = json->Acquire("media/ui/d.json", 0);
    }
    void TearDown() override {
        textures.reset();  // textures go while their context is current
        json.reset();
        kelo::GlApiTest::TearDown();
    }

    // Loaded flags of a, b, c, then the document.
    std::string Loaded() {
        std::string text;
        for (TextureMgr::HandleType h : images) text += textures->IsLoaded(*textures->GetEntry(h)) ? '1' : '0';
        return text + (json->IsLoaded(*json->GetEntry(document)) ? '1' : '0');
    }

    kelo_test::TempDir dir;
    std::unique_ptr<TextureMgr> textures;
    std::unique_ptr<JsonMgr> json;
    std::vector<TextureMgr::HandleType> images;
    JsonMgr::HandleType document;
};

TEST_P(BulkTexturesAndJson, TablesByTypeListInTextureSoundJsonOrder) {
    LoadMatchingResources("media/ui", nullptr);
    EXPECT_EQ(Loaded(), "1101");
    UnloadMatchingResources("", "texture");
    EXPECT_EQ(Loaded(), "0001");
    LoadMatchingResources("", "json,texture");
    EXPECT_EQ(Loaded(), "1111");
    UnloadMatchingResources("ui", nullptr);
    EXPECT_EQ(Loaded(), "0010");
    // A list naming textures and JSON walks the texture table only.
    EXPECT_EQ(LoadPendingResources("json,texture", 0, 0.0f), 1);
    EXPECT_EQ(Loaded(), "1010");
    EXPECT_EQ(LoadPendingResources("json,texture,count", 0, 0.0f), 3);
    EXPECT_EQ(LoadPendingResources("json", 0, 0.0f), 1);
    EXPECT_EQ(Loaded(), "1011");
}

INSTANTIATE_TEST_SUITE_P(Api, BulkTexturesAndJson, ::testing::Values(kelo::GlApi::kES2),
                         [](const ::testing::TestParamInfo<kelo::GlApi>& info) { return kelo::GlApiName(info.param); });

}  // namespace
