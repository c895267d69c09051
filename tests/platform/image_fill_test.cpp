// The image fill: each scale type drawn headless with nearest filtering and read back column by column, pack frames
// at their trim offsets, and the modes whose scale or extra points could make them loop or read too far.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "platform/render/image_fill.h"
#include "platform/render/skeleton_batch.h"
#include "tests/support/render_fixture.h"

namespace kelo {
namespace {

using spine::SkeletonBatch;

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kMagenta{255, 0, 255, 255};

// Maps a read-back pixel to a letter, ignoring alpha; '.' is the black clear colour, and '?' marks
// any other colour, such as a blended edge.
char Letter(const Rgba& p) {
    if (p.r == 0 && p.g == 0 && p.b == 0) return '.';
    if (p.r == 255 && p.g == 0 && p.b == 0) return 'R';
    if (p.r == 0 && p.g == 255 && p.b == 0) return 'G';
    if (p.r == 0 && p.g == 0 && p.b == 255) return 'B';
    if (p.r == 255 && p.g == 255 && p.b == 255) return 'W';
    if (p.r == 255 && p.g == 0 && p.b == 255) return 'M';
    return '?';
}

// One texel row of bands: (colour, width) pairs.
std::vector<Rgba> Bands(const std::vector<std::pair<Rgba, int>>& bands, int rows) {
    std::vector<Rgba> row;
    // Each band adds its colour width times; every row repeats the same band row.
    for (const auto& b : bands) row.insert(row.end(), size_t(b.second), b.first);
    std::vector<Rgba> texels;
    for (int r = 0; r < rows; ++r) texels.insert(texels.end(), row.begin(), row.end());
    return texels;
}

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

class ImageFillTest : public RenderTest {
protected:
    // The letters of pixel row y, left to right.
    std::string Row(int y) {
        // Called before each read, so the read-back sees what was queued since the last one.
        renderer_->EndFrame();
        std::string s;
        // Reads kSize columns; each expected string is that many letters long.
        for (int x = 0; x < kSize; ++x) s += Letter(gl_.ReadPixel(x, y));
        return s;
    }
    TestTexture Texture(int width, int height, const std::vector<Rgba>& texels) {
        TestTexture t = MakeTestTexture(width, height, texels, true);
        // Nearest filtering (linear 0) keeps band edges on whole pixels, with no blended colours
        // that Letter would turn into '?'.
        t.record.linear = 0;
        return t;
    }
};

TEST_P(ImageFillTest, ColumnsOfTheSlicingAndTilingModes) {
    const std::string none;
    struct Case {
        const char* name;
        uint32_t mode;
        float matrixX;  // local units to pixels; the element scale equals it
        std::vector<std::pair<Rgba, int>> bands;
        std::string columns;
    } cases[] = {
        {"default", 0, 1, {{kRed, 8}, {kGreen, 8}, {kBlue, 8}}, "RRRRRRRRGGGGGGGGBBBBBBBB" + Repeat('.', 40)},
        {"unsnapped",
         32,
         2,
         {{kRed, 8}, {kGreen, 8}, {kBlue, 8}},
         Repeat('R', 16) + Repeat('G', 16) + Repeat('B', 16) + Repeat('.', 16)},
        // Ends keep their size on screen under the scale, the middle stretches.
        {"three-slice",
         1,
         2,
         {{kRed, 8}, {kGreen, 8}, {kBlue, 8}},
         Repeat('R', 8) + Repeat('G', 32) + Repeat('B', 8) + Repeat('.', 16)},
        {"nine-slice",
         4,
         2,
         {{kRed, 8}, {kGreen, 8}, {kBlue, 8}},
         Repeat('R', 8) + Repeat('G', 32) + Repeat('B', 8) + Repeat('.', 16)},
        // Two whole tiles and half a tile that shows the left half of the image.
        {"tiles", 8, 2.5f, {{kRed, 4}, {kBlue, 4}}, "RRRRBBBBRRRRBBBBRRRR" + Repeat('.', 44)},
        {"five-slice",
         64,
         4,
         {{kRed, 2}, {kGreen, 2}, {kBlue, 2}, {kWhite, 2}, {kMagenta, 2}},
         "RR" + Repeat('G', 17) + "BB" + Repeat('W', 17) + "MM" + Repeat('.', 24)},
        // The 12-texel borders stretch, the centre keeps its size.
        {"fixed frame",
         128,
         2,
         {{kRed, 12}, {kGreen, 8}, {kBlue, 12}},
         Repeat('R', 28) + Repeat('G', 8) + Repeat('B', 28)},
    };
    // Worked numbers: three-slice at scale 2 keeps the 8-texel ends at 8 pixels and stretches the
    // middle over 48 - 16 = 32; tiles at 2.5 make a 20-pixel-wide region of 8-pixel tiles;
    // five-slice at 4 keeps its four 2-texel slices and splits 40 - 8 = 32 as 17 + 15 + ... as
    // listed; fixed frame at 2 keeps the centre at 8 and gives 28 to each border.
    for (const Case& c : cases) {
        gl_.Clear(Rgba{0, 0, 0, 0});
        int width = 0;
        for (const auto& b : c.bands) width += b.second;
        TestTexture t = Texture(width, 1, Bands(c.bands, 1));
        RenderState s = ScaledState(c.matrixX, 8, 0, 0);
        s.scaleType = c.mode;
        // Passed alongside the matrix and kept equal to its x scale, as the Case comment says.
        const Point scale{c.matrixX, 1};
        DrawImageFill(s, &t.record, nullptr, nullptr, renderer_.get(), nullptr, &scale, nullptr, 0);
        // Row 4 is inside the 1-texel-tall strip drawn with a y scale of 8.
        EXPECT_EQ(Row(4), c.columns) << c.name;
    }
}

// An 8 x 8 white texture at scale 4 covers 32 x 32 pixels; π fills the right half and −π the left,
// π/2 only the top-right quarter, and 7, beyond 2π, the whole square.
TEST_P(ImageFillTest, RadialWipeByAngle) {
    TestTexture white = Texture(8, 8, std::vector<Rgba>(64, kWhite));
    struct Case {
        float angle;
        std::string lowRow, highRow;  // pixel rows 4 (the destination's top half) and 24 (its bottom half)
    } cases[] = {
        {0.0f, Repeat('.', 64), Repeat('.', 64)},  // a degenerate triangle only
        {3.1415927f, Repeat('.', 16) + Repeat('W', 16) + Repeat('.', 32),
         Repeat('.', 16) + Repeat('W', 16) + Repeat('.', 32)},
        {-3.1415927f, Repeat('W', 16) + Repeat('.', 48), Repeat('W', 16) + Repeat('.', 48)},
        {7.0f, Repeat('W', 32) + Repeat('.', 32), Repeat('W', 32) + Repeat('.', 32)},
        {1.5707964f, Repeat('.', 16) + Repeat('W', 16) + Repeat('.', 32), Repeat('.', 64)},
    };
    for (const Case& c : cases) {
        gl_.Clear(Rgba{0, 0, 0, 0});
        // Scale 4 in both directions, so the destination spans columns and rows 0 to 31.
        RenderState s = ScaledState(4, 4, 0, 0);
        s.scaleType = kFillRadial;
        s.offsetR = c.angle;
        DrawImageFill(s, &white.record, nullptr, nullptr, renderer_.get(), nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(Row(4), c.lowRow) << c.angle;
        EXPECT_EQ(Row(24), c.highRow) << c.angle;
    }
}

// An 8 x 8 atlas whose frame (4, 0, 4, 4) is red, trimmed from an 8 x 8 image at (2, 1).
TEST_P(ImageFillTest, PackFramesDrawAtTheirTrimOffsets) {
    std::vector<Rgba> atlas(64, kGreen);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) atlas[size_t(y * 8 + x)] = kRed;
    TestTexture t = Texture(8, 8, atlas);
    PackFrameGeometry f;
    f.frameX = 4, f.frameY = 0, f.frameW = 4, f.frameH = 4;
    f.trimX = 2, f.trimY = 1, f.trimW = 4, f.trimH = 4;
    // The trim places the 4 x 4 frame at (2, 1) inside the 8 x 8 source image.
    f.sourceWidth = 8, f.sourceHeight = 8, f.atlasWidth = 8, f.atlasHeight = 8;
    struct Case {
        const char* name;
        std::vector<float> source;
        Point offset;
        std::string row;
    } cases[] = {
        {"trimmed frame", {}, {0, 0}, Repeat('.', 8) + Repeat('R', 16) + Repeat('.', 40)},
        {"source left of the trim", {0, 0, 6, 6}, {0, 0}, Repeat('.', 8) + Repeat('R', 16) + Repeat('.', 40)},
        {"source inside the trim", {3, 1, 5, 5}, {0, 0}, Repeat('R', 8) + Repeat('.', 56)},
        {"at a tile's position", {}, {4, 0}, Repeat('.', 24) + Repeat('R', 16) + Repeat('.', 24)},
    };
    for (const Case& c : cases) {
        gl_.Clear(Rgba{0, 0, 0, 0});
        const RenderState s = ScaledState(4, 4, 0, 0);
        // A null source draws the whole trimmed frame; a source is read as corners, so {3, 1, 5,
        // 5} covers texels 3 to 5, all inside the trim at 2 to 6, giving 2 * 4 = 8 red pixels from
        // column 0; the offset {4, 0} moves the frame 4 * 4 = 16 pixels right.
        DrawImageFill(s, &t.record, &f, c.source.empty() ? nullptr : c.source.data(), renderer_.get(), &c.offset,
                      nullptr, nullptr, 0);
        // Row 10 maps to texel row 2.5, inside the trim's rows 1 to 5.
        EXPECT_EQ(Row(10), c.row) << c.name;
    }
}

TEST_P(ImageFillTest, NothingWithoutTextureRendererOrSize) {
    TestTexture t = Texture(4, 4, std::vector<Rgba>(16, kWhite));
    const RenderState s;
    TextureRecord empty = t.record;
    // A copy of a valid record with zero width; the third call shows zero size alone is enough to
    // draw nothing.
    empty.width = 0;
    DrawImageFill(s, nullptr, nullptr, nullptr, renderer_.get(), nullptr, nullptr, nullptr, 0);
    DrawImageFill(s, &t.record, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    DrawImageFill(s, &empty, nullptr, nullptr, renderer_.get(), nullptr, nullptr, nullptr, 0);
    // None of the three calls queued a command.
    EXPECT_EQ(SkeletonBatch::Instance()->CommandCount(), 0u);
}

// Pieces queued by one fill of a 30 x 30 region.
uint32_t CountPieces(KeloRenderer* r, const TextureRecord& t, uint32_t mode, Point scale,
                     const std::vector<Point>& extra, uint32_t id = 7) {
    SkeletonBatch* batch = SkeletonBatch::Instance();
    // The count is the difference of PushCount around one fill, so pieces queued earlier do not
    // count.
    const uint32_t before = batch->PushCount();
    RenderState s;
    s.id = id;
    s.scaleType = mode;
    const float source[4] = {0, 0, 30, 30};
    // A null pointer is passed when there are no extra points, with their count narrowed to
    // int32_t.
    DrawImageFill(s, &t, nullptr, source, r, nullptr, &scale, extra.empty() ? nullptr : extra.data(),
                  static_cast<int32_t>(extra.size()));
    const uint32_t n = batch->PushCount() - before;
    // Flushed after counting, so this fill's geometry does not carry into the next case.
    r->Flush();
    return n;
}

// Nine-slice tiled gives 5 pieces plus tiles per edge; tiles read a negative scale as its
// magnitude; a scale that would need too many tiles gives none, and for nine-slice modes leaves
// just the 5; a strip makes one piece per pair after the first; polygon takes 4 or 6 points but
// not 5, and free quad needs 4; a mode with more than one bit falls back to the single-piece
// default.
TEST_P(ImageFillTest, PieceCountsIncludingBadScalesAndPointCounts) {
    TestTexture t = Texture(32, 32, std::vector<Rgba>(1024, kWhite));
    const std::vector<Point> none;
    const std::vector<Point> four = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<Point> band = {{0, 0}, {0, 10}, {10, 0}, {10, 10}, {20, 0}, {20, 10}};
    struct Case {
        const char* name;
        uint32_t mode;
        Point scale;
        std::vector<Point> extra;
        uint32_t pieces;
    } cases[] = {
        {"nine-slice tiled, edges one cap long", kFillNineSliceTiled, {1, 1}, none, 9},
        {"nine-slice tiled, edges four caps long", kFillNineSliceTiled, {2, 2}, none, 5 + 4 * 4},
        {"edge cells shorter than a cap stay empty", kFillNineSliceTiled, {0.5f, 0.5f}, none, 5},
        {"random nine-slice", kFillNineSliceRandom, {1, 1}, none, 5 + 4 * 3},
        {"tiles, negative scale reads as its size", kFillTile, {-2, -1}, none, 2},
        {"tiles, tiny scale: one tile", kFillTile, {1e-30f, 1e-30f}, none, 1},
        {"tiles, huge scale: too many, none", kFillTile, {1e30f, 1e30f}, none, 0},
        {"tiled edges, huge scale", kFillNineSliceTiled, {1e30f, 1e30f}, none, 5},
        {"random edges, huge scale", kFillNineSliceRandom, {1e30f, 1e30f}, none, 5},
        {"random edges, negative scale", kFillNineSliceRandom, {-1, -1}, none, 5 + 4 * 3},
        {"strip of three pairs", kFillStrip, {1, 1}, band, 2},
        {"strip of one pair", kFillStrip, {1, 1}, {{0, 0}, {0, 10}, {5, 5}}, 0},
        {"strip without points", kFillStrip, {1, 1}, none, 0},
        {"polygon quad", kFillPolygon, {1, 1}, four, 1},
        {"polygon of six", kFillPolygon, {1, 1}, band, 1},
        {"polygon of five", kFillPolygon, {1, 1}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 2}}, 0},
        {"polygon without points", kFillPolygon, {1, 1}, none, 0},
        {"free quad", kFillFreeQuad, {1, 1}, four, 1},
        {"free quad of three points", kFillFreeQuad, {1, 1}, {{0, 0}, {1, 0}, {1, 1}}, 0},
        {"diamond", kFillDiamond, {1, 1}, none, 1},
        {"combined bits are the default", kFillTile | kFillRadial, {1, 1}, none, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountPieces(renderer_.get(), t.record, c.mode, c.scale, c.extra), c.pieces) << c.name;
    }
}

TEST_P(ImageFillTest, RandomNineSliceRepeatsForTheSameStateId) {
    TestTexture t = Texture(32, 32, std::vector<Rgba>(1024, kWhite));
    auto uvs = [&](uint32_t id) {
        SkeletonBatch* batch = SkeletonBatch::Instance();
        RenderState s;
        s.id = id;
        s.scaleType = kFillNineSliceRandom;
        const float source[4] = {0, 0, 30, 30};
        const Point scale{4.0f, 4.0f};  // caps of 1.5 units: edges of 18 tiles
        DrawImageFill(s, &t.record, nullptr, source, renderer_.get(), nullptr, &scale, nullptr, 0);
        std::vector<float> u;  // of each quad's first corner, the quads lying in their commands in order
        for (uint32_t i = 0; i < batch->CommandCount(); ++i) {
            const SkeletonBatch::Geometry& g = batch->CommandAt(i)->geometry;
            // Quads are 4 vertices apart, so this takes the u of each quad's first corner.
            for (int32_t k = 0; k < g.vertexCount; k += 4) u.push_back(g.vertices[k].u);
        }
        // One u per push shows each push is one quad.
        EXPECT_EQ(u.size(), batch->PushCount());
        renderer_->Flush();
        return u;
    };
    const std::vector<float> first = uvs(42);
    // Enough tiles that the different-id check below can show a difference.
    EXPECT_GT(first.size(), 20u);
    EXPECT_EQ(uvs(42), first);
    // The same id gives the same tile choice on every fill, and another id gives a different one.
    EXPECT_NE(uvs(43), first);
}

// A rectangle that is neither turned nor sheared snaps two corners and takes the other two from them: each corner is
// still where snapping it on its own puts it, on half pixels, mirrored, with negative zeros and scaled.
TEST_P(ImageFillTest, SnappedCornersAreWhereEachSnapsAlone) {
    TestTexture t = Texture(30, 20, std::vector<Rgba>(600, kWhite));
    const float w = t.record.width, h = t.record.height;
    const float corners[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const std::array<float, 9> matrices[] = {
        {1, 0, 0, 0, 1, 0, 10.5f, -3.5f, 1},        {-1, 0, 0, 0, 1, 0, 40.5f, 2.5f, 1},
        {1, -0.0f, 0, -0.0f, -1, 0, 0.5f, 30.5f, 1}, {0.5f, 0, 0, 0, 0.25f, 0, 0.25f, -0.75f, 1},
        {0.8f, 0.6f, 0, -0.6f, 0.8f, 0, 3.5f, 4.5f, 1},  // turned: each corner on its own anyway
    };
    SkeletonBatch* batch = SkeletonBatch::Instance();
    for (const auto& m : matrices) {
        RenderState s;
        // Column layout: x' = m[0]x + m[3]y + m[6] and y' = m[1]x + m[4]y + m[7].
        std::copy(m.begin(), m.end(), s.matrix);
        const uint32_t before = batch->CommandCount();
        DrawImageFill(s, &t.record, nullptr, nullptr, renderer_.get(), nullptr, nullptr, nullptr, 0);
        // Each fill is one command here, the first one after `before`.
        ASSERT_EQ(batch->CommandCount(), before + 1);
        const SkeletonBatch::Vertex* v = batch->CommandAt(before)->geometry.vertices;
        for (int k = 0; k < 4; ++k) {
            const float x = corners[k][0], y = corners[k][1];
            // Rounds half up: with the first matrix, corner (0, 0) gives floor(10.5 + 0.5) = 11
            // and floor(-3.5 + 0.5) = -3.
            EXPECT_EQ(v[k].x, std::floor(m[0] * x + m[3] * y + m[6] + 0.5f)) << "matrix x" << m[0] << " corner " << k;
            EXPECT_EQ(v[k].y, std::floor(m[1] * x + m[4] * y + m[7] + 0.5f)) << "matrix x" << m[0] << " corner " << k;
        }
        renderer_->Flush();
    }
}

// Every test in this fixture runs once for the ES2 API and once for ES1.
INSTANTIATE_TEST_SUITE_P(Api, ImageFillTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
