#pragma once
// A movie clip's tile map: a grid of cells drawn from tile sets, in layers grouped into draw passes, with a colour
// per cell. Scripts build it through the clip; the clip's render draws its rows interleaved with the clip's
// children. Main thread only.
//
// Every number that arrives from a script is checked before it sizes or indexes memory: a request outside the
// bounds below changes nothing.
#include <cstdint>

#include "engine/engine_alloc.h"
#include "engine/engine_std_alloc.h"
#include "engine/geometry.h"
#include "engine/render_state.h"

struct TextureRecord;

namespace kelo {

class IRenderer;

constexpr int kTileSlots = 6;
// Cells of one map (columns x rows); cells of all layers of a map together.
constexpr int64_t kMaxTileMapCells = int64_t(1) << 22;
constexpr int64_t kMaxTileLayerCells = int64_t(1) << 24;
constexpr int64_t kMaxTileLayers = 4096;
constexpr int64_t kMaxDrawPasses = 256;
// Layer depths; the render walks every virtual row between the lowest and the highest.
constexpr int64_t kMaxTileDepth = int64_t(1) << 20;
// Ids are 16-bit: the tiles of a set are first id + 1 ... first id + count, at most 65,535.
constexpr int64_t kMaxTileId = 0xFFFF;

struct TileCell {
    uint16_t ids[kTileSlots];  // 0 = empty slot
};
static_assert(sizeof(TileCell) == 12, "a cell is six 16-bit ids");

struct TilePoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct TileRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class TileLayer : public KeloObject {
public:
    uint32_t texture = 0;  // texture-manager handle; 0 = none
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t margin = 0;
    int32_t spacing = 0;
    int32_t tileColumns = 0;
    int32_t tileCount = 0;
    int32_t firstId = 0;
    TilePoint tileOffset;            // subtracted from every tile's position
    uint32_t pack = 0;               // texture-pack handle when the tiles are a pack's frames; 0 = none
    EngineVector<uint16_t> palette;  // entry i: the id drawn for id first + 1 + i
    int32_t depth = 0;
    EngineVector<TileCell> cells;                  // columns x rows of the map, row after row
    const TextureRecord* textureRecord = nullptr;  // resolved by the render each frame
    int64_t packFrames = 0;                        // frames of the pack, resolved with the texture
    int32_t invisible = 0;
    TilePoint offset;  // added to every tile's position
    uint32_t blendType = 0;

    // Replaces the palette by count entries first + 1 + i. False (palette untouched) when it cannot be allocated.
    bool ResetPalette(int32_t count, int32_t first);
    // One palette entry: both ids within first + 1 ... first + count, else nothing. True when written.
    bool SetPalette(int64_t id, int64_t new_id);
    // The tile index that id draws (through the palette); -1 for an id outside the set or a palette entry that
    // points outside it.
    int32_t FrameOf(uint32_t id) const;
    // Texture tile sets: the rectangle of tile `frame` (left, top, right, bottom). A set of 0 (or fewer) columns is
    // one row.
    void SourceRect(int32_t frame, float out[4]) const;
};

// The visible part of the map as the render walks it: columns [startColumn, endColumn), map rows
// [startRow, endRow).
struct TileWindow {
    int64_t startColumn = 0;
    int64_t endColumn = 0;
    int64_t startRow = 0;
    int64_t endRow = 0;
};

// Told after the tiles of each virtual row of the last draw pass, so that the clip draws its children of depth up
// to depthLimit between tile rows.
class ITileRowListener {
public:
    virtual ~ITileRowListener() {}
    virtual void RowDrawn(int64_t depth_limit) = 0;
};

class TileMap : public KeloObject {
public:
    using Pass = EngineVector<TileLayer*>;

    // All zero, one empty pass.
    TileMap();
    // Layers (palettes, cells, texture and pack handles) and lists.
    ~TileMap();
    TileMap(const TileMap&) = delete;
    TileMap& operator=(const TileMap&) = delete;

    int32_t columns = 0;
    int32_t rows = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t rowPitch = 0;  // row distance for interleaving the clip's children
    int32_t stagger = 0;   // 0 rectangular, otherwise staggered rows
    int32_t lowestDepth = 0;
    int32_t highestDepth = 0;
    TileLayer* currentLayer = nullptr;
    TileRect clip;  // drawn part, in cells; a zero end (first + count) means up to the last
    TilePoint columnStep;
    TilePoint rowStep;
    TilePoint origin;
    TilePoint visibleTile;
    EngineVector<Pass> passes;
    EngineVector<uint32_t> colours;  // 0xAARRGGBB per cell, row after row

    // The current layer; without one, a new layer at depth 0 in pass 0. Null only when that cannot be made.
    TileLayer* CurrentLayer();

    // Tile set of the current layer from an image file. Negative sizes, a count above 65,535 or first id + count
    // beyond 65,535 fail without change.
    bool SetTileSet(const char* image, int32_t tile_width, int32_t tile_height, int32_t margin, int32_t spacing,
                    int32_t tile_columns, int64_t tile_count, int64_t first_id, bool linear);
    // Tile set of the current layer from the first record of a texture pack.
    bool SetTilePList(const char* pack, int64_t first_id, bool linear);
    // Grows the pass list to n passes (at most kMaxDrawPasses); never shrinks.
    void AddDrawPass(int64_t n);
    // New layer appended to the pass, made current. Null (nothing changed) for a pass that does not exist, a depth
    // beyond kMaxTileDepth, or past the layer and cell limits.
    TileLayer* AddTileLayer(int64_t depth, int64_t pass);
    void SetTileLayerPalette(int64_t id, int64_t new_id, int64_t layer_index, int64_t pass);
    void SetTilePalette(int64_t id, int64_t new_id, int64_t pass);
    void SetTileOffset(int32_t x, int32_t y);
    // Makes that layer of that pass current; nothing when there is none.
    void SetTileLayer(int64_t layer_index, int64_t pass);
    // Map geometry. Colours and the layers' cells are resized with the map: existing cells keep their contents,
    // new colours are 0xFFFFFFFF and new cells empty. False (nothing changed) for negative sizes or a map beyond
    // the cell limits.
    bool SetMapSize(int64_t columns_value, int64_t rows_value, int32_t cell_width, int32_t cell_height,
                    int32_t row_pitch, int32_t stagger_value);
    // The clip's local rectangle for the map: (0, 0, columns x cell width, rows x cell height).
    Rect LocalRect() const;
    void SetMapDraw(TilePoint origin_value, TilePoint column_step, TilePoint row_step);
    void SetVisibleTile(int32_t x, int32_t y);
    void SetMapClip(int32_t x, int32_t y, int32_t width, int32_t height);
    // One id into the cell at row x columns + column of the current layer. Slot < 0: the first empty slot
    // (nothing when the cell is full). False when that index is outside the layer, the slot above 5 or the id not
    // 16-bit.
    bool SetMapData(int64_t column, int64_t row, int64_t id, int64_t slot);
    void SetMapInvisible(int32_t value);
    void SetMapBlendType(uint32_t blend);
    void SetMapOffset(int32_t x, int32_t y);
    // Cell colour at row x columns + column; ignored, respectively 0, when that index is outside the colours.
    void SetMapColor(int64_t column, int64_t row, uint32_t colour);
    uint32_t GetMapColor(int64_t column, int64_t row) const;

    // Drawing (tile_map_render.cpp).
    // Resolves every layer's texture record and pack frame count through the platform.
    void RefreshTextures();
    TileWindow Window() const;
    // Virtual rows the render walks: [FirstVirtualRow, EndVirtualRow).
    int64_t FirstVirtualRow(const TileWindow& window) const { return lowestDepth + window.startRow; }
    int64_t EndVirtualRow(const TileWindow& window) const { return highestDepth + window.endRow; }
    // The deepest child drawn after virtual row v: row pitch x v / 2, truncated toward zero.
    int64_t DepthLimit(int64_t v) const { return int64_t(rowPitch) * v / 2; }
    // The tiles of every layer of the pass at virtual row v.
    void DrawRow(const Pass& pass, int64_t v, const TileWindow& window, const RenderState& clip_state,
                 IRenderer* renderer) const;
    // Refreshes the textures, then every pass row by row; the listener hears after each row of the last pass.
    void Render(const RenderState& clip_state, IRenderer* renderer, ITileRowListener* listener);

private:
    int64_t LayerCount() const;
    void DestroyLayer(TileLayer* layer);
    // Steps 3-4 of a tile set: the layer takes the named texture.
    bool TakeTexture(TileLayer& layer, const char* name, bool linear);
};

}  // namespace kelo
