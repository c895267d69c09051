#include <algorithm>

#include "engine/tile_map.h"
#include "engine/tile_platform.h"
#include "engine/texture_record.h"

namespace kelo {

void TileMap::RefreshTextures() {
    ITilePlatform* platform = GetTilePlatform();
    for (Pass& pass : passes) {
        for (TileLayer* layer : pass) {
            layer->textureRecord = platform && layer->texture ? platform->GetTexture(layer->texture) : nullptr;
            // Packs may be read again with fewer frames than the set was made with.
            layer->packFrames = platform && layer->pack ? platform->GetPackFrameCount(layer->pack) : 0;
        }
    }
}

TileWindow TileMap::Window() const {
    const int64_t staggered = stagger != 0 ? 1 : 0;
    const int64_t map_rows = int64_t(rows) * (1 + staggered);
    const int64_t column_end = int64_t(clip.x) + clip.width;
    const int64_t row_end = int64_t(clip.y) + clip.height;
    TileWindow window;
    window.startColumn = std::max<int64_t>(clip.x, -int64_t(columns) * staggered);
    window.endColumn = column_end == 0 ? columns : std::min<int64_t>(column_end, columns);
    window.startRow = std::max<int64_t>(clip.y, 0);
    window.endRow = row_end == 0 ? map_rows : std::min(row_end, map_rows);
    return window;
}

void TileMap::DrawRow(const Pass& pass, int64_t v, const TileWindow& window, const RenderState& clip_state,
                      IRenderer* renderer) const {
    ITilePlatform* platform = GetTilePlatform();
    if (!platform || window.startColumn >= window.endColumn) return;
    const bool staggered = stagger != 0;
    for (const TileLayer* layer : pass) {
        const int64_t r = v - int64_t(layer->depth) * (staggered ? 2 : 1);
        if (r < window.startRow || r >= window.endRow) continue;
        const TextureRecord* record = layer->textureRecord;
        if (!record || !record->texture) continue;
        if (layer->pack && layer->packFrames <= 0) continue;
        const size_t cell_count = std::min(layer->cells.size(), colours.size());
        for (int64_t c = window.startColumn; c < window.endColumn; ++c) {
            const int64_t cx = c + (staggered ? (r + 1) / 2 : 0);
            const int64_t cy = staggered ? r / 2 - c : r;
            if (cx < 0 || cx >= columns || cy < 0 || cy >= rows) continue;
            const int64_t index = cx + cy * columns;
            if (index >= static_cast<int64_t>(cell_count)) continue;
            const TileCell& cell = layer->cells[static_cast<size_t>(index)];
            if (std::all_of(cell.ids, cell.ids + kTileSlots, [](uint16_t id) { return id == 0; })) continue;

            TileDraw tile;
            tile.state = clip_state;
            tile.state.colour = MultiplyColour(clip_state.colour, colours[static_cast<size_t>(index)]);
            if (tile.state.colour == 0) continue;
            if (layer->depth < 0) tile.state.colour |= 0xFF000000u;
            tile.state.blendType |= layer->blendType;
            tile.layer = layer;
            tile.record = record;
            tile.pack = layer->pack;
            const int64_t x =
                int64_t(origin.x) + layer->offset.x - layer->tileOffset.x + cx * columnStep.x + cy * rowStep.x;
            const int64_t y =
                int64_t(origin.y) + layer->offset.y - layer->tileOffset.y + cx * columnStep.y + cy * rowStep.y;
            tile.position = Point{static_cast<float>(x), static_cast<float>(y)};

            for (uint16_t id : cell.ids) {
                if (id == 0) continue;
                const int32_t frame = layer->FrameOf(id);
                if (frame < 0) continue;
                tile.frame = frame;
                if (layer->pack) {
                    if (frame >= layer->packFrames) continue;
                } else {
                    layer->SourceRect(frame, tile.source);
                }
                platform->DrawTile(tile, renderer);
            }
        }
    }
}

void TileMap::Render(const RenderState& clip_state, IRenderer* renderer, ITileRowListener* listener) {
    RefreshTextures();
    const TileWindow window = Window();
    const int64_t first = FirstVirtualRow(window);
    const int64_t end = EndVirtualRow(window);
    // The listener draws children in between; the lists are read again after it rather than held across it.
    for (size_t p = 0; p < passes.size(); ++p) {
        if (passes[p].empty()) continue;
        for (int64_t v = first; v < end && p < passes.size(); ++v) {
            DrawRow(passes[p], v, window, clip_state, renderer);
            if (listener && p + 1 == passes.size()) listener->RowDrawn(DepthLimit(v));
        }
    }
}

}  // namespace kelo
