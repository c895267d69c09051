// A clip's tile map, made when a script first touches it.
#include <new>

#include "engine/movie_clip.h"
#include "engine/tile_map.h"

namespace kelo {

TileMap* TreeItemMovieClip::GetTileMap() {
    // Allocation failure leaves tileMap null and returns null; the next call tries again.
    if (!tileMap) tileMap = new (std::nothrow) TileMap;
    return tileMap;
}

TileLayer* TreeItemMovieClip::GetCurrentTileLayer() {
    TileMap* map = GetTileMap();
    return map ? map->CurrentLayer() : nullptr;
}

bool TreeItemMovieClip::SetMapSize(int64_t columns, int64_t rows, int32_t cellWidth, int32_t cellHeight,
                                   int32_t rowPitch, int32_t stagger) {
    TileMap* map = GetTileMap();
    // A missing map or a size the map rejects returns false and leaves the clip's bounds and
    // transform as they were.
    if (!map || !map->SetMapSize(columns, rows, cellWidth, cellHeight, rowPitch, stagger)) return false;
    SettleBounds();
    localRect = map->LocalRect();
    // Marked dirty before the update, so the transform is recomputed for the map's new local
    // rectangle.
    transformDirty = 1;
    UpdateTransform();
    return true;
}

}  // namespace kelo
