#include "modules/dungeon/tile_catalog.h"

namespace kelo {

namespace {

struct BuiltInTile {
    int32_t drawPriority;
    uint64_t flags, mechFlags;
};

const BuiltInTile kBuiltIn[] = {
    {100, 0, 0},         {0, 0x3f, 0},      {95, 0, 0},           {0, 0x3f, 0},        {25, 0x412, 0x22008},
    {0, 0x43f, 0x2001},  {12, 0x670008, 0}, {30, 0xc, 0x670008},  {30, 0xc, 0x670008}, {30, 0xc, 0x670008},
    {0, 0x3f, 0},        {0, 0x3d, 0x4000}, {40, 0x2400, 0x1080}, {55, 0, 0x1080},     {40, 0x80, 0},
    {80, 0, 0},          {40, 0x100, 0x80}, {40, 0x40, 0},        {50, 0, 0},          {45, 0x400, 0x2000},
    {45, 0x400, 0x2000},
};

const TileCatalogEntry kNoTile{};

}  // namespace

TileCatalog::TileCatalog() {
    for (int i = 0; i < static_cast<int>(sizeof(kBuiltIn) / sizeof(kBuiltIn[0])); ++i) {
        entries[i].drawPriority = kBuiltIn[i].drawPriority;
        entries[i].flags = kBuiltIn[i].flags;
        entries[i].mechFlags = kBuiltIn[i].mechFlags;
    }
}

const TileCatalogEntry& TileCatalog::At(int64_t tile) const {
    return tile >= 0 && tile < kTileCatalogSize ? entries[tile] : kNoTile;
}

}  // namespace kelo
