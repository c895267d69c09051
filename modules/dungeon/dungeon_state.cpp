/*
 * Holds the generator's one shared state and its setup. Get returns a single function-local
 * static. Init checks the size before it touches anything, then rebuilds the cell map, reseeds the
 * random stream and recreates the chokepoint grid. The grid registry keys each script-owned
 * IntGrid by its own address, so a handle can be checked before use.
 */
#include "modules/dungeon/dungeon_state.h"

namespace kelo {

DungeonState& DungeonState::Get() {
    static DungeonState state;
    return state;
}

bool DungeonState::SizeValid(int64_t w, int64_t h) {
    // The product is formed only when both sides are already capped at 4096, because &&
    // short-circuits, so it cannot overflow. For example, 4096 x 2048 passes the side tests, but
    // its 8388608 cells exceed the 4194304 limit.
    return w >= 1 && h >= 1 && w <= kMaxDungeonSide && h <= kMaxDungeonSide && w * h <= kMaxDungeonCells;
}

bool DungeonState::Init(int64_t seed, int64_t w, int64_t h) {
    if (!SizeValid(w, h)) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    cells.assign(static_cast<size_t>(w * h), DungeonCell{});
    ResetCells();
    random.Seed(seed);
    // These draws are discarded only to advance the stream, so what callers draw after Init
    // depends on the seed and this fixed count.
    for (int i = 0; i < 82; ++i) random.Range(0, 9999);
    chokepoints = std::make_unique<IntGrid>(width, height);
    return true;
}

void DungeonState::Release() { chokepoints.reset(); }

void DungeonState::ResetCells() {
    DungeonCell fresh;
    fresh.layers[0] = 1;
    fresh.reserved4 = 63;
    for (DungeonCell& cell : cells) cell = fresh;
}

void DungeonState::SetLastError(const std::string& text) { lastError = text.substr(0, kMaxLastErrorLength); }

IntGrid* DungeonState::NewGrid() {
    auto grid = std::make_unique<IntGrid>(width, height);
    IntGrid* p = grid.get();
    // The key is the grid's own address, which is also the handle returned.
    grids.emplace(p, std::move(grid));
    return p;
}

IntGrid* DungeonState::FindGrid(const void* handle) const {
    auto it = grids.find(handle);
    return it == grids.end() ? nullptr : it->second.get();
}

bool DungeonState::ReleaseGrid(const void* handle) { return grids.erase(handle) != 0; }

}  // namespace kelo
