#include "engine/tile_map.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/recording_tile_platform.h"

namespace kelo {
namespace {

using Ids = std::array<uint16_t, kTileSlots>;

Ids CellIds(const TileLayer& layer, size_t index) {
    Ids ids{};
    for (int i = 0; i < kTileSlots; ++i) ids[i] = layer.cells[index].ids[i];
    return ids;
}

// ---- map data ----

struct MapDataCase {
    const char* name;
    Ids before;
    int64_t column, row, id, slot;
    bool written;
    Ids after;  // cell (1, 1)
};

TEST(TileMap, SetMapDataWritesOnlyInsideTheLayer) {
    const MapDataCase cases[] = {
        {"slot -1 after two ids", {5, 6, 0, 0, 0, 0}, 1, 1, 9, -1, true, {5, 6, 9, 0, 0, 0}},
        {"slot -1 on a full cell", {1, 2, 3, 4, 5, 6}, 1, 1, 9, -1, false, {1, 2, 3, 4, 5, 6}},
        {"slot -1 fills a hole", {1, 0, 3, 0, 0, 0}, 1, 1, 9, -1, true, {1, 9, 3, 0, 0, 0}},
        {"given slot overwrites", {1, 2, 3, 0, 0, 0}, 1, 1, 9, 1, true, {1, 9, 3, 0, 0, 0}},
        {"slot 5", {}, 1, 1, 9, 5, true, {0, 0, 0, 0, 0, 9}},
        {"slot 0 clears with id 0", {7, 0, 0, 0, 0, 0}, 1, 1, 0, 0, true, {}},
        {"slot 6", {}, 1, 1, 9, 6, false, {}},
        {"slot far above", {}, 1, 1, 9, int64_t(1) << 40, false, {}},
        {"id above 16 bits", {}, 1, 1, 65536, 0, false, {}},
        {"negative id", {}, 1, 1, -1, 0, false, {}},
        {"largest id", {}, 1, 1, 65535, 0, true, {65535, 0, 0, 0, 0, 0}},
        // Only the flat index row x 4 + column counts: these two name cell (1, 1) as well.
        {"column past the row's end", {}, 5, 0, 9, 0, true, {9, 0, 0, 0, 0, 0}},
        {"negative column of a later row", {}, -3, 2, 9, 0, true, {9, 0, 0, 0, 0, 0}},
        {"index before the first cell", {}, -1, 0, 9, 0, false, {}},
        {"negative row", {}, 1, -1, 9, 0, false, {}},
        {"index past the last cell", {}, 0, 3, 9, 0, false, {}},
        {"column past the last cell", {}, 12, 0, 9, 0, false, {}},
        {"huge row", {}, 0, int64_t(1) << 62, 9, 0, false, {}},
        {"index beyond 64 bits", {}, INT64_MAX, 1, 9, 0, false, {}},
    };
    for (const MapDataCase& c : cases) {
        SCOPED_TRACE(c.name);
        TileMap map;
        ASSERT_TRUE(map.SetMapSize(4, 3, 16, 16, 0, 0));
        TileLayer* layer = map.CurrentLayer();
        ASSERT_NE(layer, nullptr);
        const size_t index = 1 + 1 * 4;
        for (int i = 0; i < kTileSlots; ++i) layer->cells[index].ids[i] = c.before[i];

        EXPECT_EQ(map.SetMapData(c.column, c.row, c.id, c.slot), c.written);
        EXPECT_EQ(CellIds(*layer, index), c.after);
        for (size_t i = 0; i < layer->cells.size(); ++i) {
            if (i == index) continue;
            EXPECT_EQ(CellIds(*layer, i), (Ids{})) << "cell " << i;
        }
        EXPECT_EQ(layer->cells.size(), 12u);
    }
}

TEST(TileMap, SetMapDataMakesALayerWhenThereIsNone) {
    TileMap map;
    map.SetMapSize(2, 2, 8, 8, 0, 0);
    EXPECT_EQ(map.currentLayer, nullptr);
    EXPECT_TRUE(map.SetMapData(1, 1, 3, 0));
    ASSERT_NE(map.currentLayer, nullptr);
    ASSERT_EQ(map.passes[0].size(), 1u);
    EXPECT_EQ(map.passes[0][0], map.currentLayer);
    EXPECT_EQ(map.currentLayer->depth, 0);
    EXPECT_EQ(map.currentLayer->cells[3].ids[0], 3);
}

// ---- passes and layers ----

TEST(TileMap, FreshMapHasOneEmptyPass) {
    TileMap map;
    ASSERT_EQ(map.passes.size(), 1u);
    EXPECT_TRUE(map.passes[0].empty());
    EXPECT_EQ(map.columns, 0);
    EXPECT_EQ(map.rows, 0);
    EXPECT_TRUE(map.colours.empty());
}

TEST(TileMap, AddDrawPassOnlyGrowsAndIsBounded) {
    struct Case {
        int64_t n;
        size_t passes;
    };
    const Case sequence[] = {{1, 1}, {0, 1}, {-5, 1}, {3, 3}, {2, 3}, {int64_t(1) << 40, size_t(kMaxDrawPasses)}};
    TileMap map;
    TileLayer* layer = map.AddTileLayer(0, 0);
    for (const Case& c : sequence) {
        map.AddDrawPass(c.n);
        EXPECT_EQ(map.passes.size(), c.passes) << "n " << c.n;
    }
    ASSERT_EQ(map.passes[0].size(), 1u);
    EXPECT_EQ(map.passes[0][0], layer);
}

TEST(TileMap, AddTileLayerChecksPassAndDepth) {
    struct Case {
        int64_t depth, pass;
        bool made;
    };
    const Case cases[] = {
        {0, 0, true},
        {-3, 1, true},
        {7, 1, true},
        {0, 2, false},
        {0, -1, false},
        {kMaxTileDepth + 1, 0, false},
        {-kMaxTileDepth - 1, 0, false},
    };
    TileMap map;
    map.SetMapSize(3, 2, 8, 8, 0, 0);
    map.AddDrawPass(2);
    for (const Case& c : cases) {
        TileLayer* before = map.currentLayer;
        TileLayer* layer = map.AddTileLayer(c.depth, c.pass);
        EXPECT_EQ(layer != nullptr, c.made) << "depth " << c.depth << " pass " << c.pass;
        if (layer) {
            EXPECT_EQ(map.currentLayer, layer);
            EXPECT_EQ(map.passes[c.pass].back(), layer);
            EXPECT_EQ(layer->cells.size(), 6u);
            EXPECT_EQ(layer->depth, c.depth);
        } else {
            EXPECT_EQ(map.currentLayer, before);
        }
    }
    EXPECT_EQ(map.lowestDepth, -3);
    EXPECT_EQ(map.highestDepth, 7);
    EXPECT_EQ(map.passes[0].size(), 1u);
    EXPECT_EQ(map.passes[1].size(), 2u);
}

TEST(TileMap, SetTileLayerSelectsExistingLayersOnly) {
    TileMap map;
    map.AddDrawPass(2);
    TileLayer* a = map.AddTileLayer(0, 0);
    TileLayer* b = map.AddTileLayer(1, 1);
    TileLayer* c = map.AddTileLayer(2, 1);
    map.SetTileLayer(0, 1);
    EXPECT_EQ(map.currentLayer, b);
    map.SetTileLayer(1, 1);
    EXPECT_EQ(map.currentLayer, c);
    for (auto [index, pass] : std::vector<std::pair<int64_t, int64_t>>{{2, 1}, {-1, 1}, {0, 2}, {0, -1}}) {
        map.SetTileLayer(index, pass);
        EXPECT_EQ(map.currentLayer, c) << index << "," << pass;
    }
    map.SetTileLayer(0, 0);
    EXPECT_EQ(map.currentLayer, a);
}

// ---- palettes ----

TEST(TileMap, PaletteEntriesStayInsideTheSet) {
    RecordingTilePlatform platform;
    struct Case {
        const char* name;
        int64_t id, newId, layer, pass;
        bool changed;
    };
    // Tiles 11 ... 14 (first id 10, four tiles).
    const Case cases[] = {
        {"both in range", 12, 14, 0, 0, true},          {"first id itself", 10, 12, 0, 0, false},
        {"id past the set", 15, 12, 0, 0, false},       {"new id past the set", 11, 15, 0, 0, false},
        {"new id below", 11, 10, 0, 0, false},          {"huge ids", int64_t(1) << 40, 12, 0, 0, false},
        {"layer beyond the pass", 12, 14, 2, 0, false}, {"negative layer", 12, 14, -1, 0, false},
        {"pass beyond the list", 12, 14, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileMap map;
        ASSERT_TRUE(map.SetTileSet("tiles.png", 16, 16, 0, 0, 2, 4, 10, true));
        const std::vector<uint16_t> initial{11, 12, 13, 14};
        const TileLayer* layer = map.currentLayer;
        ASSERT_EQ(std::vector<uint16_t>(layer->palette.begin(), layer->palette.end()), initial);
        map.SetTileLayerPalette(c.id, c.newId, c.layer, c.pass);
        std::vector<uint16_t> expected = initial;
        if (c.changed) expected[c.id - 11] = static_cast<uint16_t>(c.newId);
        EXPECT_EQ(std::vector<uint16_t>(layer->palette.begin(), layer->palette.end()), expected);
    }
}

TEST(TileMap, SetTilePaletteChangesEveryLayerOfThePass) {
    RecordingTilePlatform platform;
    TileMap map;
    map.AddDrawPass(2);
    map.AddTileLayer(0, 0);
    map.SetTileSet("a.png", 8, 8, 0, 0, 4, 4, 0, true);
    map.AddTileLayer(0, 0);
    map.SetTileSet("b.png", 8, 8, 0, 0, 4, 8, 0, true);
    map.AddTileLayer(0, 1);
    map.SetTileSet("c.png", 8, 8, 0, 0, 4, 8, 0, true);
    map.AddTileLayer(0, 0);  // no tile set: no palette

    map.SetTilePalette(2, 3, 0);
    map.SetTilePalette(6, 7, 0);  // only the second layer holds tile 6
    EXPECT_EQ(map.passes[0][0]->palette[1], 3);
    EXPECT_EQ(map.passes[0][0]->palette.size(), 4u);
    EXPECT_EQ(map.passes[0][1]->palette[1], 3);
    EXPECT_EQ(map.passes[0][1]->palette[5], 7);
    EXPECT_EQ(map.passes[1][0]->palette[1], 2);
    EXPECT_TRUE(map.passes[0][2]->palette.empty());
    map.SetTilePalette(2, 3, 5);  // no such pass
}

TEST(TileLayer, FrameOfGoesThroughThePaletteAndChecksEveryIndex) {
    TileLayer layer;
    layer.firstId = 100;
    layer.tileCount = 4;
    ASSERT_TRUE(layer.ResetPalette(4, 100));
    layer.palette[1] = 104;  // id 102 draws tile 3
    struct Case {
        uint32_t id;
        int32_t frame;
    };
    const Case cases[] = {{100, -1}, {101, 0}, {102, 3}, {103, 2}, {104, 3}, {105, -1}, {0, -1}, {65535, -1}};
    for (const Case& c : cases) EXPECT_EQ(layer.FrameOf(c.id), c.frame) << "id " << c.id;

    // Palette entries that point outside the set, and a palette shorter than the count, draw nothing.
    layer.palette[0] = 7;
    EXPECT_EQ(layer.FrameOf(101), -1);
    layer.palette.resize(2);
    EXPECT_EQ(layer.FrameOf(103), -1);
}

// ---- tile sets ----

TEST(TileMap, SetTileSetTakesTheTextureAndKeepsTheSameName) {
    RecordingTilePlatform platform;
    TileMap map;
    ASSERT_TRUE(map.SetTileSet("tiles.png", 16, 8, 1, 2, 5, 20, 0, false));
    const TileLayer* layer = map.currentLayer;
    const uint32_t handle = layer->texture;
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(layer->tileWidth, 16);
    EXPECT_EQ(layer->tileHeight, 8);
    EXPECT_EQ(layer->margin, 1);
    EXPECT_EQ(layer->spacing, 2);
    EXPECT_EQ(layer->tileColumns, 5);
    EXPECT_EQ(layer->tileCount, 20);
    EXPECT_EQ(platform.TextureOf(handle)->linear, 0);
    EXPECT_EQ(platform.log, (std::vector<std::string>{"acquire tiles.png"}));

    ASSERT_TRUE(map.SetTileSet("tiles.png", 16, 8, 1, 2, 5, 10, 3, true));
    EXPECT_EQ(layer->texture, handle);
    EXPECT_EQ(layer->palette.size(), 10u);
    EXPECT_EQ(layer->palette[0], 4);
    EXPECT_EQ(platform.log.size(), 1u);

    ASSERT_TRUE(map.SetTileSet("other.png", 16, 8, 0, 0, 5, 10, 0, true));
    EXPECT_EQ(platform.log, (std::vector<std::string>{"acquire tiles.png", "acquire other.png", "release tiles.png"}));
    EXPECT_EQ(platform.TextureOf(layer->texture)->linear, 1);
}

TEST(TileMap, SetTileSetOutcomesByEntry) {
    struct Case {
        const char* name;
        TileTextureUse use;
        bool result;
        bool keepsHandle;
        int filter;  // what UseTexture recorded
    };
    const Case cases[] = {
        {"own texture", TileTextureUse::kTexture, true, true, 1},
        {"pack frame", TileTextureUse::kPackFrame, true, true, -1},
        {"missing", TileTextureUse::kMissing, false, false, -1},
        {"unusable", TileTextureUse::kUnusable, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTilePlatform platform;
        {
            TileMap map;
            ASSERT_TRUE(map.SetTileSet("old.png", 8, 8, 0, 0, 1, 1, 0, true));
            platform.TextureNamed("new.png").use = c.use;
            EXPECT_EQ(map.SetTileSet("new.png", 8, 8, 0, 0, 1, 1, 0, true), c.result);
            const uint32_t handle = map.currentLayer->texture;
            EXPECT_EQ(handle != 0, c.keepsHandle);
            EXPECT_EQ(platform.TextureNamed("new.png").linear, c.filter);
            EXPECT_EQ(platform.TextureNamed("old.png").references, 0);
            EXPECT_EQ(platform.TextureNamed("new.png").references, c.keepsHandle ? 1 : 0);
        }
        EXPECT_EQ(platform.References(), 0);
    }
}

TEST(TileMap, SetTileSetRejectsBadSizes) {
    struct Case {
        const char* name;
        int32_t width, height, margin, spacing, columns;
        int64_t count, first;
    };
    const Case cases[] = {
        {"negative count", 8, 8, 0, 0, 2, -1, 0},
        {"count beyond 16-bit ids", 8, 8, 0, 0, 2, 65536, 0},
        {"huge count", 8, 8, 0, 0, 2, int64_t(1) << 40, 0},
        {"first + count beyond 16-bit ids", 8, 8, 0, 0, 2, 100, 65500},
        {"negative first id", 8, 8, 0, 0, 2, 4, -1},
        {"negative width", -8, 8, 0, 0, 2, 4, 0},
        {"negative height", 8, -8, 0, 0, 2, 4, 0},
        {"negative margin", 8, 8, -1, 0, 2, 4, 0},
        {"negative spacing", 8, 8, 0, -1, 2, 4, 0},
        {"negative columns", 8, 8, 0, 0, -2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTilePlatform platform;
        TileMap map;
        ASSERT_TRUE(map.SetTileSet("tiles.png", 4, 4, 0, 0, 1, 3, 0, true));
        EXPECT_FALSE(
            map.SetTileSet("tiles.png", c.width, c.height, c.margin, c.spacing, c.columns, c.count, c.first, true));
        const TileLayer* layer = map.currentLayer;
        EXPECT_EQ(layer->tileCount, 3);
        EXPECT_EQ(layer->palette.size(), 3u);
        EXPECT_EQ(layer->tileWidth, 4);
    }
    // The largest set that 16-bit ids can address.
    RecordingTilePlatform platform;
    TileMap map;
    EXPECT_TRUE(map.SetTileSet("tiles.png", 4, 4, 0, 0, 1, 65535, 0, true));
    EXPECT_EQ(map.currentLayer->palette.back(), 65535);
}

TEST(TileMap, SetTileSetWithoutPlatformFails) {
    TileMap map;
    EXPECT_FALSE(map.SetTileSet("tiles.png", 8, 8, 0, 0, 2, 4, 0, true));
    EXPECT_EQ(map.currentLayer->texture, 0u);
    EXPECT_EQ(map.currentLayer->palette.size(), 4u);
}

TEST(TileMap, SetTilePListUsesTheFirstRecordAndItsAtlas) {
    RecordingTilePlatform platform;
    platform.PackNamed("packs/trees.json", 12, "media/packs/trees.json", "trees.png");
    TileMap map;
    ASSERT_TRUE(map.SetTilePList("packs/trees.json", 100, false));
    const TileLayer* layer = map.currentLayer;
    EXPECT_NE(layer->pack, 0u);
    EXPECT_EQ(layer->tileCount, 12);
    EXPECT_EQ(layer->firstId, 100);
    EXPECT_EQ(layer->palette.size(), 12u);
    EXPECT_EQ(layer->palette[0], 101);
    ASSERT_NE(layer->texture, 0u);
    EXPECT_EQ(platform.TextureOf(layer->texture)->name, "media/packs/trees.png");
    EXPECT_EQ(platform.TextureOf(layer->texture)->linear, 0);

    // Naming the pack again keeps one reference to it and the texture.
    ASSERT_TRUE(map.SetTilePList("packs/trees.json", 100, false));
    EXPECT_EQ(platform.PackOf(layer->pack)->references, 1);
    EXPECT_EQ(platform.TextureOf(layer->texture)->references, 1);

    // An image tile set afterwards lets the pack go.
    ASSERT_TRUE(map.SetTileSet("plain.png", 8, 8, 0, 0, 4, 4, 0, true));
    EXPECT_EQ(layer->pack, 0u);
    EXPECT_EQ(platform.References(), 1);
}

TEST(TileMap, SetTilePListFailures) {
    struct Case {
        const char* name;
        int64_t frames;
        const char* path;
        bool loadable;
        int64_t first;
    };
    const Case cases[] = {
        {"cannot be loaded", 4, "dir/p.json", false, 0},  {"no records", 0, "dir/p.json", true, 0},
        {"path without a slash", 4, "p.json", true, 0},   {"ids beyond 16 bits", 4, "dir/p.json", true, 65534},
        {"negative first id", 4, "dir/p.json", true, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTilePlatform platform;
        {
            platform.PackNamed("p", c.frames, c.path, "atlas.png").loadable = c.loadable;
            TileMap map;
            ASSERT_TRUE(map.SetTileSet("old.png", 8, 8, 0, 0, 1, 4, 0, true));
            EXPECT_FALSE(map.SetTilePList("p", c.first, true));
            // The earlier image is not the pack's atlas.
            EXPECT_EQ(map.currentLayer->texture, 0u);
            EXPECT_EQ(platform.TextureNamed("old.png").references, 0);
        }
        EXPECT_EQ(platform.References(), 0);
    }
}

// ---- map size ----

TEST(TileMap, SetMapSizeSetsGeometry) {
    struct Case {
        int32_t pitch;
        int32_t expected;
    };
    const Case cases[] = {{0, 24}, {-4, 24}, {1, 1}, {40, 40}};
    for (const Case& c : cases) {
        TileMap map;
        map.SetMapDraw(TilePoint{5, 6}, TilePoint{1, 2}, TilePoint{3, 4});
        ASSERT_TRUE(map.SetMapSize(10, 7, 32, 24, c.pitch, 1));
        EXPECT_EQ(map.rowPitch, c.expected) << "pitch " << c.pitch;
        EXPECT_EQ(map.columns, 10);
        EXPECT_EQ(map.rows, 7);
        EXPECT_EQ(map.stagger, 1);
        EXPECT_EQ(map.columnStep.x, 32);
        EXPECT_EQ(map.columnStep.y, 2);
        EXPECT_EQ(map.rowStep.x, 3);
        EXPECT_EQ(map.rowStep.y, 24);
        EXPECT_EQ(map.origin.x, 5);
        EXPECT_EQ(map.visibleTile.x, -10);
        EXPECT_EQ(map.visibleTile.y, -7);
        EXPECT_EQ(map.colours.size(), 70u);
        const Rect local = map.LocalRect();
        EXPECT_EQ(local.width, 320.0f);
        EXPECT_EQ(local.height, 168.0f);
    }
}

TEST(TileMap, ResizeKeepsColoursAndLayersInStep) {
    TileMap map;
    ASSERT_TRUE(map.SetMapSize(2, 2, 8, 8, 0, 0));
    TileLayer* low = map.AddTileLayer(-2, 0);
    TileLayer* high = map.AddTileLayer(3, 0);
    map.SetMapColor(1, 1, 0x11223344u);
    map.SetMapData(1, 1, 9, 0);  // index 3 of the high layer

    struct Step {
        int64_t columns, rows;
        bool kept;  // index 3 still holds the colour and the id
    };
    const Step steps[] = {{3, 4, true}, {4, 1, true}, {1, 2, false}, {0, 5, false}, {2, 2, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.columns << " x " << s.rows);
        ASSERT_TRUE(map.SetMapSize(s.columns, s.rows, 8, 8, 0, 0));
        const size_t cells = static_cast<size_t>(s.columns * s.rows);
        EXPECT_EQ(map.colours.size(), cells);
        EXPECT_EQ(low->cells.size(), cells);
        EXPECT_EQ(high->cells.size(), cells);
        EXPECT_EQ(map.currentLayer, nullptr);
        // The layers' depths stay inside the range the render walks.
        EXPECT_EQ(map.lowestDepth, -2);
        EXPECT_EQ(map.highestDepth, 3);
        if (cells > 3) {
            EXPECT_EQ(map.colours[3], s.kept ? 0x11223344u : 0xFFFFFFFFu);
            EXPECT_EQ(high->cells[3].ids[0], s.kept ? 9 : 0);
            EXPECT_EQ(low->cells[3].ids[0], 0);
        }
    }

    // A layer made before a grow takes writes anywhere in the grown map.
    ASSERT_TRUE(map.SetMapSize(6, 6, 8, 8, 0, 0));
    map.SetTileLayer(1, 0);
    EXPECT_TRUE(map.SetMapData(5, 5, 4, 0));
    EXPECT_EQ(high->cells[35].ids[0], 4);
    EXPECT_EQ(map.GetMapColor(5, 5), 0xFFFFFFFFu);
}

TEST(TileMap, ResizeKeepsExistingColours) {
    TileMap map;
    ASSERT_TRUE(map.SetMapSize(2, 2, 8, 8, 0, 0));
    for (int i = 0; i < 4; ++i) map.SetMapColor(i % 2, i / 2, 0x01000000u * (i + 1));
    ASSERT_TRUE(map.SetMapSize(3, 2, 8, 8, 0, 0));
    EXPECT_EQ(map.colours,
              (EngineVector<uint32_t>{0x01000000u, 0x02000000u, 0x03000000u, 0x04000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}));
}

TEST(TileMap, SetMapSizeRejectsSizesThatCannotBeAllocated) {
    struct Case {
        const char* name;
        int64_t columns, rows;
    };
    const Case cases[] = {
        {"negative columns", -1, 4},
        {"negative rows", 4, -1},
        {"beyond the map limit", 2048, 2049},
        {"product overflows", int64_t(1) << 40, int64_t(1) << 40},
        {"one huge side", int64_t(1) << 33, 1},
        {"layers past the cell budget", 2048, 2048},  // 5 layers of 4M cells
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileMap map;
        ASSERT_TRUE(map.SetMapSize(3, 2, 8, 8, 0, 0));
        for (int i = 0; i < 5; ++i) map.AddTileLayer(i, 0);
        map.SetMapColor(0, 0, 0x12345678u);
        EXPECT_FALSE(map.SetMapSize(c.columns, c.rows, 16, 16, 0, 0));
        EXPECT_EQ(map.columns, 3);
        EXPECT_EQ(map.rows, 2);
        EXPECT_EQ(map.cellWidth, 8);
        EXPECT_EQ(map.colours.size(), 6u);
        EXPECT_EQ(map.GetMapColor(0, 0), 0x12345678u);
        EXPECT_EQ(map.passes[0][0]->cells.size(), 6u);
    }
}

TEST(TileMap, AddTileLayerStopsAtTheLayerLimit) {
    TileMap map;
    ASSERT_TRUE(map.SetMapSize(2, 2, 8, 8, 0, 0));
    for (int64_t i = 0; i < kMaxTileLayers; ++i) ASSERT_NE(map.AddTileLayer(0, 0), nullptr);
    EXPECT_EQ(map.AddTileLayer(0, 0), nullptr);
    EXPECT_EQ(map.passes[0].size(), size_t(kMaxTileLayers));
}

TEST(TileMap, MapColoursAreAddressedByTheirFlatIndex) {
    TileMap map;
    map.SetMapSize(3, 2, 8, 8, 0, 0);
    struct Case {
        int64_t column, row;
        int64_t index;  // -1: outside the colours
    };
    // Only row x columns + column is checked: (4, 0) on three columns is cell (1, 1), (-1, 1) is cell (2, 0).
    const Case cases[] = {{0, 0, 0},
                          {2, 1, 5},
                          {4, 0, 4},
                          {-1, 1, 2},
                          {3, 1, -1},
                          {-1, 0, -1},
                          {0, 2, -1},
                          {0, -1, -1},
                          {6, 0, -1},
                          {int64_t(1) << 62, 0, -1},
                          {0, int64_t(1) << 62, -1},
                          {INT64_MAX, 1, -1},
                          {INT64_MIN, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
        const std::vector<uint32_t> before(map.colours.begin(), map.colours.end());
        const uint32_t colour = 0x01000000u * static_cast<uint32_t>(c.index + 2);
        map.SetMapColor(c.column, c.row, colour);
        EXPECT_EQ(map.GetMapColor(c.column, c.row), c.index < 0 ? 0u : colour);
        std::vector<uint32_t> want = before;
        if (c.index >= 0) want[static_cast<size_t>(c.index)] = colour;
        EXPECT_EQ(std::vector<uint32_t>(map.colours.begin(), map.colours.end()), want);
    }
    EXPECT_EQ(map.GetMapColor(1, 1), 0x06000000u) << "written as (4, 0)";
}

TEST(TileMap, DestructorGivesBackEveryHandle) {
    RecordingTilePlatform platform;
    platform.PackNamed("p", 4, "d/p.json", "a.png");
    {
        TileMap map;
        map.AddDrawPass(2);
        map.SetTileSet("one.png", 8, 8, 0, 0, 2, 4, 0, true);
        map.AddTileLayer(0, 1);
        map.SetTilePList("p", 0, true);
        map.AddTileLayer(0, 1);
        map.SetTileSet("one.png", 8, 8, 0, 0, 2, 4, 0, true);
        EXPECT_EQ(platform.References(), 4);
    }
    EXPECT_EQ(platform.References(), 0);
}

// ---- drawing ----

// Logs tiles and rows in the order they come.
class RowLog : public ITileRowListener {
public:
    explicit RowLog(RecordingTilePlatform& platform) : platform_(platform) {}
    void RowDrawn(int64_t depth_limit) override {
        rows.push_back(depth_limit);
        tilesBefore.push_back(platform_.draws.size());
    }
    std::vector<int64_t> rows;
    std::vector<size_t> tilesBefore;  // tiles drawn when each row was reported

private:
    RecordingTilePlatform& platform_;
};

TEST(TileLayer, SourceRectangles) {
    struct Case {
        const char* name;
        int32_t columns;
        int32_t frame;
        std::array<float, 4> rect;
    };
    // 16 x 8 tiles, margin 2, spacing 1.
    const Case cases[] = {
        {"first tile", 4, 0, {2, 2, 18, 10}},       {"second column", 4, 1, {19, 2, 35, 10}},
        {"second row", 4, 5, {19, 11, 35, 19}},     {"0 columns: one row", 0, 5, {87, 2, 103, 10}},
        {"0 columns: first", 0, 0, {2, 2, 18, 10}},
    };
    for (const Case& c : cases) {
        TileLayer layer;
        layer.tileWidth = 16;
        layer.tileHeight = 8;
        layer.margin = 2;
        layer.spacing = 1;
        layer.tileColumns = c.columns;
        std::array<float, 4> rect{};
        layer.SourceRect(c.frame, rect.data());
        EXPECT_EQ(rect, c.rect) << c.name;
    }
}

struct DrawFixture {
    RecordingTilePlatform platform;
    TileMap map;

    // A columns x rows map of 10 x 20 cells, one layer of a 4-column set of ids 1 ... 8.
    DrawFixture(int64_t columns, int64_t rows, int32_t stagger = 0, int32_t tile_columns = 4) {
        map.SetMapSize(columns, rows, 10, 20, 0, stagger);
        map.SetTileSet("tiles.png", 8, 8, 0, 0, tile_columns, 8, 0, true);
    }
};

TEST(TileMapDraw, RectangularRowsInOrder) {
    DrawFixture f(3, 2);
    f.map.SetMapDraw(TilePoint{100, 200}, TilePoint{10, 1}, TilePoint{2, 20});
    f.map.SetMapOffset(5, 6);
    f.map.SetTileOffset(1, 1);
    f.map.SetMapBlendType(0x40);
    f.map.SetMapData(0, 0, 1, 0);
    f.map.SetMapData(2, 0, 6, 0);
    f.map.SetMapData(2, 0, 3, -1);
    f.map.SetMapData(1, 1, 8, 3);  // an empty slot before it does not matter
    f.map.SetMapData(0, 1, 9, 0);  // outside the set: skipped
    RenderState clip;
    clip.id = 77;
    clip.colour = 0xFF808080u;
    clip.blendType = 0x1;
    f.map.SetMapColor(2, 0, 0x80FFFFFFu);

    f.map.Render(clip, nullptr, nullptr);

    struct Expected {
        int32_t frame;
        float x, y;
        float left, top;
        uint32_t colour;
    };
    const Expected expected[] = {
        {0, 104, 205, 0, 0, 0xFF808080u},  // (0, 0)
        {5, 124, 207, 8, 8, 0x80808080u},  // (2, 0), both slots
        {2, 124, 207, 16, 0, 0x80808080u},
        {7, 116, 226, 24, 8, 0xFF808080u},  // (1, 1)
    };
    ASSERT_EQ(f.platform.draws.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const TileDraw& d = f.platform.draws[i];
        const Expected& e = expected[i];
        EXPECT_EQ(d.frame, e.frame);
        EXPECT_EQ(d.position.x, e.x);
        EXPECT_EQ(d.position.y, e.y);
        EXPECT_EQ(d.source[0], e.left);
        EXPECT_EQ(d.source[1], e.top);
        EXPECT_EQ(d.source[2], e.left + 8);
        EXPECT_EQ(d.source[3], e.top + 8);
        EXPECT_EQ(d.state.colour, e.colour);
        EXPECT_EQ(d.state.blendType, 0x41u);
        EXPECT_EQ(d.state.id, 77u);
        EXPECT_EQ(d.pack, 0u);
        EXPECT_EQ(d.layer, f.map.currentLayer);
        EXPECT_NE(d.record, nullptr);
    }
}

TEST(TileMapDraw, PaletteAndZeroColumnSets) {
    DrawFixture f(2, 1, 0, 0);
    f.map.SetMapData(0, 0, 2, 0);
    f.map.SetMapData(1, 0, 3, 0);
    f.map.SetTilePalette(3, 8, 0);  // id 3 now draws tile 7
    f.map.Render(RenderState{}, nullptr, nullptr);
    ASSERT_EQ(f.platform.draws.size(), 2u);
    EXPECT_EQ(f.platform.draws[0].frame, 1);
    EXPECT_EQ(f.platform.draws[0].source[0], 8.0f);
    EXPECT_EQ(f.platform.draws[1].frame, 7);
    EXPECT_EQ(f.platform.draws[1].source[0], 56.0f);
    EXPECT_EQ(f.platform.draws[1].source[1], 0.0f);
}

TEST(TileMapDraw, CellColourAndDepthRules) {
    struct Case {
        const char* name;
        uint32_t clipColour, cellColour;
        int64_t depth;
        bool drawn;
        uint32_t colour;
    };
    const Case cases[] = {
        {"opaque white", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, true, 0xFFFFFFFFu},
        {"zero cell colour hides", 0xFFFFFFFFu, 0x00000000u, 0, false, 0},
        {"product of zero hides", 0x00FFFFFFu, 0xFF000000u, 0, false, 0},
        {"translucent product", 0x80FF0000u, 0x80FFFFFFu, 0, true, 0x40FF0000u},
        {"negative depth is opaque", 0x20FFFFFFu, 0x80FFFFFFu, -1, true, 0xFFFFFFFFu},
        {"negative depth still hides zero", 0x20FFFFFFu, 0x00000000u, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingTilePlatform platform;
        TileMap map;
        map.SetMapSize(1, 1, 8, 8, 0, 0);
        map.AddTileLayer(c.depth, 0);
        map.SetTileSet("t.png", 8, 8, 0, 0, 1, 1, 0, true);
        map.SetMapData(0, 0, 1, 0);
        map.SetMapColor(0, 0, c.cellColour);
        RenderState clip;
        clip.colour = c.clipColour;
        map.Render(clip, nullptr, nullptr);
        ASSERT_EQ(platform.draws.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(platform.draws[0].state.colour, c.colour);
        }
    }
}

TEST(TileMapDraw, RowsInterleaveWithItemsByPitch) {
    DrawFixture f(1, 10);
    f.map.SetMapSize(1, 10, 10, 32, 0, 0);
    f.map.SetTileLayer(0, 0);
    for (int r = 0; r < 10; ++r) f.map.SetMapData(0, r, 1, 0);
    RowLog rows(f.platform);
    f.map.Render(RenderState{}, nullptr, &rows);
    ASSERT_EQ(rows.rows.size(), 10u);
    for (size_t v = 0; v < 10; ++v) {
        EXPECT_EQ(rows.rows[v], int64_t(v) * 16);
        EXPECT_EQ(rows.tilesBefore[v], v + 1);  // each row's tile precedes its report
    }
    // An item of depth 64 goes right after row 4.
    EXPECT_EQ(rows.rows[4], 64);
}

TEST(TileMapDraw, EarlierPassesDrawBeforeAnyItem) {
    // Pass 0: a layer at depth 0; pass 1: a layer one row lower; further passes empty.
    auto build = [](TileMap& map, int64_t pass_count) {
        map.SetMapSize(1, 2, 8, 8, 4, 0);
        map.AddDrawPass(pass_count);
        map.AddTileLayer(0, 0);
        map.SetTileSet("a.png", 8, 8, 0, 0, 1, 2, 0, true);
        map.SetMapData(0, 0, 1, 0);
        map.SetMapData(0, 1, 1, 0);
        map.AddTileLayer(1, 1);
        map.SetTileSet("b.png", 8, 8, 0, 0, 1, 2, 0, true);
        map.SetMapData(0, 0, 2, 0);
        map.SetMapData(0, 1, 2, 0);
    };
    {
        // The last pass has no layers: no rows are reported, the items all come after the tiles.
        RecordingTilePlatform platform;
        TileMap map;
        build(map, 3);
        RowLog rows(platform);
        map.Render(RenderState{}, nullptr, &rows);
        EXPECT_TRUE(rows.rows.empty());
        EXPECT_EQ(platform.draws.size(), 4u);
    }
    RecordingTilePlatform platform;
    TileMap map;
    build(map, 2);
    RowLog rows(platform);
    map.Render(RenderState{}, nullptr, &rows);
    // Virtual rows 0 ... 2 (depths 0 ... 1 over two map rows); all of pass 0 before the first report.
    EXPECT_EQ(rows.rows, (std::vector<int64_t>{0, 2, 4}));
    EXPECT_EQ(rows.tilesBefore, (std::vector<size_t>{2, 3, 4}));
    std::vector<int32_t> frames;
    for (const TileDraw& d : platform.draws) frames.push_back(d.frame);
    EXPECT_EQ(frames, (std::vector<int32_t>{0, 0, 1, 1}));
}

TEST(TileMapDraw, StaggeredRowsVisitEachCellOnce) {
    DrawFixture f(2, 2, 1);
    f.map.SetMapDraw(TilePoint{0, 0}, TilePoint{1, 0}, TilePoint{0, 10});
    f.map.SetMapClip(-2, 0, 2, 0);  // staggered rows reach back to column -columns
    for (int cy = 0; cy < 2; ++cy) {
        for (int cx = 0; cx < 2; ++cx) f.map.SetMapData(cx, cy, 1, 0);
    }
    f.map.Render(RenderState{}, nullptr, nullptr);
    std::vector<std::pair<float, float>> cells;
    for (const TileDraw& d : f.platform.draws) cells.emplace_back(d.position.x, d.position.y / 10);
    // Row 0: (0, 0); row 1: (0, 1), (1, 0); row 2: (1, 1).
    EXPECT_EQ(cells, (std::vector<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
}

TEST(TileMapDraw, MapClipWindows) {
    struct Case {
        const char* name;
        TileRect clip;
        int32_t stagger;
        TileWindow window;
    };
    // A 6 x 4 map.
    const Case cases[] = {
        {"whole map", {0, 0, 0, 0}, 0, {0, 6, 0, 4}},
        {"inner part", {1, 1, 2, 2}, 0, {1, 3, 1, 3}},
        {"past the ends", {4, 3, 10, 10}, 0, {4, 6, 3, 4}},
        {"negative start", {-2, -2, 4, 4}, 0, {0, 2, 0, 2}},
        {"zero end means to the last", {-3, -1, 3, 1}, 0, {0, 6, 0, 4}},
        {"staggered whole map", {0, 0, 0, 0}, 1, {0, 6, 0, 8}},
        {"staggered reaches left", {-9, 0, 9, 0}, 1, {-6, 6, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileMap map;
        map.SetMapSize(6, 4, 8, 8, 0, c.stagger);
        map.SetMapClip(c.clip.x, c.clip.y, c.clip.width, c.clip.height);
        const TileWindow w = map.Window();
        EXPECT_EQ(w.startColumn, c.window.startColumn);
        EXPECT_EQ(w.endColumn, c.window.endColumn);
        EXPECT_EQ(w.startRow, c.window.startRow);
        EXPECT_EQ(w.endRow, c.window.endRow);
    }
}

TEST(TileMapDraw, ClippedWindowDrawsOnlyItsCells) {
    DrawFixture f(4, 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) f.map.SetMapData(c, r, 1 + (r * 4 + c) % 8, 0);
    }
    f.map.SetMapClip(1, 2, 2, 1);
    f.map.Render(RenderState{}, nullptr, nullptr);
    ASSERT_EQ(f.platform.draws.size(), 2u);
    EXPECT_EQ(f.platform.draws[0].position.x, 10.0f);
    EXPECT_EQ(f.platform.draws[0].position.y, 40.0f);
    EXPECT_EQ(f.platform.draws[1].position.x, 20.0f);
}

TEST(TileMapDraw, PackFramesAreCheckedAgainstThePackNow) {
    RecordingTilePlatform platform;
    RecordingTilePlatform::Pack& pack = platform.PackNamed("p", 4, "d/p.json", "atlas.png");
    TileMap map;
    map.SetMapSize(4, 1, 8, 8, 0, 0);
    ASSERT_TRUE(map.SetTilePList("p", 0, true));
    for (int c = 0; c < 4; ++c) map.SetMapData(c, 0, c + 1, 0);

    map.Render(RenderState{}, nullptr, nullptr);
    ASSERT_EQ(platform.draws.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(platform.draws[i].frame, i);
        EXPECT_EQ(platform.draws[i].pack, map.currentLayer->pack);
    }

    // The pack was read again with fewer frames: the frames it lost are not drawn.
    platform.draws.clear();
    pack.info.frames = 2;
    map.Render(RenderState{}, nullptr, nullptr);
    EXPECT_EQ(platform.draws.size(), 2u);

    platform.draws.clear();
    pack.loadable = false;
    map.Render(RenderState{}, nullptr, nullptr);
    EXPECT_TRUE(platform.draws.empty());
}

TEST(TileMapDraw, NothingWithoutTextureOrPlatform) {
    {
        DrawFixture f(2, 1);
        f.map.SetMapData(0, 0, 1, 0);
        f.platform.TextureNamed("tiles.png").use = TileTextureUse::kUnusable;  // failed since
        RowLog rows(f.platform);
        f.map.Render(RenderState{}, nullptr, &rows);
        EXPECT_TRUE(f.platform.draws.empty());
        EXPECT_EQ(rows.rows.size(), 1u);  // items still interleave
        EXPECT_EQ(f.map.currentLayer->textureRecord, nullptr);
    }
    TileMap map;
    map.SetMapSize(2, 1, 8, 8, 0, 0);
    map.SetMapData(0, 0, 1, 0);
    map.Render(RenderState{}, nullptr, nullptr);  // no platform installed
    EXPECT_EQ(map.currentLayer->textureRecord, nullptr);
}

TEST(TileMapDraw, LayerCellsShorterThanTheMapAreNotReadPast) {
    DrawFixture f(3, 3);
    for (int i = 0; i < 9; ++i) f.map.SetMapData(i % 3, i / 3, 1, 0);
    f.map.currentLayer->cells.resize(4);
    f.map.colours.resize(6);
    f.map.Render(RenderState{}, nullptr, nullptr);
    EXPECT_EQ(f.platform.draws.size(), 4u);
}

TEST(TileMapDraw, LargeOffsetsDoNotOverflow) {
    DrawFixture f(2, 1);
    f.map.SetMapDraw(TilePoint{INT32_MAX, INT32_MIN}, TilePoint{INT32_MAX, INT32_MIN}, TilePoint{0, 0});
    f.map.SetMapOffset(INT32_MAX, INT32_MIN);
    f.map.SetMapData(1, 0, 1, 0);
    f.map.Render(RenderState{}, nullptr, nullptr);
    ASSERT_EQ(f.platform.draws.size(), 1u);
    EXPECT_EQ(f.platform.draws[0].position.x, 3.0f * INT32_MAX);
    EXPECT_EQ(f.platform.draws[0].position.y, 3.0f * INT32_MIN);
}

}  // namespace
}  // namespace kelo
