#include "modules/dungeon/grid_automata.h"

#include <algorithm>

#include "modules/dungeon/random_stream.h"

namespace kelo {

void AutomataStep(IntGrid& grid, int32_t birth, int32_t survival) {
    // Occupancy with a ring of empty cells around it: every cell has eight neighbours to count, none tested for
    // lying inside the grid.
    const int32_t w = grid.width, h = grid.height, ph = h + 2;
    thread_local std::vector<uint8_t> occupied;
    occupied.assign(static_cast<size_t>(w + 2) * ph, 0);
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) occupied[static_cast<size_t>(x + 1) * ph + y + 1] = grid[x][y] != 0;
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* left = &occupied[static_cast<size_t>(x) * ph];
        const uint8_t* mid = left + ph;
        const uint8_t* right = mid + ph;
        int32_t* column = grid[x];
        for (int32_t y = 0; y < h; ++y) {
            const int32_t count = left[y] + left[y + 1] + left[y + 2] + mid[y] + mid[y + 2] + right[y] + right[y + 1] +
                                  right[y + 2];
            if (!mid[y + 1]) {
                if (count >= birth) column[y] = 1;
            } else if (count < survival) {
                column[y] = 0;
            }
        }
    }
}

GridRegion LabelGridRegion(IntGrid& grid, int32_t x, int32_t y, int32_t label, std::vector<int32_t>& stack) {
    GridRegion region;
    if (!grid.Inside(x, y) || label == 1) return region;
    region = {1, x, x, y, y};
    grid[x][y] = label;
    stack.clear();
    stack.push_back(x * grid.height + y);
    static const int32_t kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    while (!stack.empty()) {
        int32_t cell = stack.back();
        stack.pop_back();
        int32_t cx = cell / grid.height, cy = cell % grid.height;
        for (const auto& step : kSteps) {
            int32_t nx = cx + step[0], ny = cy + step[1];
            if (!grid.Inside(nx, ny) || grid[nx][ny] != 1) continue;
            grid[nx][ny] = label;
            ++region.count;
            region.minX = std::min(region.minX, nx);
            region.maxX = std::max(region.maxX, nx);
            region.minY = std::min(region.minY, ny);
            region.maxY = std::max(region.maxY, ny);
            stack.push_back(nx * grid.height + ny);
        }
    }
    return region;
}

namespace {

// Limits that no blob can meet whatever the draws: giving up at once spares the tries.
bool BlobImpossible(const IntGrid& grid, const BlobParams& p) {
    if (p.percentSeed <= 0 || p.seedWidth <= 0 || p.seedHeight <= 0) return true;  // no seed cell is ever set
    if (p.minWidth > grid.width || p.minHeight > grid.height || p.minArea > grid.CellCount()) return true;
    return p.maxArea >= 1 && p.minArea > p.maxArea;
}

}  // namespace

BlobBox GrowGridBlob(IntGrid& grid, const BlobParams& p, RandomStream& random) {
    BlobBox box;
    if (BlobImpossible(grid, p)) {
        FillIntGrid(grid, 0);
        return box;
    }
    std::vector<int32_t> stack;
    int32_t seedW = std::min(p.seedWidth, grid.width), seedH = std::min(p.seedHeight, grid.height);
    for (int tries = 0; tries < kMaxBlobTries; ++tries) {
        FillIntGrid(grid, 0);
        for (int32_t x = 0; x < seedW; ++x)
            for (int32_t y = 0; y < seedH; ++y)
                if (random.Chance(p.percentSeed)) grid[x][y] = 1;
        for (int32_t i = 0; i < p.rounds; ++i) AutomataStep(grid, p.birth, p.survival);

        GridRegion best;
        int32_t bestLabel = 0, label = 2;
        for (int32_t x = 0; x < grid.width; ++x) {
            for (int32_t y = 0; y < grid.height; ++y) {
                if (grid[x][y] != 1) continue;
                GridRegion region = LabelGridRegion(grid, x, y, label, stack);
                if (region.count > best.count) {
                    best = region;
                    bestLabel = label;
                }
                ++label;
            }
        }
        int32_t width = best.maxX - best.minX + 1, height = best.maxY - best.minY + 1;
        if (bestLabel == 0 || width < p.minWidth || height < p.minHeight || best.count < p.minArea ||
            (p.maxArea >= 1 && best.count > p.maxArea))
            continue;
        for (int32_t& value : grid.values) value = value == bestLabel ? 1 : 0;
        box = {true, best.minX, best.minY, width, height};
        return box;
    }
    FillIntGrid(grid, 0);
    return box;
}

}  // namespace kelo
