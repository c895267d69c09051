#pragma once
// The dungeon generator's process-wide state: size, cell map, options, tile catalog, autogenerators, the random
// stream, the last error text, the chokepoint grid and the registry of the int grids handed to scripts. One generation
// runs at a time, on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "modules/dungeon/distance_scan.h"
#include "modules/dungeon/dungeon_options.h"
#include "modules/dungeon/int_grid.h"
#include "modules/dungeon/random_stream.h"
#include "modules/dungeon/tile_catalog.h"

namespace kelo {

struct DungeonCell {
    int32_t layers[4] = {0, 0, 0, 0};  // 0 dungeon, 1 liquid, 2, 3
    uint64_t flags = 0;
    int32_t reserved0 = 0;
    uint8_t reserved1 = 0;
    int32_t reserved2 = 0;
    int64_t reserved3 = 0;
    int64_t reserved4 = 0;
    int64_t reserved5 = 0;
};

constexpr int32_t kDefaultDungeonSize = 80;
// Sizes beyond these would make maps and their Lua tables unreasonably large.
constexpr int64_t kMaxDungeonSide = 4096;
constexpr int64_t kMaxDungeonCells = int64_t(1) << 22;
constexpr size_t kMaxLastErrorLength = 1023;

struct DungeonState {
    static DungeonState& Get();

    // Validates the size (1..kMaxDungeonSide a side, at most kMaxDungeonCells cells) before changing anything.
    static bool SizeValid(int64_t width, int64_t height);
    // Stores the size, rebuilds the cell map (every cell reset) and the zeroed chokepoint grid, seeds the stream and
    // makes the 82 warm-up draws. False (and nothing changed) for a bad size.
    bool Init(int64_t seed, int64_t width, int64_t height);
    // Frees the chokepoint grid; the cell map stays until the next Init.
    void Release();
    bool HasMap() const { return !cells.empty(); }

    DungeonCell& Cell(int32_t x, int32_t y) { return cells[static_cast<size_t>(x) * height + y]; }
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Every cell back to layers {1, 0, 0, 0}, flags 0 and the reserved values a fresh map starts with.
    void ResetCells();
    void SetLastError(const std::string& text);

    // Int grids owned by scripts between their creation and release; lookups refuse freed or foreign pointers.
    IntGrid* NewGrid();  // of the current size, every value 0
    IntGrid* FindGrid(const void* handle) const;
    bool ReleaseGrid(const void* handle);
    size_t LiveGridCount() const { return grids.size(); }

    int32_t width = kDefaultDungeonSize, height = kDefaultDungeonSize;
    std::vector<DungeonCell> cells;
    DungeonOptions options;
    TileCatalog catalog;
    AutoGeneratorEntry autoGenerators[kAutoGeneratorCount];
    RandomStream random;
    std::string lastError;
    std::unique_ptr<IntGrid> chokepoints;
    DistanceScan scan;
    std::unordered_map<const void*, std::unique_ptr<IntGrid>> grids;
};

}  // namespace kelo
