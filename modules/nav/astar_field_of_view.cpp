#include "modules/nav/astar_field_of_view.h"

#include <algorithm>
#include <vector>

namespace kelo {
namespace {

struct Slope {
    int64_t y;
    int64_t x;
};

class OctantCaster {
public:
    OctantCaster(const NavFovGrid& grid, int32_t ox, int32_t oy, int32_t radius, int32_t mask)
        : grid_(grid), ox_(ox), oy_(oy), radius_(radius), mask_(mask) {}

    // Scans an octant. The recursion of the shadowcast (a clear run ending in an opaque cell spawns a scan of the
    // columns beyond it) goes through a work list instead of the call stack: scans only mark cells, so their order
    // does not change the result, and a long view cannot run out of stack.
    void CastOctant(int octant);

private:
    struct Scan {
        int32_t col;
        Slope top, bottom;
    };

    void Cast(int octant, int32_t col, Slope top, Slope bottom);

    // The grid cell of octant position (col, row); false off the grid.
    bool Cell(int octant, int32_t col, int32_t row, int32_t& x, int32_t& y) const {
        int64_t cx = ox_, cy = oy_;
        switch (octant) {
            case 0:
                cx += col;
                cy -= row;
                break;
            case 1:
                cx += row;
                cy -= col;
                break;
            case 2:
                cx -= row;
                cy -= col;
                break;
            case 3:
                cx -= col;
                cy -= row;
                break;
            case 4:
                cx -= col;
                cy += row;
                break;
            case 5:
                cx -= row;
                cy += col;
                break;
            case 6:
                cx += row;
                cy += col;
                break;
            default:
                cx += col;
                cy += row;
                break;
        }
        if (cx < 0 || cy < 0 || cx >= grid_.width || cy >= grid_.height) return false;
        x = int32_t(cx);
        y = int32_t(cy);
        return true;
    }

    bool Opaque(int octant, int32_t col, int32_t row) const {
        int32_t x, y;
        if (!Cell(octant, col, row, x, y)) return true;
        const int32_t bits = int32_t(int8_t(grid_.opacity[size_t(x) + size_t(y) * size_t(grid_.width)]));
        return (bits & ~mask_) != 0;
    }

    void Mark(int octant, int32_t col, int32_t row) const {
        int32_t x, y;
        if (Cell(octant, col, row, x, y)) grid_.visible[size_t(x) + size_t(y) * size_t(grid_.width)] = 1;
    }

    const NavFovGrid& grid_;
    int32_t ox_, oy_, radius_, mask_;
    std::vector<Scan> pending_;
};

void OctantCaster::CastOctant(int octant) {
    pending_.push_back({1, {1, 1}, {0, 1}});
    while (!pending_.empty()) {
        const Scan scan = pending_.back();
        pending_.pop_back();
        Cast(octant, scan.col, scan.top, scan.bottom);
    }
}

void OctantCaster::Cast(int octant, int32_t col, Slope top, Slope bottom) {
    for (; col <= radius_; ++col) {
        int32_t topRow;
        if (top.x == 1) {
            topRow = col;
        } else {
            topRow = int32_t(((2 * int64_t(col) - 1) * top.y + top.x) / (2 * top.x));
            if (Opaque(octant, col, topRow)) {
                if (top.y * 2 * col >= top.x * (2 * int64_t(topRow) + 1) && !Opaque(octant, col, topRow + 1)) ++topRow;
            } else {
                const int64_t ax = 2 * int64_t(col) + (Opaque(octant, col + 1, topRow + 1) ? 1 : 0);
                if (top.y * ax > top.x * (2 * int64_t(topRow) + 1)) ++topRow;
            }
        }
        int32_t bottomRow;
        if (bottom.y == 0) {
            bottomRow = 0;
        } else {
            bottomRow = int32_t(((2 * int64_t(col) - 1) * bottom.y + bottom.x) / (2 * bottom.x));
            if (bottom.y * 2 * col >= bottom.x * (2 * int64_t(bottomRow) + 1) && Opaque(octant, col, bottomRow) &&
                !Opaque(octant, col, bottomRow + 1))
                ++bottomRow;
        }
        if (topRow < bottomRow) return;

        int state = -1;  // -1 undecided, 0 clear, 1 blocked
        bool nextColumn = false;
        for (int32_t row = topRow; row >= bottomRow; --row) {
            if (std::max(col, row) > radius_) continue;
            const bool opaque = Opaque(octant, col, row);
            const bool visible =
                opaque || ((row != topRow || top.y * (4 * int64_t(col) + 1) > top.x * (4 * int64_t(row) - 1)) &&
                           (row != bottomRow || bottom.y * (4 * int64_t(col) - 1) < bottom.x * (4 * int64_t(row) + 1)));
            if (visible) Mark(octant, col, row);
            if (col == radius_) continue;
            if (opaque) {
                if (state == 0) {
                    const int64_t nx = 2 * int64_t(col) - (Opaque(octant, col, row + 1) ? 1 : 0);
                    const int64_t ny = 2 * int64_t(row) + 1;
                    if (top.y * nx > top.x * ny) {
                        if (row == bottomRow) {
                            bottom = {ny, nx};
                            nextColumn = true;
                            break;
                        }
                        pending_.push_back({col + 1, top, {ny, nx}});
                    } else if (row == bottomRow) {
                        return;
                    }
                }
                state = 1;
            } else {
                if (state == 1) {
                    const int64_t nx = 2 * int64_t(col) + (Opaque(octant, col + 1, row + 1) ? 1 : 0);
                    const int64_t ny = 2 * int64_t(row) + 1;
                    if (bottom.y * nx >= bottom.x * ny) return;
                    top = {ny, nx};
                }
                state = 0;
            }
        }
        if (!nextColumn && state != 0) return;
    }
}

}  // namespace

NavCellBox NavComputeFieldOfView(const NavFovGrid& grid, int32_t ox, int32_t oy, int32_t radius, int32_t mask) {
    grid.visible[size_t(ox) + size_t(oy) * size_t(grid.width)] = 1;
    const int32_t r = std::max(radius, 0);
    OctantCaster caster(grid, ox, oy, r, mask);
    for (int octant = 0; octant < 8; ++octant) caster.CastOctant(octant);
    NavCellBox box;
    box.x0 = int32_t(std::max<int64_t>(0, int64_t(ox) - r));
    box.y0 = int32_t(std::max<int64_t>(0, int64_t(oy) - r));
    box.x1 = int32_t(std::min<int64_t>(grid.width - 1, int64_t(ox) + r));
    box.y1 = int32_t(std::min<int64_t>(grid.height - 1, int64_t(oy) + r));
    return box;
}

}  // namespace kelo
