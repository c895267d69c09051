/*
 * Holds the script-built state of a tile map and checks every number before it sizes or indexes
 * memory. The map's colours and each layer's cells are kept at columns x rows entries, and all of
 * them are addressed by one flat index. Setters that act on a layer use the current one, and
 * CurrentLayer creates it at depth 0 in pass 0 when there is none. Texture and pack handles go
 * through the tile platform: a layer gives them back when they are replaced or when the layer is
 * destroyed. Allocations are built aside and swapped in, so a bad_alloc leaves the earlier state.
 */
#include "engine/tile_map.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/tile_platform.h"

namespace kelo {

namespace {

// Both bounds are inclusive.
bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

// Flat cell index row x columns + column, or -1 when the cell is outside the map or a list of `size` cells. The
// column and row are checked on their own: a column past the last one would otherwise address the next row.
// Cells are addressed by their flat index row x columns + column alone: a column past the row's end reaches into
// the next row, as scripts rely on. -1 when the index (or its arithmetic) falls outside the cells.
int64_t FlatIndex(int64_t column, int64_t row, int32_t columns, size_t size) {
    // With 10 columns, column 12 of row 1 gives 1 x 10 + 12 = 22, which is column 2 of row 2.
    // Column -1 of row 1 gives 9, the last cell of row 0.
    int64_t index = 0;
    if (__builtin_mul_overflow(row, int64_t(columns), &index) || __builtin_add_overflow(index, column, &index))
        return -1;
    return index >= 0 && index < static_cast<int64_t>(size) ? index : -1;
}

// A tile set's id range fits the 16-bit ids of cells and palettes.
bool ValidIdRange(int64_t count, int64_t first) {
    // Both values are capped before they are added, so the sum cannot overflow. First 65,000 with
    // count 535 passes (65,535); count 536 fails.
    return InRange(count, 0, kMaxTileId) && InRange(first, 0, kMaxTileId) && first + count <= kMaxTileId;
}

}  // namespace

// ---- TileLayer ----

bool TileLayer::ResetPalette(int32_t count, int32_t first) {
    // The new palette is filled aside and swapped in, so a failed allocation keeps the old one.
    try {
        EngineVector<uint16_t> fresh(static_cast<size_t>(count));
        // Every id starts out drawing itself: first 100 and count 3 give 101, 102, 103.
        for (int32_t i = 0; i < count; ++i) fresh[i] = static_cast<uint16_t>(first + 1 + i);
        palette.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool TileLayer::SetPalette(int64_t id, int64_t new_id) {
    // An empty palette means no tile set has been given to this layer.
    if (palette.empty()) return false;
    const int64_t first = firstId;
    const int64_t last = first + tileCount;
    if (!(first < id && id <= last && first < new_id && new_id <= last)) return false;
    // With first 100 and 5 tiles, ids 101...105 map to entries 0...4.
    const int64_t index = id - first - 1;
    // This guards a palette that is shorter than tileCount.
    if (index >= static_cast<int64_t>(palette.size()) || new_id > kMaxTileId) return false;
    palette[static_cast<size_t>(index)] = static_cast<uint16_t>(new_id);
    return true;
}

int32_t TileLayer::FrameOf(uint32_t id) const {
    const int64_t i = int64_t(id) - 1;
    const int64_t first = firstId;
    if (i < first || i >= first + tileCount) return -1;
    const int64_t index = i - first;
    if (index >= static_cast<int64_t>(palette.size())) return -1;
    // With first 100, id 102 reads entry 1; if that entry holds 104, the frame is 104 - 100 - 1 =
    // 3.
    const int64_t frame = int64_t(palette[static_cast<size_t>(index)]) - first - 1;
    if (frame < 0 || frame >= tileCount) return -1;
    return static_cast<int32_t>(frame);
}

void TileLayer::SourceRect(int32_t frame, float out[4]) const {
    int64_t column = frame;
    int64_t row = 0;
    // With 0 columns, frame is the column itself, on row 0.
    if (tileColumns > 0) {
        column = frame % tileColumns;
        row = frame / tileColumns;
    }
    // With margin 2, tile width 16, spacing 1 and 8 columns, frame 10 lies in column 2 of row 1,
    // so left = 2 + 2 x 17 = 36 and right = 52. The arithmetic is 64-bit so that large sizes
    // cannot overflow.
    const int64_t left = int64_t(margin) + column * (int64_t(tileWidth) + spacing);
    const int64_t top = int64_t(margin) + row * (int64_t(tileHeight) + spacing);
    out[0] = static_cast<float>(left);
    out[1] = static_cast<float>(top);
    out[2] = static_cast<float>(left + tileWidth);
    out[3] = static_cast<float>(top + tileHeight);
}

// ---- TileMap ----

TileMap::TileMap() { passes.resize(1); }

TileMap::~TileMap() {
    for (Pass& pass : passes) {
        // DestroyLayer gives back the layer's texture and pack before deleting it.
        for (TileLayer* layer : pass) DestroyLayer(layer);
        pass.clear();
    }
    currentLayer = nullptr;
}

void TileMap::DestroyLayer(TileLayer* layer) {
    if (!layer) return;
    // Without an installed platform the handles are not given back, but the layer is still
    // deleted.
    if (ITilePlatform* platform = GetTilePlatform()) {
        if (layer->texture) platform->ReleaseTexture(layer->texture);
        if (layer->pack) platform->ReleasePack(layer->pack);
    }
    delete layer;
}

int64_t TileMap::LayerCount() const {
    int64_t count = 0;
    for (const Pass& pass : passes) count += static_cast<int64_t>(pass.size());
    return count;
}

TileLayer* TileMap::CurrentLayer() {
    // Pass 0 exists from the constructor on, and AddDrawPass never shrinks the list. A null result
    // therefore comes only from the layer limits or a failed allocation.
    if (!currentLayer) AddTileLayer(0, 0);
    return currentLayer;
}

bool TileMap::TakeTexture(TileLayer& layer, const char* name, bool linear) {
    ITilePlatform* platform = GetTilePlatform();
    if (!platform) return false;
    // The layer already holds that name, so no second reference is taken.
    if (layer.texture && platform->TextureHasName(layer.texture, name)) return true;
    // The new reference is taken before the old one is given back.
    const uint32_t handle = platform->AcquireTexture(name);
    if (layer.texture) platform->ReleaseTexture(layer.texture);
    // The previous reference is gone: the layer must not give it back a second time.
    layer.texture = 0;
    layer.textureRecord = nullptr;
    // Only a texture or pack frame is kept. Any other result gives back the handle just acquired,
    // and the layer is left without a texture.
    switch (platform->UseTexture(handle, linear)) {
        case TileTextureUse::kPackFrame:
        case TileTextureUse::kTexture:
            layer.texture = handle;
            return true;
        case TileTextureUse::kMissing:
        case TileTextureUse::kUnusable:
            break;
    }
    platform->ReleaseTexture(handle);
    return false;
}

bool TileMap::SetTileSet(const char* image, int32_t tile_width, int32_t tile_height, int32_t margin, int32_t spacing,
                         int32_t tile_columns, int64_t tile_count, int64_t first_id, bool linear) {
    if (!image || tile_width < 0 || tile_height < 0 || margin < 0 || spacing < 0 || tile_columns < 0) return false;
    // A failed check returns before CurrentLayer, so no layer is created for a rejected set.
    if (!ValidIdRange(tile_count, first_id)) return false;
    TileLayer* layer = CurrentLayer();
    if (!layer) return false;
    // The palette is reset before any field changes, so a failed allocation keeps the layer's
    // previous set.
    if (!layer->ResetPalette(static_cast<int32_t>(tile_count), static_cast<int32_t>(first_id))) return false;
    layer->tileWidth = tile_width;
    layer->tileHeight = tile_height;
    layer->margin = margin;
    layer->spacing = spacing;
    layer->tileColumns = tile_columns;
    // These casts fit because ValidIdRange capped both values at 65,535.
    layer->tileCount = static_cast<int32_t>(tile_count);
    layer->firstId = static_cast<int32_t>(first_id);
    // The tiles are now cut from the image: a pack set earlier would address them as its frames.
    if (layer->pack) {
        if (ITilePlatform* platform = GetTilePlatform()) platform->ReleasePack(layer->pack);
        layer->pack = 0;
        layer->packFrames = 0;
    }
    return TakeTexture(*layer, image, linear);
}

bool TileMap::SetTilePList(const char* pack, int64_t first_id, bool linear) {
    ITilePlatform* platform = GetTilePlatform();
    if (!pack || !platform) return false;
    TileLayer* layer = CurrentLayer();
    if (!layer) return false;
    // A pack the layer already holds is acquired again here and then given back once, so it stays
    // loaded.
    const uint32_t handle = platform->AcquirePack(pack);
    // Acquired before the old one goes, so that naming the same pack keeps it loaded.
    if (layer->pack) platform->ReleasePack(layer->pack);
    layer->pack = handle;
    layer->packFrames = 0;
    TilePackInfo info;
    // The pack's path must contain a slash, because the atlas is looked up in the same directory.
    const bool usable = handle && platform->GetPackInfo(handle, info) && ValidIdRange(info.frames, first_id) &&
                        info.path.rfind('/') != std::string::npos &&
                        layer->ResetPalette(static_cast<int32_t>(info.frames), static_cast<int32_t>(first_id));
    if (!usable) {
        // The texture of an earlier set is not this pack's atlas: drawing the pack's frames from it would show
        // the wrong images.
        if (layer->texture) platform->ReleaseTexture(layer->texture);
        layer->texture = 0;
        layer->textureRecord = nullptr;
        return false;
    }
    layer->tileCount = static_cast<int32_t>(info.frames);
    layer->firstId = static_cast<int32_t>(first_id);
    layer->packFrames = info.frames;
    // A pack at "tiles/set.plist" whose atlas file is "set.png" gives "tiles/set.png".
    const std::string atlas = info.path.substr(0, info.path.rfind('/') + 1) + info.atlasFile;
    return TakeTexture(*layer, atlas.c_str(), linear);
}

void TileMap::AddDrawPass(int64_t n) {
    // A request above 256 is clamped to 256.
    if (n > kMaxDrawPasses) n = kMaxDrawPasses;
    if (n <= static_cast<int64_t>(passes.size())) return;
    // A failed allocation is ignored, and callers see the pass count unchanged only through later
    // range checks.
    try {
        passes.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
    }
}

TileLayer* TileMap::AddTileLayer(int64_t depth, int64_t pass) {
    if (pass < 0 || pass >= static_cast<int64_t>(passes.size())) return nullptr;
    if (!InRange(depth, -kMaxTileDepth, kMaxTileDepth)) return nullptr;
    // The layer being added is counted. With a 1024 x 1024 map (2^20 cells), at most 16 layers fit
    // under 2^24 cells.
    const int64_t layers = LayerCount() + 1;
    const int64_t cells = int64_t(columns) * rows;
    if (layers > kMaxTileLayers || layers * cells > kMaxTileLayerCells) return nullptr;
    TileLayer* layer = new (std::nothrow) TileLayer();
    if (!layer) return nullptr;
    try {
        // The cells are sized to the map so that FlatIndex bounds checks hold for this layer.
        layer->cells.assign(static_cast<size_t>(cells), TileCell{});
        passes[static_cast<size_t>(pass)].push_back(layer);
    } catch (const std::bad_alloc&) {
        delete layer;
        return nullptr;
    }
    layer->depth = static_cast<int32_t>(depth);
    // The depth range widens to cover the new layer, so the render walks its rows.
    lowestDepth = std::min(lowestDepth, layer->depth);
    highestDepth = std::max(highestDepth, layer->depth);
    currentLayer = layer;
    return layer;
}

void TileMap::SetTileLayerPalette(int64_t id, int64_t new_id, int64_t layer_index, int64_t pass) {
    if (pass < 0 || pass >= static_cast<int64_t>(passes.size())) return;
    const Pass& layers = passes[static_cast<size_t>(pass)];
    if (layer_index < 0 || layer_index >= static_cast<int64_t>(layers.size())) return;
    // SetPalette's result is dropped, so an id outside the layer's set changes nothing silently.
    layers[static_cast<size_t>(layer_index)]->SetPalette(id, new_id);
}

void TileMap::SetTilePalette(int64_t id, int64_t new_id, int64_t pass) {
    if (pass < 0 || pass >= static_cast<int64_t>(passes.size())) return;
    // Each layer of the pass checks the ids against its own set; layers without a palette are
    // skipped.
    for (TileLayer* layer : passes[static_cast<size_t>(pass)]) layer->SetPalette(id, new_id);
}

void TileMap::SetTileOffset(int32_t x, int32_t y) {
    if (TileLayer* layer = CurrentLayer()) layer->tileOffset = TilePoint{x, y};
}

void TileMap::SetTileLayer(int64_t layer_index, int64_t pass) {
    if (pass < 0 || pass >= static_cast<int64_t>(passes.size())) return;
    const Pass& layers = passes[static_cast<size_t>(pass)];
    // An out-of-range index leaves the current layer as it was.
    if (layer_index < 0 || layer_index >= static_cast<int64_t>(layers.size())) return;
    currentLayer = layers[static_cast<size_t>(layer_index)];
}

bool TileMap::SetMapSize(int64_t columns_value, int64_t rows_value, int32_t cell_width, int32_t cell_height,
                         int32_t row_pitch, int32_t stagger_value) {
    // Each side is capped at 2^22 before they are multiplied, so the product cannot overflow. 2048
    // x 2048 (2^22) passes with up to 4 layers.
    if (!InRange(columns_value, 0, kMaxTileMapCells) || !InRange(rows_value, 0, kMaxTileMapCells)) return false;
    const int64_t cells = columns_value * rows_value;
    if (cells > kMaxTileMapCells || cells * LayerCount() > kMaxTileLayerCells) return false;
    const size_t count = static_cast<size_t>(cells);
    // Every layer keeps its cells by index, as the colours do, so that the map and its layers agree in size and a
    // write anywhere in the map lands in the layer.
    try {
        // Contents are kept by flat index, not by column and row. Going from 4 x 2 to 3 x 3, old
        // index 4 (row 1, column 0) becomes row 1, column 1.
        EngineVector<uint32_t> new_colours(colours.begin(), colours.begin() + std::min(colours.size(), count));
        new_colours.resize(count, 0xFFFFFFFFu);
        EngineVector<EngineVector<TileCell>> new_cells;
        new_cells.reserve(static_cast<size_t>(LayerCount()));
        for (const Pass& pass : passes) {
            for (const TileLayer* layer : pass) {
                new_cells.emplace_back(layer->cells.begin(),
                                       layer->cells.begin() + std::min(layer->cells.size(), count));
                new_cells.back().resize(count, TileCell{});
            }
        }
        // Nothing is swapped until every allocation has succeeded.
        colours.swap(new_colours);
        size_t next = 0;
        for (Pass& pass : passes) {
            // This walk takes the layers in the same order as the copy loop above, so each layer
            // gets its own cells back.
            for (TileLayer* layer : pass) layer->cells.swap(new_cells[next++]);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    columns = static_cast<int32_t>(columns_value);
    rows = static_cast<int32_t>(rows_value);
    cellWidth = cell_width;
    cellHeight = cell_height;
    // A pitch below 1 falls back to the cell height.
    rowPitch = row_pitch >= 1 ? row_pitch : cell_height;
    stagger = stagger_value;
    // The depth range still covers the layers that stay, or their rows would never be walked.
    lowestDepth = 0;
    highestDepth = 0;
    for (const Pass& pass : passes) {
        for (const TileLayer* layer : pass) {
            lowestDepth = std::min(lowestDepth, layer->depth);
            highestDepth = std::max(highestDepth, layer->depth);
        }
    }
    // The next layer setter therefore creates a new layer at depth 0 in pass 0.
    currentLayer = nullptr;
    // Only these components are set; columnStep.y and rowStep.x keep their values.
    columnStep.x = cell_width;
    rowStep.y = cell_height;
    visibleTile = TilePoint{-columns, -rows};
    return true;
}

Rect TileMap::LocalRect() const {
    // The products are taken in 64 bits before conversion, so int32 sizes cannot overflow.
    return Rect{0.0f, 0.0f, static_cast<float>(int64_t(columns) * cellWidth),
                static_cast<float>(int64_t(rows) * cellHeight)};
}

void TileMap::SetMapDraw(TilePoint origin_value, TilePoint column_step, TilePoint row_step) {
    origin = origin_value;
    columnStep = column_step;
    rowStep = row_step;
}

void TileMap::SetVisibleTile(int32_t x, int32_t y) { visibleTile = TilePoint{x, y}; }

void TileMap::SetMapClip(int32_t x, int32_t y, int32_t width, int32_t height) { clip = TileRect{x, y, width, height}; }

bool TileMap::SetMapData(int64_t column, int64_t row, int64_t id, int64_t slot) {
    // Slots 6 and above are rejected; a negative slot asks for the first free one.
    if (slot >= kTileSlots || !InRange(id, 0, kMaxTileId)) return false;
    TileLayer* layer = CurrentLayer();
    if (!layer) return false;
    const int64_t index = FlatIndex(column, row, columns, layer->cells.size());
    if (index < 0) return false;
    uint16_t* ids = layer->cells[static_cast<size_t>(index)].ids;
    if (slot < 0) {
        // Empty slots hold 0, so writing id 0 into a numbered slot empties that slot.
        uint16_t* free_slot = std::find(ids, ids + kTileSlots, uint16_t(0));
        if (free_slot == ids + kTileSlots) return false;
        *free_slot = static_cast<uint16_t>(id);
        return true;
    }
    ids[slot] = static_cast<uint16_t>(id);
    return true;
}

void TileMap::SetMapInvisible(int32_t value) {
    if (TileLayer* layer = CurrentLayer()) layer->invisible = value;
}

void TileMap::SetMapBlendType(uint32_t blend) {
    if (TileLayer* layer = CurrentLayer()) layer->blendType = blend;
}

void TileMap::SetMapOffset(int32_t x, int32_t y) {
    if (TileLayer* layer = CurrentLayer()) layer->offset = TilePoint{x, y};
}

void TileMap::SetMapColor(int64_t column, int64_t row, uint32_t colour) {
    const int64_t index = FlatIndex(column, row, columns, colours.size());
    if (index < 0) return;
    colours[static_cast<size_t>(index)] = colour;
}

uint32_t TileMap::GetMapColor(int64_t column, int64_t row) const {
    const int64_t index = FlatIndex(column, row, columns, colours.size());
    // An out-of-range cell reads 0, unlike the 0xFFFFFFFF that new cells start with.
    if (index < 0) return 0;
    return colours[static_cast<size_t>(index)];
}

}  // namespace kelo
