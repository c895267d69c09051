#pragma once
// World points and cells of the path-finding grids: a point lies in the cell of its coordinates divided by the tile
// size and truncated toward zero; points handed back are cell centres.
#include <cmath>
#include <cstdint>

namespace kelo {

struct NavPoint {
    double x = 0;
    double y = 0;
};

struct NavCell {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const NavCell& o) const { return x == o.x && y == o.y; }
    bool operator!=(const NavCell& o) const { return !(*this == o); }
};

// Cells this far from the origin are off every grid; clamping there keeps every distance, square and estimate of a
// far point well inside 64 bits.
constexpr int64_t kNavCellLimit = int64_t(1) << 40;

// The cell of one world coordinate; false for NaN and infinities (and for a tile size that is not a positive number,
// which gives a non-finite quotient or NaN).
inline bool NavCellOf(double v, double tileSize, int64_t& out) {
    const double q = v / tileSize;
    if (!std::isfinite(q)) return false;
    const double t = std::trunc(q);
    if (t >= double(kNavCellLimit))
        out = kNavCellLimit;
    else if (t <= -double(kNavCellLimit))
        out = -kNavCellLimit;
    else
        out = int64_t(t);
    return true;
}

inline bool NavCellOf(const NavPoint& p, double tileSize, NavCell& out) {
    return NavCellOf(p.x, tileSize, out.x) && NavCellOf(p.y, tileSize, out.y);
}

inline NavPoint NavCellCentre(int64_t cx, int64_t cy, double tileSize) {
    return {double(cx) * tileSize + tileSize / 2, double(cy) * tileSize + tileSize / 2};
}

}  // namespace kelo
