// Image and movie-clip symbols of the platform: texture names from file names, bounds of files and pack frames,
// lazy loads, invalidation and reloading, and the texture reference a symbol gives back when it goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/symbol_image.h"
#include "platform/media/symbol_movie_clip.h"
#include "platform/render/texture_manager.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace {

using Handle = TextureMgr::HandleType;

// An 8 x 8 frame at (16, 0) of a 32 x 16 atlas, trimmed out of a 10 x 12 image.
const char kSymbolImagePack[] =
    "{\"dict\":[{\"frames\":[{\"fileName\":\"star.png\",\"frame\":[16,0,8,8],\"sourceColorRect\":[1,2,8,8],"
    "\"sourceSize\":[10,12]}],\"metadata\":{\"textureFileName\":\"atlas.png\",\"size\":[32,16]}}]}";

std::string SymbolImagePng(int w, int h) {
    return kelo_test::EncodePng(w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 200));
}

bool Same(const kelo::Rect& a, const kelo::Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(SymbolImage, FileNamesBecomeTextureNames) {
    kelo::TestContext platform;
    kelo::ScopedContext scope(&platform);
    TextureMgr mgr;
    const std::string longName(300, 'a');
    const struct {
        const char* what;
        std::string name;
        int prefixed;
        std::string entry;  // empty: no handle
    } cases[] = {
        {"read from the movie", "hero.png", 1, "media/image/hero.png"},
        {"added at run time", "ui/hero.png", 0, "ui/hero.png"},
        {"longest prefixed name that fits", std::string(247, 'b'), 1, "media/image/" + std::string(247, 'b')},
        {"prefixed name too long for the path", std::string(248, 'b'), 1, ""},
        {"long name without prefix", longName, 0, longName},
    };
    for (const auto& c : cases) {
        CSymbolImage symbol;
        EXPECT_TRUE(symbol.LoadFile(c.name.c_str(), c.prefixed)) << c.what;
        TextureMgr::Entry* entry = mgr.GetEntry(Handle(symbol.TextureHandle()));
        if (c.entry.empty()) {
            EXPECT_EQ(entry, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->name, c.entry) << c.what;
        EXPECT_EQ(entry->parameter, TextureParams()) << c.what;
        EXPECT_FALSE(mgr.IsLoaded(*entry)) << c.what << ": loads only on use";
    }
    CSymbolImage symbol;
    EXPECT_TRUE(symbol.LoadFile(nullptr, 1));
    EXPECT_EQ(symbol.TextureHandle(), 0u);
}

TEST(SymbolImage, LoadFileGivesBackTheHandleItHeld) {
    kelo::TestContext platform;
    kelo::ScopedContext scope(&platform);
    TextureMgr mgr;
    CSymbolImage symbol;
    symbol.LoadFile("a.png", 1);
    const Handle first(symbol.TextureHandle());
    symbol.LoadFile("a.png", 1);  // the same name: one reference still
    EXPECT_EQ(symbol.TextureHandle(), first.value);
    EXPECT_EQ(mgr.GetEntry(first)->references, 1u);
    symbol.LoadFile("b.png", 1);
    EXPECT_EQ(mgr.GetEntry(first), nullptr);
    EXPECT_NE(mgr.GetEntry(Handle(symbol.TextureHandle())), nullptr);
}

TEST(SymbolImage, WithoutManagerOrResourceNothingIsThere) {
    kelo::TestContext platform;
    kelo::ScopedContext scope(&platform);
    CSymbolImage orphan;  // no texture manager at all
    EXPECT_TRUE(orphan.LoadFile("a.png", 1));
    EXPECT_EQ(orphan.TextureHandle(), 0u);
    EXPECT_FALSE(orphan.Acquire());
    EXPECT_TRUE(Same(orphan.GetBounds(), kelo::Rect{}));
    orphan.Invalidate();

    CSymbolImage stale;
    {
        TextureMgr mgr;
        stale.LoadFile("a.png", 1);
    }
    TextureMgr next;  // the old handle means nothing to a new manager
    EXPECT_FALSE(stale.Acquire());
    EXPECT_TRUE(Same(stale.GetBounds(), kelo::Rect{}));
    stale.Invalidate();
}

TEST(SymbolImage, TextureLookupAnswersOnlyForImageSymbols) {
    kelo::TestContext platform;
    kelo::ScopedContext scope(&platform);
    TextureMgr mgr;
    CSymbolImage image;
    image.LoadFile("a.png", 1);
    CSymbolMovieClip clip;
    EXPECT_EQ(ImageSymbolTexture(&image), image.TextureHandle());
    EXPECT_NE(image.TextureHandle(), 0u);
    EXPECT_EQ(ImageSymbolTexture(&clip), 0u);
    EXPECT_EQ(ImageSymbolTexture(nullptr), 0u);
    EXPECT_EQ(image.GetType(), uint32_t(kelo::kSymbolImage));
    EXPECT_EQ(clip.GetType(), uint32_t(kelo::kSymbolMovieClip));
    EXPECT_TRUE(clip.Acquire());
    clip.Invalidate();
}

// ---- with a GL context ---------------------------------------------------------------------------------------

class SymbolImageGlTest : public kelo::GlApiTest {
protected:
    void SetUp() override {
        kelo::GlApiTest::SetUp();
        if (IsSkipped()) return;
        platform_.resourceDir = dir_.path();
        dir_.Write("media/image/hero.png", SymbolImagePng(3, 5));
        dir_.Write("other/plain.png", SymbolImagePng(7, 2));
        dir_.Write("media/imagepack/atlas.png", SymbolImagePng(32, 16));
        dir_.Write("media/imagepack/stars.json", kSymbolImagePack);
        mgr_.reset(new TextureMgr());
        ASSERT_EQ(mgr_->BuildPack("media/imagepack/stars.json", "media/image/"), 1);
    }
    void TearDown() override {
        mgr_.reset();  // textures go while their context is current
        kelo::GlApiTest::TearDown();
    }

    kelo_test::TempDir dir_;
    std::unique_ptr<TextureMgr> mgr_;
};

TEST_P(SymbolImageGlTest, BoundsOfFilesAndPackFramesSurviveInvalidation) {
    const struct {
        const char* what;
        const char* name;
        int prefixed;
        kelo::Rect bounds;
    } cases[] = {
        {"image file under media/image", "hero.png", 1, {0, 0, 3, 5}},
        {"image file by its own path", "other/plain.png", 0, {0, 0, 7, 2}},
        {"pack frame: its source size, not the atlas's", "star.png", 1, {0, 0, 10, 12}},
    };
    for (const auto& c : cases) {
        CSymbolImage symbol;
        symbol.LoadFile(c.name, c.prefixed);
        EXPECT_TRUE(Same(symbol.GetBounds(), c.bounds)) << c.what;
        EXPECT_TRUE(symbol.Acquire()) << c.what;
        TextureMgr::Entry* entry = mgr_->GetEntry(Handle(symbol.TextureHandle()));
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(mgr_->IsLoaded(*entry)) << c.what;

        symbol.Invalidate();
        EXPECT_FALSE(mgr_->IsLoaded(*entry)) << c.what;
        EXPECT_EQ(mgr_->GetEntry(Handle(symbol.TextureHandle())), entry) << c.what << ": the handle stays";
        EXPECT_TRUE(Same(symbol.GetBounds(), c.bounds)) << c.what << " after reload";
        EXPECT_TRUE(mgr_->IsLoaded(*entry)) << c.what;
        EXPECT_TRUE(symbol.Acquire()) << c.what;
        symbol.Invalidate();
        symbol.Invalidate();  // nothing left to drop
        EXPECT_TRUE(symbol.Acquire()) << c.what << " loads again";
    }
}

TEST_P(SymbolImageGlTest, MissingOrBadImageIsNotAcquired) {
    dir_.Write("media/image/bad.png", "not a png");
    for (const char* name : {"missing.png", "bad.png"}) {
        CSymbolImage symbol;
        EXPECT_TRUE(symbol.LoadFile(name, 1)) << name;
        EXPECT_NE(symbol.TextureHandle(), 0u) << name;
        EXPECT_FALSE(symbol.Acquire()) << name;
        EXPECT_TRUE(Same(symbol.GetBounds(), kelo::Rect{})) << name;
        symbol.Invalidate();
    }
}

TEST_P(SymbolImageGlTest, DestructionReleasesTheHandle) {
    auto* first = new CSymbolImage;
    auto* second = new CSymbolImage;
    first->LoadFile("hero.png", 1);
    second->LoadFile("hero.png", 1);
    const Handle h(first->TextureHandle());
    ASSERT_TRUE(first->Acquire());
    EXPECT_EQ(mgr_->GetEntry(h)->references, 2u);
    delete first;  // the other symbol keeps the texture
    ASSERT_NE(mgr_->GetEntry(h), nullptr);
    EXPECT_EQ(mgr_->GetEntry(h)->references, 1u);
    EXPECT_TRUE(mgr_->IsLoaded(*mgr_->GetEntry(h)));
    delete second;
    EXPECT_EQ(mgr_->GetEntry(h), nullptr);
    EXPECT_EQ(mgr_->Find(zelk::HashName("media/image/hero.png"), "media/image/hero.png", nullptr), 0u);
}

INSTANTIATE_TEST_SUITE_P(Api, SymbolImageGlTest, ::testing::Values(kelo::GlApi::kES2, kelo::GlApi::kES1),
                         [](const ::testing::TestParamInfo<kelo::GlApi>& info) {
                             return std::string(kelo::GlApiName(info.param));
                         });

}  // namespace
