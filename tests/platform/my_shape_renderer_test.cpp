// The shared shape renderer by element tag, the renderer factory's choices, and tile maps drawn through the
// platform's tile drawing, headless on ES2 and ES1.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/movie_clip.h"
#include "engine/movie_data.h"
#include "engine/tile_map.h"
#include "platform/media/texture_pack_manager.h"
#include "platform/render/my_shape_renderer.h"
#include "platform/render/shape_renderer_factory.h"
#include "platform/render/skeleton_batch.h"
#include "platform/render/texture_manager.h"
#include "platform/render/tile_drawing.h"
#include "tests/support/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_png.h"

namespace kelo {
namespace {

// Holder owns one element made by NewElement for a tag. As casts it without any check, so the
// caller must name the element type that matches the tag.
struct Holder {
    explicit Holder(uint32_t tag) { h.element = NewElement(tag); }
    template <class T>
    T& As() {
        return *static_cast<T*>(h.element);
    }
    // Points are copied as raw bytes into the holder's extra bytes, where a polyline's points are
    // read from. The memcpy is skipped for no points, when data() may be null.
    void SetPoints(const std::vector<Point>& points) {
        h.extra.resize(points.size() * sizeof(Point));
        if (!points.empty()) std::memcpy(h.extra.data(), points.data(), h.extra.size());
    }
    ElementHolder h;
};

class ShapeRendererTest : public RenderTest {
protected:
    void Render(Holder& holder, const RenderState& state) {
        CMyShapeRenderer::Shared()->Render(state, state, &holder.h, renderer_.get(), 0, 0);
    }
    // EndFrame runs before the read so batched draws reach GL before the pixel is read back.
    Rgba Pixel(int x, int y) {
        renderer_->EndFrame();
        return gl_.ReadPixel(x, y);
    }
};

TEST_P(ShapeRendererTest, CircleSegmentsByRadius) {
    struct Case {
        float radius;
        size_t lineVertices;
    } cases[] = {
        {100.0f, 2 * 28}, {0.0f, 2 * 16}, {-200.0f, 0}, {NAN, 0}, {INFINITY, 0}, {1e9f, 0},
    };
    for (const Case& c : cases) {
        Holder circle(kTagCircle);
        circle.As<ElementCircle>().radius = c.radius;
        circle.As<ElementCircle>().lineColor = 0xFFFFFFFFu;
        Render(circle, RenderState());
        EXPECT_EQ(renderer_->LineVertexCount(), c.lineVertices) << c.radius;
        // Flush clears the counts between cases.
        renderer_->Flush();
    }
}

// Fills take the state's multiply colour, lines keep their own.
TEST_P(ShapeRendererTest, FillsAreTintedAndLinesAreNot) {
    RenderState tint = ScaledState(1, 1, 0, 0);
    // The tint's alpha of 0x80 multiplies the fill's alpha of 0x80, giving about 0x40. Red at that
    // alpha over black is about 64.
    tint.colour = 0x80FFFFFFu;
    Holder rect(kTagRectangle);
    rect.As<ElementRectangle>().width = 16;
    rect.As<ElementRectangle>().height = 16;
    rect.As<ElementRectangle>().fillColor = 0x80FF0000u;
    Render(rect, tint);
    Holder line(kTagLine);
    line.As<ElementLine>().color = 0xFF00FF00u;
    line.As<ElementLine>().endX = 64;
    RenderState lineState = tint;
    // This moves the line down to y = 40.5, the middle of pixel row 40 probed below.
    lineState.matrix[7] = 40.5f;
    Render(line, lineState);
    Holder tri(kTagTriangle);
    auto& t = tri.As<ElementTriangle>();
    // The vertices are the default first corner, (20, 0) and (20, 20), moved 30 to the right.
    // Pixel (48, 4) is above the diagonal and filled. Pixel (32, 16), local (2, 16), is below it
    // and empty.
    t.x1 = 20, t.y1 = 0, t.x2 = 20, t.y2 = 20;
    t.fillColor = 0xFF0000FFu;
    Render(tri, ScaledState(1, 1, 30, 0));
    const Rgba fill = Pixel(8, 8);  // 0x40FF0000 blended over black
    EXPECT_NEAR(fill.r, 64, 2);
    EXPECT_EQ(fill.g, 0);
    EXPECT_TRUE(NearRgba(Pixel(32, 40), Rgba{0, 255, 0, 255}, 1));
    EXPECT_TRUE(NearRgba(Pixel(48, 4), Rgba{0, 0, 255, 255}, 1));
    EXPECT_TRUE(NearRgba(Pixel(32, 16), Rgba{0, 0, 0, 0}, 1));
}

TEST_P(ShapeRendererTest, PolylineReadsNoMorePointsThanItsBytes) {
    const std::vector<Point> band = {{0, 0}, {0, 16}, {32, 0}, {32, 16}};
    struct Case {
        uint32_t pointCount;
        std::vector<Point> points;
        size_t triangleVertices;
    } cases[] = {{4, band, 6}, {1000, band, 6}, {4, {band[0], band[1]}, 0}, {0, band, 0}};
    for (const Case& c : cases) {
        Holder poly(kTagPolyline);
        poly.As<ElementPolyline>().pointCount = c.pointCount;
        poly.As<ElementPolyline>().color = 0xFFFFFFFFu;
        poly.SetPoints(c.points);
        Render(poly, RenderState());
        EXPECT_EQ(renderer_->TriangleVertexCount(), c.triangleVertices) << c.pointCount;
        renderer_->Flush();
    }
    Holder poly(kTagPolyline);
    poly.As<ElementPolyline>().pointCount = 4;
    poly.As<ElementPolyline>().color = 0xFFFFFFFFu;
    poly.SetPoints(band);
    Render(poly, RenderState());
    // Pixel (16, 8) is inside the strip, and (40, 8) is past its right edge at x = 32.
    EXPECT_TRUE(NearRgba(Pixel(16, 8), Rgba{255, 255, 255, 255}, 1));
    EXPECT_TRUE(NearRgba(Pixel(40, 8), Rgba{0, 0, 0, 0}, 1));
}

// TestImage is an image symbol with fixed answers. Its texture field is what the lookup installed
// below returns.
class TestImage : public CBaseSymbolImage {
public:
    Rect GetBounds() override { return Rect{}; }
    bool Acquire() override { return true; }
    void Invalidate() override {}
    bool LoadFile(const char*, int) override { return true; }
    uint32_t texture = 0;
};

// The static_cast means only TestImage symbols may be passed here.
uint32_t TestImageTexture(ISymbol* symbol) { return static_cast<TestImage*>(symbol)->texture; }

// Image elements and image symbols draw their texture-manager entry; a symbol's clip rectangle crops it.
TEST_P(ShapeRendererTest, ImagesAndImageSymbolsDrawTheirTexture) {
    TextureMgr textures;
    TextureParams blank;
    blank.kind = kTextureBlank;
    blank.width = 8;
    blank.height = 8;
    // Every byte is 0xFF, so the 8 x 8 texture is opaque white.
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xFF);
    auto handle = textures.Acquire("white", blank);
    ASSERT_NE(uint32_t(handle), 0u);
    textures.SetPixelData(*textures.GetEntry(handle), pixels.data());

    Holder image(kTagImage);
    // Texture 0, and a value beyond 32 bits, must add no batch command.
    image.As<ElementImage>().texture = 0;
    Render(image, ScaledState(2, 2, 0, 0));
    EXPECT_EQ(spine::SkeletonBatch::Instance()->CommandCount(), 0u);
    image.As<ElementImage>().texture = uint64_t(1) << 40;  // not a handle at all
    Render(image, ScaledState(2, 2, 0, 0));
    EXPECT_EQ(spine::SkeletonBatch::Instance()->CommandCount(), 0u);
    image.As<ElementImage>().texture = uint32_t(handle);
    Render(image, ScaledState(2, 2, 0, 0));
    // At scale 2, the 8 x 8 texture covers 16 x 16, so (15, 15) is inside and (17, 8) is outside.
    EXPECT_TRUE(NearRgba(Pixel(15, 15), Rgba{255, 255, 255, 255}, 1));
    EXPECT_TRUE(NearRgba(Pixel(17, 8), Rgba{0, 0, 0, 0}, 1));

    TestImage symbol;
    symbol.texture = uint32_t(handle);
    Holder placed(kTagSymbol);
    placed.As<ElementSymbol>().symbol = &symbol;
    // At scale 2 and x = 32, the 4 x 2 clip covers x 32..39 and y 0..3. That puts (41, 3) past its
    // width and (35, 5) below its height.
    placed.As<ElementSymbol>().clipWidth = 4;
    placed.As<ElementSymbol>().clipHeight = 2;
    // With no lookup installed, an image symbol has no texture and draws nothing. The lookup is
    // cleared again afterwards because it is global.
    SetImageSymbolTextureLookup(nullptr);
    Render(placed, ScaledState(2, 2, 32, 0));
    EXPECT_EQ(spine::SkeletonBatch::Instance()->CommandCount(), 0u);
    SetImageSymbolTextureLookup(TestImageTexture);
    Render(placed, ScaledState(2, 2, 32, 0));
    SetImageSymbolTextureLookup(nullptr);
    EXPECT_TRUE(NearRgba(Pixel(39, 3), Rgba{255, 255, 255, 255}, 1));
    EXPECT_TRUE(NearRgba(Pixel(41, 3), Rgba{0, 0, 0, 0}, 1));
    EXPECT_TRUE(NearRgba(Pixel(35, 5), Rgba{0, 0, 0, 0}, 1));

    // Other tags, and frame renderers that are not the engine's, draw nothing.
    Holder label(kTagLabel);
    Render(label, RenderState());
    // With a null frame renderer, the image that drew above adds no command.
    CMyShapeRenderer::Shared()->Render(RenderState(), ScaledState(2, 2, 0, 0), &image.h, nullptr, 0, 0);
    EXPECT_EQ(spine::SkeletonBatch::Instance()->CommandCount(), 0u);
}

// Every call returns the same static renderer, so equality of pointers shows which maker was used.
IShapeRenderer* MakeMarker(ElementHolder*) {
    static CMyShapeRenderer marker;
    return &marker;
}

TEST(ShapeRendererFactory, RendererByTagAndObjectKind) {
    Holder rect(kTagRectangle), label(kTagLabel), object(kTagObject);
    // With no makers set, rectangles, labels and objects without a Lua state all get the shared
    // renderer.
    EXPECT_EQ(NewPlatformShapeRenderer(&rect.h), CMyShapeRenderer::Shared());
    EXPECT_EQ(NewPlatformShapeRenderer(&label.h), CMyShapeRenderer::Shared());
    EXPECT_EQ(NewPlatformShapeRenderer(&object.h), CMyShapeRenderer::Shared());  // no Lua object

    lua_State* L = luaL_newstate();
    luaL_newmetatable(L, "spine.skeleton");
    lua_pop(L, 1);
    // The helper makes a table, attaches the metatable if one is named, and stores it in the
    // registry. It returns the reference and leaves the stack as it was.
    auto objectOf = [&](const char* metatable) {
        lua_newtable(L);
        if (metatable) {
            luaL_getmetatable(L, metatable);
            lua_setmetatable(L, -2);
        }
        return luaL_ref(L, LUA_REGISTRYINDEX);
    };
    auto& e = object.As<ElementObject>();
    e.state = L;
    e.ref = uint32_t(objectOf("spine.skeleton"));
    // The pushed 5 makes the stack height 1, which the check below expects unchanged after every
    // factory call.
    lua_pushinteger(L, 5);                                    // the stack is left as found
    // The object has the skeleton metatable, but no skeleton maker is installed, so there is no
    // renderer.
    EXPECT_EQ(NewPlatformShapeRenderer(&object.h), nullptr);  // no skeleton renderer installed
    ShapeRendererMakers makers;
    makers.label = MakeMarker;
    makers.skeleton = MakeMarker;
    SetShapeRendererMakers(makers);
    EXPECT_EQ(NewPlatformShapeRenderer(&object.h), MakeMarker(nullptr));
    EXPECT_EQ(NewPlatformShapeRenderer(&label.h), MakeMarker(nullptr));
    e.ref = uint32_t(objectOf(nullptr));
    EXPECT_EQ(NewPlatformShapeRenderer(&object.h), nullptr);  // neither a skeleton nor an emitter
    EXPECT_EQ(lua_gettop(L), 1);
    // Both globals are restored: the default makers, and then the element's state before the Lua
    // state is closed.
    SetShapeRendererMakers(ShapeRendererMakers());
    e.state = nullptr;
    lua_close(L);
}

// A 2 x 1 map of 8 x 8 tiles cut from a PNG (left tile red, right blue) and a child between the map's rows.
TEST_P(ShapeRendererTest, TileMapsDrawThroughTheManagers) {
    kelo_test::TempDir dir;
    std::vector<uint8_t> rgba;
    // The PNG is 16 x 8: red on the left 8 columns and blue on the right 8.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            rgba.insert(rgba.end(), {uint8_t(x < 8 ? 255 : 0), 0, uint8_t(x < 8 ? 0 : 255), 255});
    dir.Write("tiles.png", kelo_test::EncodePng(16, 8, rgba));
    // The resource directory is set so the tile set's relative name "tiles.png" resolves to this
    // file.
    platform_.resourceDir = dir.path();
    TextureMgr textures;
    TexturePackMgr packs;
    // The tile platform is global and is cleared at the end of the test.
    SetTilePlatform(TileDrawing::Shared());

    ElementHolder symbol;
    symbol.element = NewElement(kTagSymbol);
    TreeItemMovieClip clip(nullptr, nullptr, &symbol);
    clip.bounds = Rect{0, 0, 64, 64};
    clip.localState.matrix[4] = 2.0f;  // rows twice as tall
    auto* map = new TileMap;
    clip.tileMap = map;
    ASSERT_TRUE(map->SetMapSize(2, 2, 8, 8, 16, 0));
    ASSERT_TRUE(map->SetTileSet("tiles.png", 8, 8, 0, 0, 2, 2, 0, false));
    map->SetMapDraw(TilePoint{0, 0}, TilePoint{8, 0}, TilePoint{0, 8});
    // Tile 1 is the red left tile and tile 2 is the blue right tile. Cell (0, 1) is never set and
    // must stay empty.
    ASSERT_TRUE(map->SetMapData(0, 0, 1, 0));
    ASSERT_TRUE(map->SetMapData(1, 0, 2, 0));
    ASSERT_TRUE(map->SetMapData(1, 1, 1, 0));
    clip.Render(0, renderer_.get(), Rect{0, 0, 64, 64});
    // Rows are 16 pixels tall after the y scale of 2, so y = 8 falls in row 0 and y = 24 in row 1.
    EXPECT_TRUE(NearRgba(Pixel(4, 8), Rgba{255, 0, 0, 255}, 1));
    EXPECT_TRUE(NearRgba(Pixel(12, 8), Rgba{0, 0, 255, 255}, 1));
    EXPECT_TRUE(NearRgba(Pixel(4, 24), Rgba{0, 0, 0, 0}, 1));  // empty cell
    EXPECT_TRUE(NearRgba(Pixel(12, 24), Rgba{255, 0, 0, 255}, 1));
    // x = 20 lies past the map's two 8-pixel columns.
    EXPECT_TRUE(NearRgba(Pixel(20, 8), Rgba{0, 0, 0, 0}, 1));

    // The map is detached from the clip before it is deleted, so the clip keeps no pointer to
    // freed memory.
    clip.tileMap = nullptr;
    delete map;
    SetTilePlatform(nullptr);
}

// Every parameterised test runs on both ES2 and ES1, named after the API.
INSTANTIATE_TEST_SUITE_P(Api, ShapeRendererTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
