// Image items' textures through the texture manager: blank textures, sizes, upload and read-back, references, and
// no pixel pointer kept past the upload.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/render/image_item_textures.h"
#include "platform/render/texture_manager.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace kelo {
namespace {

class ImageItemTexturesTest : public GlApiTest {
protected:
    // Does nothing more once the base fixture has marked the test as skipped; resourceDir points
    // at the temp dir, so image paths resolve inside it.
    void SetUp() override {
        GlApiTest::SetUp();
        if (IsSkipped()) return;
        platform_.resourceDir = dir_.path();
        mgr_.reset(new TextureMgr(64));
    }
    void TearDown() override {
        // The manager is reset before the base fixture's own teardown runs.
        mgr_.reset();
        GlApiTest::TearDown();
    }
    kelo_test::TempDir dir_;
    std::unique_ptr<TextureMgr> mgr_;
    // Shared instance; every test here goes through it.
    ImageItemTextures& textures_ = *ImageItemTextures::Shared();
};

TEST_P(ImageItemTexturesTest, BlankTexturesTakeUploadedPixelsAndKeepNoPointerToThem) {
    const uint64_t handle = textures_.NewBlank(2, 2);
    ASSERT_NE(handle, 0u);
    float w = 0, h = 0;
    ASSERT_TRUE(textures_.GetSize(handle, w, h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    // The buffer is on the heap so it can be freed below; a pointer kept past SetPixels would then
    // point at freed memory.
    auto pixels = std::make_unique<std::vector<uint32_t>>(
        std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80808080u});
    ASSERT_TRUE(textures_.SetPixels(handle, pixels->data()));
    // The 64-bit handle narrowed to the manager's 32-bit handle type.
    const TextureMgr::HandleType hh(static_cast<uint32_t>(handle));
    EXPECT_EQ(mgr_->Get(hh)->pixels, nullptr);
    // No pixel pointer is kept after the upload, and the texture is not marked premultiplied.
    EXPECT_EQ(mgr_->GetTexture(hh)->premultiplied, 0);
    pixels.reset();  // the item that owned the buffer is gone
    std::vector<uint32_t> back(4, 0);
    ASSERT_TRUE(textures_.ReadPixels(handle, back.data()));
    // Read back exactly as written, so the upload did not alter the channel values.
    EXPECT_EQ(back[0], 0xFF0000FFu);
    EXPECT_EQ(back[1], 0xFF00FF00u);
    // NewBlank holds one reference and Acquire adds a second; the entry stays until the last
    // Release.
    textures_.Acquire(handle);
    textures_.Release(handle);
    EXPECT_NE(mgr_->GetEntry(hh), nullptr);  // one reference left
    textures_.Release(handle);
    EXPECT_EQ(mgr_->GetEntry(hh), nullptr);
}

TEST_P(ImageItemTexturesTest, ImagesFromFilesAreNamedByTheirPath) {
    dir_.Write("media/image/a.png", kelo_test::EncodePng(3, 5, std::vector<uint8_t>(3 * 5 * 4, 255)));
    const uint64_t handle = textures_.AcquireImage("media/image/a.png");
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(textures_.HasName(handle, "media/image/a.png"));
    EXPECT_FALSE(textures_.HasName(handle, "media/image/b.png"));
    float w = 0, h = 0;
    ASSERT_TRUE(textures_.GetSize(handle, w, h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 5);
    // A missing file still yields a handle that must be released, but it has no size.
    const uint64_t missing = textures_.AcquireImage("media/image/none.png");
    EXPECT_FALSE(textures_.GetSize(missing, w, h));
    textures_.Release(missing);
    textures_.Release(handle);
    // An unknown handle has no size either.
    EXPECT_FALSE(textures_.GetSize(uint64_t(1) << 40, w, h));
}

INSTANTIATE_TEST_SUITE_P(Api, ImageItemTexturesTest, ::testing::Values(GlApi::kES2),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
