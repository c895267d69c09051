/*
 * Tests the Spine atlas reader. Each atlas is built as text, either with AtlasWriter or by hand,
 * and loaded with spAtlas_create or spAtlas_createFromFile. The tests then check page fields,
 * region pixel bounds, normalized uvs, rotation, trim offsets and frame indices. The spine_test
 * texture hooks record each page texture created and count disposals, so tests read those counts
 * before loading and compare the change afterwards. Later tests load a skeleton with a matching
 * atlas through spine_test::Load to check how region and mesh attachments map their uvs through
 * rotated and trimmed regions.
 */
#include <gtest/gtest.h>

#include "modules/spine/skeleton_writer/atlas_writer.h"
#include "modules/spine/skeleton_writer/skeleton_writer.h"
#include "tests/spine_runtime/runtime_hooks.h"

namespace {

using spine::writer::AtlasRegionLayout;
using spine::writer::AtlasWriter;

// The first page has pma set and holds a plain region, a region rotated 90 degrees, and a trimmed
// region with frame index 3. The second page holds one plain region, so loading must create
// exactly two textures.
TEST(SpineAtlas, ReadsPagesAndRegionsAndMakesPageTextures) {
    kelo_test::TempDir dir;
    AtlasWriter w;
    w.page("page.png", 128, 64, true);
    w.region({"head", 2, 4, 30, 20});
    AtlasRegionLayout arm{"arm", 40, 0, 20, 10};
    arm.degrees = 90;
    w.region(arm);
    AtlasRegionLayout leg{"leg", 64, 0, 10, 10};
    leg.offsetX = 1;
    leg.offsetY = 2;
    leg.originalWidth = 14;
    leg.originalHeight = 16;
    leg.index = 3;
    w.region(leg);
    w.page("page2.png", 32, 32);
    w.region({"tail", 0, 0, 16, 8});
    // The atlas is written into a subdirectory, so the texture paths checked below show that page
    // images are resolved beside the atlas file, under sub/.
    const std::string path = dir.Write("sub/hero.atlas", w.text());

    // The hooks accumulate across tests, so only the change from these snapshots is compared.
    const size_t texturesBefore = spine_test::Textures().created.size();
    const int disposedBefore = spine_test::Textures().disposed;
    spAtlas* atlas = spAtlas_createFromFile(path.c_str(), nullptr);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(spine_test::Textures().created.size(), texturesBefore + 2);
    EXPECT_EQ(spine_test::Textures().created[texturesBefore], dir.Join("sub/page.png"));
    EXPECT_EQ(spine_test::Textures().created[texturesBefore + 1], dir.Join("sub/page2.png"));

    spAtlasPage* page = atlas->pages;
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->name, "page.png");
    EXPECT_EQ(page->width, 128);
    EXPECT_EQ(page->height, 64);
    EXPECT_TRUE(page->pma);
    EXPECT_NE(page->rendererObject, nullptr);
    ASSERT_NE(page->next, nullptr);
    EXPECT_STREQ(page->next->name, "page2.png");
    EXPECT_FALSE(page->next->pma);

    spAtlasRegion* head = spAtlas_findRegion(atlas, "head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->page, page);
    // A uv is the pixel position divided by the page size: head starts at x 2 and is 30 wide,
    // giving u2 = 32 / 128, and starts at y 4 and is 20 high, giving v2 = 24 / 64.
    EXPECT_FLOAT_EQ(head->u, 2 / 128.f);
    EXPECT_FLOAT_EQ(head->v, 4 / 64.f);
    EXPECT_FLOAT_EQ(head->u2, 32 / 128.f);
    EXPECT_FLOAT_EQ(head->v2, 24 / 64.f);
    EXPECT_EQ(head->originalWidth, 30);
    EXPECT_EQ(head->originalHeight, 20);
    // A region written without an index reads back as -1.
    EXPECT_EQ(head->index, -1);

    // Packed sideways: 10 x 20 pixels of the page.
    spAtlasRegion* armRegion = spAtlas_findRegion(atlas, "arm");
    ASSERT_NE(armRegion, nullptr);
    EXPECT_EQ(armRegion->degrees, 90);
    // width stays the unrotated 20, while u2 = (40 + 10) / 128 and v2 = (0 + 20) / 64 span the
    // swapped 10 x 20 block.
    EXPECT_EQ(armRegion->width, 20);
    EXPECT_FLOAT_EQ(armRegion->u2, 50 / 128.f);
    EXPECT_FLOAT_EQ(armRegion->v2, 20 / 64.f);

    spAtlasRegion* legRegion = spAtlas_findRegion(atlas, "leg");
    ASSERT_NE(legRegion, nullptr);
    EXPECT_EQ(legRegion->offsetX, 1);
    EXPECT_EQ(legRegion->offsetY, 2);
    EXPECT_EQ(legRegion->originalWidth, 14);
    EXPECT_EQ(legRegion->originalHeight, 16);
    EXPECT_EQ(legRegion->index, 3);

    spAtlasRegion* tail = spAtlas_findRegion(atlas, "tail");
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->page, page->next);
    // tail lies on the 32 x 32 page: 16 / 32 = 0.5 and 8 / 32 = 0.25.
    EXPECT_FLOAT_EQ(tail->u2, 0.5f);
    EXPECT_FLOAT_EQ(tail->v2, 0.25f);

    // A null, empty or unknown name finds no region.
    EXPECT_EQ(spAtlas_findRegion(atlas, nullptr), nullptr);
    EXPECT_EQ(spAtlas_findRegion(atlas, ""), nullptr);
    EXPECT_EQ(spAtlas_findRegion(atlas, "nose"), nullptr);
    spAtlas_dispose(atlas);
    // Disposing the atlas releases each of the two page textures once; disposing null is then
    // called to show it is accepted.
    EXPECT_EQ(spine_test::Textures().disposed, disposedBefore + 2);
    spAtlas_dispose(nullptr);
}

// The older region keys (xy, size, orig, offset, index) and rotate: true, which reads as 90
// degrees.
TEST(SpineAtlas, ReadsTheOlderRegionForm) {
    const std::string text =
        "old.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
        "eye\n  rotate: true\n  xy: 8, 16\n  size: 4, 6\n  orig: 10, 12\n  offset: 3, 2\n  index: 7\n";
    spAtlas* atlas = spAtlas_create(text.c_str(), static_cast<int>(text.size()), "", nullptr);
    ASSERT_NE(atlas, nullptr);
    spAtlasRegion* eye = spAtlas_findRegion(atlas, "eye");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->degrees, 90);
    EXPECT_EQ(eye->x, 8);
    EXPECT_EQ(eye->y, 16);
    EXPECT_EQ(eye->originalWidth, 10);
    EXPECT_EQ(eye->offsetX, 3);
    EXPECT_EQ(eye->index, 7);
    EXPECT_FLOAT_EQ(eye->u2, (8 + 6) / 64.f);  // sideways: the height runs along u
    EXPECT_FLOAT_EQ(eye->v2, (16 + 4) / 64.f);
    // With an empty directory the texture path is the bare page name.
    EXPECT_EQ(spine_test::Textures().created.back(), "old.png");
    spAtlas_dispose(atlas);
}

// Both a missing file and a null path give a null atlas rather than an empty one.
TEST(SpineAtlas, MissingFileGivesNoAtlas) {
    kelo_test::TempDir dir;
    EXPECT_EQ(spAtlas_createFromFile(dir.Join("none.atlas").c_str(), nullptr), nullptr);
    EXPECT_EQ(spAtlas_createFromFile(nullptr, nullptr), nullptr);
}

// A region attachment and two meshes are mapped through a region rotated 90 degrees and through a
// trimmed region.
TEST(SpineAtlas, RotatedAndTrimmedRegionsMapAttachmentUvs) {
    spine::writer::AtlasWriter atlas;
    atlas.page("page.png", 64, 64);
    AtlasRegionLayout turned{"turned", 0, 0, 20, 10};
    turned.degrees = 90;  // occupies 10 x 20 pixels at the page's top-left
    atlas.region(turned);
    AtlasRegionLayout trimmed{"trimmed", 20, 0, 16, 8};
    trimmed.offsetX = 2;
    trimmed.offsetY = 1;
    trimmed.originalWidth = 20;
    trimmed.originalHeight = 10;
    atlas.region(trimmed);
    using V = std::vector<double>;
    spine::writer::SkeletonWriter w;
    w.bone("root").slot("s", "root");
    w.attachment("default", "s", "quad", {{"path", std::string("turned")}, {"width", 20.0}, {"height", 10.0}});
    w.attachment("default", "s", "mesh",
                 {{"type", std::string("mesh")},
                  {"path", std::string("turned")},
                  {"uvs", V{0, 0, 1, 1}},
                  {"vertices", V{0, 0, 1, 1}}});
    w.attachment(
        "default", "s", "cut",
        {{"type", std::string("mesh")}, {"path", std::string("trimmed")}, {"uvs", V{0.1, 0.3}}, {"vertices", V{0, 0}}});
    kelo_test::TempDir dir;
    spine_test::Loaded l;
    spine_test::Load(l, dir, w.text(), atlas.text());
    ASSERT_NE(l.data, nullptr) << l.error;
    // Turned a quarter counter-clockwise in the page: the image's top edge runs down the block's left side.
    auto* quad = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(l.data->defaultSkin, 0, "quad"));
    // turned fills a 10 x 20 pixel block at the origin, so its uvs run from 0 to 10/64 across and
    // 20/64 down.
    const float u2 = 10 / 64.f, v2 = 20 / 64.f;
    const float want[8] = {u2, v2, 0, v2, 0, 0, u2, 0};  // BL, TL, TR, BR
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(quad->uvs[i], want[i]) << i;
    auto* mesh = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(l.data->defaultSkin, 0, "mesh"));
    EXPECT_FLOAT_EQ(mesh->uvs[0], 0);  // the image's top-left is the quad's TL
    EXPECT_FLOAT_EQ(mesh->uvs[1], v2);
    EXPECT_FLOAT_EQ(mesh->uvs[2], u2);  // its bottom-right the quad's BR
    EXPECT_FLOAT_EQ(mesh->uvs[3], 0);
    // (2, 3) pixels into the 20 x 10 image; 2 columns and 1 row were trimmed off the left and top.
    auto* cut = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(l.data->defaultSkin, 0, "cut"));
    // The pixel (2, 3) less the trimmed 2 columns and 1 row, plus the region's page position (20,
    // 0), gives u = (20 + 0) / 64 and v = (0 + 2) / 64.
    EXPECT_FLOAT_EQ(cut->uvs[0], 20 / 64.f);
    EXPECT_FLOAT_EQ(cut->uvs[1], 2 / 64.f);
}

// One rotate spelling, the degrees it must parse to, and where the image's bottom-left must land.
struct TurnCase {
    const char* rotate;
    int degrees;
    int corner;  // the page corner (0 BL, 1 TL, 2 TR, 3 BR of the packed block) where the image's bottom-left lies
};

TEST(SpineAtlas, RotateAsTrueFalseOrDegreesTurnsRegionAndMeshUvsAlike) {
    // "true" acts as 90, and "-90" must normalize to 270.
    const TurnCase cases[] = {{"false", 0, 0}, {"true", 90, 3}, {"0", 0, 0}, {"90", 90, 3},
                              {"180", 180, 2}, {"270", 270, 1}, {"-90", 270, 1}};
    for (const TurnCase& c : cases) {
        // A 16 x 8 image; sideways it occupies 8 x 16 pixels of the 64 x 64 page.
        const bool sideways = c.degrees % 180 != 0;
        const std::string atlasText = std::string("p.png\nsize: 64, 64\nimg\nbounds: 0, 0, 16, 8\nrotate: ") +
                                      c.rotate + "\n";
        using V = std::vector<double>;
        spine::writer::SkeletonWriter w;
        w.bone("root").slot("s", "root");
        w.attachment("default", "s", "quad", {{"path", std::string("img")}, {"width", 16.0}, {"height", 8.0}});
        w.attachment("default", "s", "mesh",
                     {{"type", std::string("mesh")},
                      {"path", std::string("img")},
                      {"uvs", V{0, 1, 1, 0}},  // the image's bottom-left and top-right
                      {"vertices", V{0, 0, 1, 1}}});
        kelo_test::TempDir dir;
        spine_test::Loaded l;
        spine_test::Load(l, dir, w.text(), atlasText);
        ASSERT_NE(l.data, nullptr) << c.rotate << ": " << l.error;
        spAtlasRegion* region = spAtlas_findRegion(l.atlas, "img");
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->degrees, c.degrees) << c.rotate;
        // The uv block's far corner, with width and height swapped when the image lies sideways.
        const float u2 = (sideways ? 8 : 16) / 64.f, v2 = (sideways ? 16 : 8) / 64.f;
        // v grows downward, so the two bottom corners (0 BL, 3 BR) carry v2.
        const float pageCorner[4][2] = {{0, v2}, {0, 0}, {u2, 0}, {u2, v2}};
        auto* quad = reinterpret_cast<spRegionAttachment*>(spSkin_getAttachment(l.data->defaultSkin, 0, "quad"));
        auto* mesh = reinterpret_cast<spMeshAttachment*>(spSkin_getAttachment(l.data->defaultSkin, 0, "mesh"));
        for (int i = 0; i < 4; ++i) {  // the quad's corners BL, TL, TR, BR walk the page's corners in turn
            // For example, at 90 degrees corner is 3: the quad's BL gets the page BR (u2, v2), its
            // TL gets BL (0, v2), its TR gets TL (0, 0), and its BR gets TR (u2, 0).
            EXPECT_FLOAT_EQ(quad->uvs[2 * i], pageCorner[(c.corner + i) % 4][0]) << c.rotate << " corner " << i;
            EXPECT_FLOAT_EQ(quad->uvs[2 * i + 1], pageCorner[(c.corner + i) % 4][1]) << c.rotate << " corner " << i;
        }
        // Mesh uv (0, 1) is the image's bottom-left, so it must land where the quad's BL does;
        // mesh uv (1, 0) must match the quad's TR at uvs[4..5].
        EXPECT_FLOAT_EQ(mesh->uvs[0], quad->uvs[0]) << c.rotate;  // bottom-left
        EXPECT_FLOAT_EQ(mesh->uvs[1], quad->uvs[1]) << c.rotate;
        EXPECT_FLOAT_EQ(mesh->uvs[2], quad->uvs[4]) << c.rotate;  // top-right
        EXPECT_FLOAT_EQ(mesh->uvs[3], quad->uvs[5]) << c.rotate;
    }
}

// A rotation that is not a quarter turn, or a negative size, must make the whole load fail.
TEST(SpineAtlas, BrokenRegionsMakeNoAtlas) {
    for (const char* entry : {"rotate: 45", "rotate: 91", "bounds: 0, 0, -4, 8"}) {
        const std::string text = std::string("p.png\nsize: 64, 64\nimg\nbounds: 0, 0, 16, 8\n") + entry + "\n";
        const int disposedBefore = spine_test::Textures().disposed;
        EXPECT_EQ(spAtlas_create(text.c_str(), static_cast<int>(text.size()), "", nullptr), nullptr) << entry;
        // The first page texture is already created when the bad region is read.
        EXPECT_EQ(spine_test::Textures().disposed, disposedBefore + 1) << entry;  // the page texture goes again
    }
}

// Three "run" frames with indices 1 to 3 at x 16, 32 and 48, plus an unindexed region whose name
// ends in a digit.
TEST(SpineAtlas, IndexedRegionsAreFoundByNameAndNumber) {
    spine::writer::AtlasWriter w;
    w.page("p.png", 64, 64);
    for (int i = 1; i <= 3; ++i) {
        AtlasRegionLayout r{"run", 16 * i, 0, 16, 16};
        r.index = i;
        w.region(r);
    }
    w.region({"walk3", 0, 32, 16, 16});
    spAtlas* atlas = spAtlas_create(w.text().c_str(), static_cast<int>(w.text().size()), "", nullptr);
    ASSERT_NE(atlas, nullptr);
    struct Find {
        const char* name;
        int x;  // -1: not found
    } finds[] = {{"run1", 16}, {"run_2", 32}, {"run03", 48}, {"run4", -1}, {"run", 16}, {"walk3", 0}, {"walk", -1},
                 {"7", -1}};
    // A trailing number, even with an underscore or leading zeros, selects the frame of that
    // index; a bare "run" finds the frame at x 16; "walk3" matches only as a whole name, so "walk"
    // finds nothing; an index with no frame, or a name with no base, gives null.
    for (const Find& f : finds) {
        spAtlasRegion* r = spAtlas_findRegion(atlas, f.name);
        if (f.x < 0) {
            EXPECT_EQ(r, nullptr) << f.name;
        } else {
            ASSERT_NE(r, nullptr) << f.name;
            EXPECT_EQ(r->x, f.x) << f.name;
        }
    }
    spAtlas_dispose(atlas);
}

}  // namespace
