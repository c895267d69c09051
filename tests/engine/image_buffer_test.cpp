// Pixel buffers of image items: colour order, fill, dots, Gaussian and stack blur, merge, draw, mask, swap, upload,
// textures from files, and clipping of every rectangle and index.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "engine/image_textures.h"
#include "engine/stack_blur.h"
#include "engine/tree_root.h"
#include "engine/tree_shape.h"
#include "script/lua/script_state.h"
#include "tests/support/tree_fixtures.h"

namespace kelo {
namespace {

// Textures of a given size by path; blank ones of the asked size.
class FakeImageTextures : public IImageTextures {
public:
    // Every call is counted, misses included. An unknown path gives 0, and a known one gets a
    // fresh handle that remembers the path and the file's size.
    uint64_t AcquireImage(const char* path) override {
        ++acquires;
        auto it = files.find(path);
        if (it == files.end()) return 0;
        names[next] = path;
        sizes[next] = it->second;
        return next++;
    }
    // Shares the handle counter with AcquireImage, so handles never repeat. No name is recorded,
    // so HasName is false for blank textures.
    uint64_t NewBlank(int32_t w, int32_t h) override {
        sizes[next] = {float(w), float(h)};
        return next++;
    }
    // The count check comes first so that operator[] does not insert an empty name for an unknown
    // handle.
    bool HasName(uint64_t handle, const char* path) override { return names.count(handle) && names[handle] == path; }
    bool GetSize(uint64_t handle, float& w, float& h) override {
        auto it = sizes.find(handle);
        // An unknown handle gives false and leaves w and h as they were.
        if (it == sizes.end()) return false;
        w = it->second.first;
        h = it->second.second;
        return true;
    }
    bool ReadPixels(uint64_t handle, void* out) override {
        // Writes width x height words, each 0x01020304 plus the pixel index, so a captured word
        // shows where it came from. For example, pixel 3 of a 2 x 2 texture reads 0x01020307. An
        // unknown handle is inserted with size 0 and nothing is written.
        const size_t n = size_t(sizes[handle].first * sizes[handle].second);
        for (size_t i = 0; i < n; ++i) static_cast<uint32_t*>(out)[i] = 0x01020304u + uint32_t(i);
        return true;
    }
    bool SetPixels(uint64_t handle, const void* rgba) override {
        const size_t n = size_t(sizes[handle].first * sizes[handle].second);
        // Keeps exactly width x height words of the upload, so a test can compare the whole upload
        // with one vector.
        uploaded.assign(static_cast<const uint32_t*>(rgba), static_cast<const uint32_t*>(rgba) + n);
        return true;
    }

    // Paths that AcquireImage can find, with their sizes; tests fill this before calling SetImage.
    std::map<std::string, std::pair<float, float>> files;
    std::map<uint64_t, std::string> names;
    std::map<uint64_t, std::pair<float, float>> sizes;
    std::vector<uint32_t> uploaded;
    // Starts at 1 so that 0 stays the failure value of AcquireImage.
    uint64_t next = 1;
    int acquires = 0;
};

class ImageBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is built on L, so the script state comes first. The image item takes the root
        // as both of its parents. The fakes are installed globally before any test calls the item.
        L = CreateScriptState();
        rootHolder.reset(MakeSymbolHolder(nullptr));
        root = new TreeItemRoot(rootHolder.get(), L);
        holder.reset(MakeHolder(kTagImage));
        image.reset(new TreeItemShapeImage(root, root, holder.get()));
        SetImageTextures(&textures);
        SetTextureReferences(&references);
    }
    void TearDown() override {
        // Teardown runs in reverse: the item goes while the fakes are still installed, and the
        // root is deleted before the Lua state it was built on is closed.
        image.reset();
        SetImageTextures(nullptr);
        SetTextureReferences(nullptr);
        delete root;
        CloseLuaState(L);
    }
    // A w x h texture with n buffers of the value.
    void Buffers(int32_t w, int32_t h, int32_t n, uint32_t value) {
        ASSERT_TRUE(image->NewImage(w, h));
        // AddBuffer returns the number of buffers now held; on a fresh texture that equals n.
        ASSERT_EQ(image->AddBuffer(n, value), n);
    }
    uint32_t Pixel(int32_t buffer, int32_t x, int32_t y) {
        // Buffers are row-major, width words to a row. There is no bounds check here, so callers
        // keep x and y inside the texture.
        return image->buffers[size_t(buffer)][y * image->width + x];
    }

    TreeTestContext context;
    ScopedContext scoped{&context};
    FakeImageTextures textures;
    RecordingTextureReferences references;
    lua_State* L = nullptr;
    std::unique_ptr<ElementHolder> rootHolder;
    TreeItemRoot* root = nullptr;
    std::unique_ptr<ElementHolder> holder;
    std::unique_ptr<TreeItemShapeImage> image;
};

TEST_F(ImageBufferTest, ColoursFromScriptsSwapRedAndBlueButAddBufferStoresItsValue) {
    Buffers(4, 3, 2, 0x11103230u);
    EXPECT_EQ(Pixel(0, 3, 2), 0x11103230u);  // lowest byte 0x30 as given
    // Only columns 1 and 2 of row 1 are filled. The four checks after it show the neighbours keep
    // AddBuffer's value.
    image->FillBuffer(1, 1, 2, 1, 0x11103230u, 1);
    EXPECT_EQ(Pixel(1, 1, 1), 0x11303210u);  // red 0x10 lowest, blue 0x30 third
    EXPECT_EQ(Pixel(1, 2, 1), 0x11303210u);
    EXPECT_EQ(Pixel(1, 0, 1), 0x11103230u);
    EXPECT_EQ(Pixel(1, 3, 1), 0x11103230u);
    EXPECT_EQ(Pixel(1, 1, 0), 0x11103230u);
}

TEST_F(ImageBufferTest, RectanglesAndIndicesOutsideTheBuffersAreClippedOrIgnored) {
    Buffers(4, 4, 1, 0);
    // Clipping gives 4 pixels here, and the next fill clips to the single pixel (3, 3), so 5 are
    // lit. Fills to buffer 1 and -1 do nothing because there is only one buffer. 0xFF0000FF is
    // stored with red and blue swapped, as 0xFFFF0000.
    image->FillBuffer(-2, -2, 4, 4, 0xFF0000FFu, 0);  // covers (0,0)-(1,1) only
    image->FillBuffer(3, 3, 100000, 100000, 0xFF0000FFu, 0);
    image->FillBuffer(0, 0, 4, 4, 0xFFFFFFFFu, 1);  // no buffer 1
    image->FillBuffer(0, 0, 4, 4, 0xFFFFFFFFu, -1);
    int lit = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) lit += Pixel(0, x, y) != 0;
    EXPECT_EQ(lit, 5);
    EXPECT_EQ(Pixel(0, 3, 3), 0xFFFF0000u);
    // Rectangles reaching past the buffers are clipped and the calls still report success.
    EXPECT_TRUE(image->GaussianBlur(-10, -10, 100, 100, 0, 0));
    EXPECT_TRUE(image->DrawBuffer(-5, -5, 50, 50, 0, 0));
    EXPECT_TRUE(image->DrawMaskBuffer(2, 2, 99, 99, 7, 0));
    EXPECT_TRUE(image->MergeBuffer(-1, -1, 9, 9, 0, 0, 0, 128));
    // One buffer exists, so index 1 is refused. Swapping a buffer with itself is accepted.
    EXPECT_FALSE(image->SwapBuffer(0, 1));  // an index equal to the count
    EXPECT_TRUE(image->SwapBuffer(0, 0));
}

// Script numbers reach the whole int32 range (2^31 arrives as INT32_MIN): edges summed in 32 bits wrapped round and
// wrote, read or allocated far outside the buffers.
TEST_F(ImageBufferTest, RectanglesAtTheEndsOfTheInt32RangeTouchOnlyTheirPixelsInTheBuffers) {
    struct Case {
        int32_t x, y, w, h;
        int lit;  // pixels of the 8 x 8 buffer inside the rectangle
    };
    // Edges are summed in 64 bits. {-1, 0, INT32_MAX, 10} covers columns 0 to 7 and rows 0 to 7,
    // 64 pixels. {7, 7, INT32_MAX, INT32_MAX} covers only (7, 7). {6, 6, 5, 5} covers 2 x 2 = 4.
    // The negative width of {2, 3, -5, 4} covers nothing.
    const Case cases[] = {
        {-1, 0, INT32_MIN, 10, 0},
        {-1, 0, INT32_MAX, 10, 64},
        {INT32_MAX, 0, INT32_MAX, 1, 0},
        {INT32_MAX, INT32_MAX, 10, 10, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0},
        {INT32_MIN, 0, INT32_MAX, 8, 0},
        {7, 7, INT32_MAX, INT32_MAX, 1},
        {2, 3, -5, 4, 0},
        {6, 6, 5, 5, 4},
    };
    // Buffer 0 takes the fill, buffer 1 is the grey source for blur and merge, and buffer 2 is the
    // destination.
    Buffers(8, 8, 3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        auto lit = [&](int32_t buffer) {
            int n = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) n += Pixel(buffer, x, y) != 0;
            return n;
        };
        auto clear = [&] {
            for (int b = 0; b < 3; ++b) image->FillBuffer(0, 0, 8, 8, 0, b);
        };
        clear();
        image->FillBuffer(c.x, c.y, c.w, c.h, 0xFFFFFFFFu, 0);
        EXPECT_EQ(lit(0), c.lit);
        image->FillBuffer(0, 0, 8, 8, 0xFF808080u, 1);
        // Buffer 2 starts clear, so after the blur of grey only pixels inside the rectangle are
        // non-zero. A merge at weight 0 writes the second source, buffer 1, over those same
        // pixels.
        EXPECT_TRUE(image->GaussianBlur(c.x, c.y, c.w, c.h, 1, 2));
        EXPECT_EQ(lit(2), c.lit);
        EXPECT_TRUE(image->MergeBuffer(c.x, c.y, c.w, c.h, 1, 1, 2, 0));
        EXPECT_EQ(lit(2), c.lit);
        // The same edges as left, top, right, bottom.
        clear();
        // DrawBuffer and DrawMaskBuffer take right and bottom edges, not sizes, so a case runs
        // only where x + w and y + h fit in int32. For example, -1 + INT32_MIN does not fit, so
        // that case is skipped.
        const int64_t right = int64_t(c.x) + c.w, bottom = int64_t(c.y) + c.h;
        if (right >= INT32_MIN && right <= INT32_MAX && bottom >= INT32_MIN && bottom <= INT32_MAX) {
            // The 0x80808080 source drawn over clear buffer 1 adds 0x40 to each colour byte, and
            // the mask puts alpha 0x80 into buffer 2. Every covered pixel becomes non-zero.
            image->FillBuffer(0, 0, 8, 8, 0x80808080u, 0);
            EXPECT_TRUE(image->DrawBuffer(c.x, c.y, int32_t(right), int32_t(bottom), 0, 1));
            EXPECT_EQ(lit(1), c.lit);
            EXPECT_TRUE(image->DrawMaskBuffer(c.x, c.y, int32_t(right), int32_t(bottom), 0, 2));
            EXPECT_EQ(lit(2), c.lit);
        }
        EXPECT_TRUE(image->DrawBuffer(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 1));
    }
    // Takes 64-bit edges and clamps them to the half-open buffer area, so the widest span is 0 to
    // 8, not 0 to 7.
    const TreeItemShapeImage::PixelSpan whole = image->ClipToBuffers(INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX);
    EXPECT_EQ(whole.x0, 0);
    EXPECT_EQ(whole.y0, 0);
    EXPECT_EQ(whole.x1, 8);
    EXPECT_EQ(whole.y1, 8);
}

TEST_F(ImageBufferTest, DotsSetTheListedPixelsAndSkipTheRest) {
    Buffers(3, 2, 1, 0);
    ASSERT_EQ(luaL_dostring(L, "return {0, 4, 5, 6, -1, 'x', 2.5}"), LUA_OK);
    // Reads the table at stack index -1 as pixel indices. 0, 4 and 5 are set. 6 is one past the 3
    // x 2 pixels, and -1, 'x' and 2.5 are skipped, so 2.5 does not become 2. The colour is stored
    // swapped: 0x11223344 becomes 0x11443322.
    image->DotBuffers(L, -1, 0x11223344u, 0);
    lua_pop(L, 1);
    const uint32_t dot = 0x11443322u;
    const std::vector<uint32_t> expected = {dot, 0, 0, 0, dot, dot};
    EXPECT_EQ(std::vector<uint32_t>(image->buffers[0], image->buffers[0] + 6), expected);
}

TEST_F(ImageBufferTest, GaussianBlurOfAUniformBufferBrightensBy159Over115) {
    Buffers(8, 8, 2, 0x64646464u);  // 100 in every channel
    // Every channel is 100, and 100 x 159 / 115 gives 138, that is 0x8A.
    EXPECT_TRUE(image->GaussianBlur(0, 0, 8, 8, 0, 1));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(Pixel(1, x, y), 0x8A8A8A8Au) << x << "," << y;  // 138
    // 255 sums to 352: capped.
    image->FillBuffer(0, 0, 8, 8, 0xFFFFFFFFu, 0);
    // Blurring a buffer onto itself is allowed.
    image->GaussianBlur(0, 0, 8, 8, 0, 0);
    EXPECT_EQ(Pixel(0, 4, 4), 0xFFFFFFFFu);
}

TEST_F(ImageBufferTest, GaussianBlurReplacesNeighboursOutsideTheRectangleByTheCentre) {
    Buffers(5, 5, 1, 0);
    // One bright pixel at the rectangle's corner: its neighbours inside are 9 (diagonal) and 12 (beside) of 115.
    image->FillBuffer(1, 1, 1, 1, 0x00FF0000u, 0);  // red 255, the lowest byte
    image->GaussianBlur(1, 1, 3, 3, 0, 0);
    // Centre (1,1): the taps on the other eight rectangle pixels weigh 53; the other 106 read the centre itself.
    EXPECT_EQ(Pixel(0, 1, 1) & 0xFF, 106u * 255 / 115);
    EXPECT_EQ(Pixel(0, 2, 1) & 0xFF, 12u * 255 / 115);
    EXPECT_EQ(Pixel(0, 2, 2) & 0xFF, 9u * 255 / 115);
    // The rectangle's far corner is two steps diagonal from the bright pixel and takes a weight of
    // 2.
    EXPECT_EQ(Pixel(0, 3, 3) & 0xFF, 2u * 255 / 115);
    EXPECT_EQ(Pixel(0, 0, 0), 0u);  // outside the rectangle
}

TEST_F(ImageBufferTest, MergeWeightsPickOneBufferOrMixThem) {
    Buffers(2, 1, 3, 0);
    image->buffers[0][0] = 0x80402010u;
    image->buffers[1][0] = 0x00FF0030u;
    image->buffers[0][1] = image->buffers[1][1] = 0x12345678u;
    struct Case {
        int32_t weight;
        uint32_t mixed;
    } cases[] = {{256, 0x80402010u}, {0, 0x00FF0030u}, {128, 0x409F1020u}, {512, 0xFF004000u}, {-256, 0x00FF0050u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weight);
        EXPECT_TRUE(image->MergeBuffer(0, 0, 2, 1, 0, 1, 2, c.weight));
        EXPECT_EQ(Pixel(2, 0, 0), c.mixed);
        EXPECT_EQ(Pixel(2, 1, 0), 0x12345678u);  // equal words copied whatever the weight
    }
}

TEST_F(ImageBufferTest, MergeAndUploadNeedATexture) {
    // Before NewImage there is no texture, so merge and upload fail and no buffers can be added or
    // captured.
    EXPECT_FALSE(image->MergeBuffer(0, 0, 1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(image->MakeImage(0));
    EXPECT_EQ(image->AddBuffer(3, 0), 0);
    EXPECT_EQ(image->CaptureBuffer(1), 0);
}

TEST_F(ImageBufferTest, DrawPutsTheSourceOverTheDestinationAndMaskCopiesAlpha) {
    Buffers(1, 1, 2, 0);
    image->buffers[0][0] = 0x80402010u;  // alpha 128
    image->buffers[1][0] = 0x33FFC8A0u;
    EXPECT_TRUE(image->DrawBuffer(0, 0, 1, 1, 0, 1));
    // red 0x10 + (128 x 0xA0 >> 8) = 0x60; green 0x20 + 0x64 = 0x84; blue 0x40 + 0x7F = 0xBF; alpha kept.
    EXPECT_EQ(Pixel(1, 0, 0), 0x33BF8460u);
    image->buffers[0][0] = 0x00FFFFFFu;  // transparent white adds 255: capped
    image->DrawBuffer(0, 0, 1, 1, 0, 1);
    EXPECT_EQ(Pixel(1, 0, 0), 0x33FFFFFFu);
    // The mask copies only the source alpha 0xAB and leaves the destination's colour bytes as they
    // were.
    image->buffers[0][0] = 0xAB000000u;
    EXPECT_TRUE(image->DrawMaskBuffer(0, 0, 1, 1, 0, 1));
    EXPECT_EQ(Pixel(1, 0, 0), 0xABFFFFFFu);
}

TEST_F(ImageBufferTest, CaptureReadsTheTextureAndMakeImageUploadsABufferOfItsSize) {
    ASSERT_TRUE(image->NewImage(2, 2));
    // Both captured buffers are read from the texture. Pixel (1, 1) is index 3, so it reads
    // 0x01020307.
    EXPECT_EQ(image->CaptureBuffer(2), 2);
    EXPECT_EQ(Pixel(1, 1, 1), 0x01020307u);
    // The fill stores 0xFF102030 swapped as 0xFF302010, which is the first word of the upload; the
    // other three are captured words.
    image->FillBuffer(0, 0, 1, 1, 0xFF102030u, 1);
    EXPECT_TRUE(image->MakeImage(1));
    EXPECT_EQ(textures.uploaded, (std::vector<uint32_t>{0xFF302010u, 0x01020305u, 0x01020306u, 0x01020307u}));
    // Index 2 equals the buffer count, so nothing is uploaded.
    EXPECT_FALSE(image->MakeImage(2));
    // A texture of another size: no buffers of a second size, no upload read past the old ones.
    ASSERT_TRUE(image->NewImage(4, 4));
    // The old 2 x 2 buffers stay, no 4 x 4 buffer is added and the count stays 2. MakeImage
    // refuses to upload a buffer whose size differs from the texture's.
    EXPECT_EQ(image->AddBuffer(1, 0), 2);
    EXPECT_FALSE(image->MakeImage(0));
}

TEST_F(ImageBufferTest, SetImageTakesTheTextureSizeAndKeepsAnEqualName) {
    textures.files["media/image/a.png"] = {30, 20};
    // With true, "a.png" finds the file stored under media/image/a.png. localRect then takes the
    // texture's size.
    EXPECT_TRUE(image->SetImage("a.png", true));
    EXPECT_EQ(image->localRect.width, 30);
    EXPECT_EQ(image->localRect.height, 20);
    EXPECT_TRUE(image->SetImage("media/image/a.png", false));
    EXPECT_EQ(textures.acquires, 1);  // the same name is not acquired again
    EXPECT_FALSE(image->SetImage("missing.png", true));
    // The failed load releases the texture handle 1 held before.
    EXPECT_EQ(references.released, (std::vector<uint64_t>{1}));
    // The empty name succeeds.
    EXPECT_TRUE(image->SetImage("", true));
    EXPECT_FALSE(image->SetImage(std::string(300, 'x').c_str(), false));  // cut paths would name another file
}

// The weights of a stack blur of radius r are r + 1 - |offset|, summing to (r + 1)^2.
TEST(StackBlurTest, MatchesTheTriangleWeightedMeanWithRepeatedEdges) {
    const int32_t w = 7, h = 3;
    std::vector<uint8_t> source(size_t(w) * h * 4);
    // Bytes (i x 37) mod 251 give every channel a different value, so a mix-up of rows or channels
    // would show.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t((i * 37) % 251);
    for (int32_t radius : {2, 3, 9}) {
        SCOPED_TRACE(radius);
        std::vector<uint8_t> out(source.size());
        // The stride is w x 4 bytes, with no row padding.
        StackBlur(source.data(), out.data(), w, h, w * 4, radius);
        auto clampAt = [](int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; };
        std::vector<uint8_t> rows(source.size()), expected(source.size());
        // For radius 2 the weights are 1, 2, 3, 2, 1, which sum to 9 = (2 + 1)^2.
        const uint32_t d = uint32_t(radius + 1) * uint32_t(radius + 1);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    uint32_t s = 0;
                    for (int32_t i = -radius; i <= radius; ++i)
                        s += uint32_t(radius + 1 - std::abs(i)) * source[(size_t(y) * w + clampAt(x + i, w)) * 4 + c];
                    rows[(size_t(y) * w + x) * 4 + c] = uint8_t(s / d);
                }
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    uint32_t s = 0;
                    for (int32_t i = -radius; i <= radius; ++i)
                        s += uint32_t(radius + 1 - std::abs(i)) * rows[(size_t(clampAt(y + i, h)) * w + x) * 4 + c];
                    expected[(size_t(y) * w + x) * 4 + c] = uint8_t(s / d);
                }
        EXPECT_EQ(out, expected);
        std::vector<uint8_t> inPlace = source;
        // Source and destination may be the same buffer, and the result must match.
        StackBlur(inPlace.data(), inPlace.data(), w, h, w * 4, radius);
        EXPECT_EQ(inPlace, expected);
    }
    for (int32_t radius : {1, 255}) {
        std::vector<uint8_t> out(source.size(), 7);
        // With radius 1 or 255, the prefilled 7s must come back unchanged: out is left untouched.
        StackBlur(source.data(), out.data(), w, h, w * 4, radius);
        EXPECT_EQ(out, std::vector<uint8_t>(source.size(), 7));
    }
}

}  // namespace
}  // namespace kelo
