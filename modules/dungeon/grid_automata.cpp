#include "modules/dungeon/grid_automata.h"

#include <algorithm>

#include "modules/dungeon/random_stream.h"

namespace kelo {

void AutomataStep(IntGrid& grid, int32_t birth, int32_t survival) {
    AutomataStepWithin(grid, birth, survival, grid.width, grid.height);
}

bool AutomataStepWithin(IntGrid& grid, int32_t birth, int32_t survival, int32_t width, int32_t height) {
    // Occupancy with a ring of empty cells around it: every cell has eight neighbours to count, none tested for
    // lying inside the grid.
    const int32_t w = std::min(width, grid.width), h = std::min(height, grid.height), ph = h + 2;
    bool changed = false;
    thread_local std::vector<uint8_t> occupied;
    occupied.assign(static_cast<size_t>(w + 2) * ph, 0);
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) occupied[static_cast<size_t>(x + 1) * ph + y + 1] = grid[x][y] != 0;
    // Each column's sums of three cells in a row (y - 1, y, y + 1) are made once and serve the three columns that
    // count them; a cell's eight neighbours are then three sums less the cell itself.
    thread_local std::vector<uint8_t> sums;
    sums.assign(static_cast<size_t>(w + 2) * h, 0);
    for (int32_t x = 0; x < w + 2; ++x) {
        const uint8_t* o = &occupied[static_cast<size_t>(x) * ph];
        uint8_t* sum = &sums[static_cast<size_t>(x) * h];
        for (int32_t y = 0; y < h; ++y) sum[y] = static_cast<uint8_t>(o[y] + o[y + 1] + o[y + 2]);
    }
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t* left = &sums[static_cast<size_t>(x) * h];
        const uint8_t* centre = left + h;
        const uint8_t* right = centre + h;
        const uint8_t* mid = &occupied[static_cast<size_t>(x + 1) * ph + 1];
        int32_t* column = grid[x];
        int32_t any = 0;
        for (int32_t y = 0; y < h; ++y) {
            const int32_t count = left[y] + centre[y] + right[y] - mid[y];
            const int32_t born = !mid[y] & (count >= birth), dies = mid[y] & (count < survival);
            column[y] = born ? 1 : dies ? 0 : column[y];
            any |= born | dies;
        }
        changed |= any != 0;
    }
    return changed;
}

void AutomataRoundsWithin(IntGrid& grid, int32_t birth, int32_t survival, int32_t width, int32_t height,
                          int64_t rounds) {
    // The rounds run on bytes, with the empty ring and the sums of three as above; the grid is read and written once.
    const int32_t w = std::min(width, grid.width), h = std::min(height, grid.height), ph = h + 2;
    thread_local std::vector<uint8_t> now, next, sums;
    now.assign(static_cast<size_t>(w + 2) * ph, 0);
    next.assign(now.size(), 0);
    sums.assign(static_cast<size_t>(w + 2) * h, 0);
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) now[static_cast<size_t>(x + 1) * ph + y + 1] = grid[x][y] != 0;
    for (int64_t round = 0; round < rounds; ++round) {
        for (int32_t x = 0; x < w + 2; ++x) {
            const uint8_t* o = &now[static_cast<size_t>(x) * ph];
            uint8_t* sum = &sums[static_cast<size_t>(x) * h];
            for (int32_t y = 0; y < h; ++y) sum[y] = static_cast<uint8_t>(o[y] + o[y + 1] + o[y + 2]);
        }
        int32_t any = 0;
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* left = &sums[static_cast<size_t>(x) * h];
            const uint8_t* centre = left + h;
            const uint8_t* right = centre + h;
            const uint8_t* mid = &now[static_cast<size_t>(x + 1) * ph + 1];
            uint8_t* out = &next[static_cast<size_t>(x + 1) * ph + 1];
            for (int32_t y = 0; y < h; ++y) {
                const int32_t count = left[y] + centre[y] + right[y] - mid[y];
                const int32_t born = !mid[y] & (count >= birth), dies = mid[y] & (count < survival);
                out[y] = static_cast<uint8_t>((mid[y] | born) & !dies);
                any |= born | dies;
            }
        }
        if (!any) break;
        now.swap(next);
    }
    for (int32_t x = 0; x < w; ++x)
        for (int32_t y = 0; y < h; ++y) grid[x][y] = now[static_cast<size_t>(x + 1) * ph + y + 1];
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
    // Cells are born only next to living ones when birth >= 1, so after r rounds nothing lives farther than r cells
    // beyond the seed area: the rounds, the labelling and the clearing need only that window.
    const int64_t rounds = std::min<int64_t>(std::max(p.rounds, 0), kMaxBlobRounds);
    int32_t winW = grid.width, winH = grid.height;
    if (p.birth >= 1) {
        winW = static_cast<int32_t>(std::min<int64_t>(grid.width, seedW + rounds));
        winH = static_cast<int32_t>(std::min<int64_t>(grid.height, seedH + rounds));
    }
    FillIntGrid(grid, 0);
    for (int tries = 0; tries < kMaxBlobTries; ++tries) {
        for (int32_t x = 0; x < winW; ++x) std::fill(grid[x], grid[x] + winH, 0);
        for (int32_t x = 0; x < seedW; ++x)
            for (int32_t y = 0; y < seedH; ++y)
                if (random.Chance(p.percentSeed)) grid[x][y] = 1;
        AutomataRoundsWithin(grid, p.birth, p.survival, winW, winH, rounds);

        GridRegion best;
        int32_t bestLabel = 0, label = 2;
        for (int32_t x = 0; x < winW; ++x) {
            for (int32_t y = 0; y < winH; ++y) {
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
        for (int32_t x = 0; x < winW; ++x)
            for (int32_t y = 0; y < winH; ++y) grid[x][y] = grid[x][y] == bestLabel ? 1 : 0;
        box = {true, best.minX, best.minY, width, height};
        return box;
    }
    FillIntGrid(grid, 0);
    return box;
}

}  // namespace kelo
