#pragma once
// Per tile index its draw priority (lower draws on top) and flags, and the autogenerator entries that decorate a
// finished map.
#include <cstdint>

namespace kelo {

struct TileCatalogEntry {
    int32_t drawPriority = 0;
    int32_t unused = 0;
    uint64_t flags = 0;
    uint64_t mechFlags = 0;
};

constexpr int kTileCatalogSize = 256;
constexpr int kAutoGeneratorCount = 32;

// Flag bits the generator reads.
constexpr uint64_t kTileImpassable = 0x829c1;  // any of them blocks loops and distance maps
constexpr uint64_t kTileReplacedMark = 0x800;
constexpr uint64_t kTileObstructs = 0x8;
constexpr uint64_t kTileFoundation = 0x4;

struct TileCatalog {
    TileCatalog();  // the built-in entries 0..20, all others 0

    // Tiles outside the catalog read as an all-zero entry.
    const TileCatalogEntry& At(int64_t tile) const;

    TileCatalogEntry entries[kTileCatalogSize];
};

struct AutoGeneratorEntry {
    int32_t countDungeonFoundationType = 0;
    int32_t countLiquidFoundationType = 0;
    int32_t minPercent = 0;
    int32_t requiredDungeonFoundationType = 0;
    int32_t requiredLiquidFoundationType = 0;
    int32_t layer = 0;
    int32_t tile = 0;
    int32_t startProbability = 0;
    int32_t probabilityDecrement = 0;
    int32_t unused = 0;
    int64_t flags = 0;
    int64_t unused2 = 0;
};

}  // namespace kelo
