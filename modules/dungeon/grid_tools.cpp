/*
 * Scratch-grid tools over IntGrid and the shared RandomStream. MergeGrid places one grid in
 * another using the non-zero bounding boxes of both. FitGrid tries offsets around the centre in a
 * shuffled order. Both copy src first when it is the same object as dst, so their reads see the
 * cells before any change. RotateGrid samples each cell through an inverse rotation into a zeroed
 * grid and copies the result back.
 */
#include "modules/dungeon/grid_tools.h"

#include <cmath>
#include <memory>
#include <vector>

#include "modules/dungeon/random_stream.h"
#include "modules/dungeon/room_fit.h"

namespace kelo {

namespace {

struct Box {
    int32_t minX, maxX, minY, maxY;
};

// Bounding box of the non-zero cells, grown from the centre cell so that it always holds it.
Box NonZeroBox(const IntGrid& g) {
    // For an all-zero grid the box is the single centre cell. Width 7 and width 8 both give centre
    // column 3.
    int32_t cx = (g.width - 1) / 2, cy = (g.height - 1) / 2;
    Box b{cx, cx, cy, cy};
    for (int32_t x = 0; x < g.width; ++x) {
        for (int32_t y = 0; y < g.height; ++y) {
            if (g[x][y] == 0) continue;
            b.minX = std::min(b.minX, x);
            b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y);
            b.maxY = std::max(b.maxY, y);
        }
    }
    return b;
}

}  // namespace

void MergeGrid(IntGrid& dst, const IntGrid& src, const std::string& option, RandomStream& random) {
    if (!dst.SameSize(src)) return;
    Box d = NonZeroBox(dst), s = NonZeroBox(src);
    int64_t ty, tx;
    // Each axis is placed on its own. "top" and "bottom" set ty from dst's top or bottom row less
    // a row drawn from src's box, and "left" and "right" do the same for tx. Any other option,
    // including "sub" and "xor", draws across dst's box on that axis, so "top" still leaves x
    // random.
    if (option == "top")
        ty = d.minY - random.Range(s.minY, s.maxY);
    else if (option == "bottom")
        ty = d.maxY - random.Range(s.minY, s.maxY);
    else
        ty = random.Range(int64_t(d.minY) + 1, int64_t(d.maxY) + s.minY - s.maxY - 1);
    if (option == "right")
        tx = d.maxX - random.Range(s.minX, s.maxX);
    else if (option == "left")
        tx = d.minX - random.Range(s.minX, s.maxX);
    else
        tx = random.Range(int64_t(d.minX) + 1, int64_t(d.maxX) + s.minX - s.maxX - 1);

    // Merging a grid into itself reads the cells as they were before the merge.
    std::unique_ptr<IntGrid> copy;
    const IntGrid* from = &src;
    if (&dst == &src) {
        copy = std::make_unique<IntGrid>(src.width, src.height);
        CopyIntGrid(*copy, src);
        from = copy.get();
    }
    for (int32_t x = 0; x < dst.width; ++x) {
        for (int32_t y = 0; y < dst.height; ++y) {
            // Dst cell (x, y) reads src at (x + tx - s.minX, y + ty - s.minY). For example, tx 5
            // and s.minX 2 make dst column 0 read src column 3. Source positions outside src are
            // skipped.
            int64_t sx = x + tx - s.minX, sy = y + ty - s.minY;
            if (!from->Inside(sx, sy)) continue;
            int32_t v = (*from)[static_cast<int32_t>(sx)][sy];
            if (v == 0) continue;
            // Only non-zero source cells act. "xor" flips bit 0 of the existing dst value, so 0
            // becomes 1, 1 becomes 0 and 2 becomes 3.
            if (option == "sub")
                dst[x][y] = 0;
            else if (option == "xor")
                dst[x][y] ^= 1;
            else
                dst[x][y] = 1;
        }
    }
}

GridFit FitGrid(IntGrid& dst, const IntGrid& src, RandomStream& random) {
    GridFit fit;
    if (!dst.SameSize(src)) return fit;
    std::vector<int32_t> order(dst.values.size());
    FillSequence(order.data(), order.size());
    // The shuffle consumes its draws even when no offset fits. Each index i stands for cell (i /
    // height, i % height), matching the column-by-column storage.
    random.Shuffle(order.data(), order.size());
    const int32_t cx = (dst.width + 1) / 2 - 1, cy = (dst.height + 1) / 2 - 1;
    // Fitting a grid into itself copies the cells as they were.
    std::unique_ptr<IntGrid> copy;
    const IntGrid* room = &src;
    if (&dst == &src) {
        copy = std::make_unique<IntGrid>(src.width, src.height);
        CopyIntGrid(*copy, src);
        room = copy.get();
    }
    for (int32_t i : order) {
        int32_t x = i / dst.height, y = i % dst.height;
        int32_t dx = x - cx, dy = y - cy;
        // Offsets whose squared distance from the centre exceeds 224 are skipped. For example,
        // (15, 0) gives 225 and is never tried, while (10, 10) gives 200 and is.
        if (dx * dx + dy * dy > 224) continue;
        if (!RoomFits(dst, *room, dx, dy, -2000, 0, 0)) continue;
        // Only src's positive cells are written, and any that would land outside dst are dropped.
        for (int32_t sx = 0; sx < room->width; ++sx)
            for (int32_t sy = 0; sy < room->height; ++sy)
                if ((*room)[sx][sy] > 0 && dst.Inside(int64_t(sx) + dx, int64_t(sy) + dy))
                    dst[sx + dx][sy + dy] = (*room)[sx][sy];
        // The first offset that fits ends the search. The result reports the chosen cell, its
        // offset from the centre and the centre itself.
        return {true, x, y, dx, dy, cx, cy};
    }
    return fit;
}

void RotateGrid(IntGrid& grid, double angle) {
    IntGrid rotated(grid.width, grid.height);
    // A NaN or infinite angle copies the all-zero grid back, so every cell is cleared.
    if (std::isfinite(angle)) {
        const double c = std::cos(angle), s = std::sin(angle);
        const int32_t cx = (grid.width - 1) / 2, cy = (grid.height - 1) / 2;
        for (int32_t x = 0; x < grid.width; ++x) {
            for (int32_t y = 0; y < grid.height; ++y) {
                double rx = x - cx, ry = y - cy;
                // Each output cell reads exactly one source position. For example, at angle pi/2
                // on a 5x5 grid (centre 2, 2), cell (2, 0) has rx 0 and ry -2, so it takes source
                // (0, 2).
                double sx = std::round(rx * c + ry * s + cx), sy = std::round(-rx * s + ry * c + cy);
                if (sx >= 0 && sy >= 0 && sx < grid.width && sy < grid.height)
                    rotated[x][y] = grid[static_cast<int32_t>(sx)][static_cast<int32_t>(sy)];
            }
        }
    }
    CopyIntGrid(grid, rotated);
}

}  // namespace kelo
