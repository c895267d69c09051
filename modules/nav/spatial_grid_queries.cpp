#include <algorithm>
#include <cmath>

#include "modules/nav/spatial_grid.h"

namespace kelo {

namespace {

// Objects at this squared distance or beyond are never the nearest.
constexpr double kFarthest = 2147483647.0;

bool Passes(const GridObject& o, const GridObject* skip, int64_t requireMask, int64_t excludeMask) {
    return &o != skip && (requireMask & ~o.mask) == 0 && (excludeMask & o.mask) == 0;
}

double SquaredDistance(const GridObject& o, double x, double y) {
    double dx = o.x - x, dy = o.y - y;
    return dx * dx + dy * dy;
}

bool WithinReach(const GridObject& o, double d2, double r) {
    double reach = r + o.r;
    return d2 < reach * reach;
}

// Keeps the strictly nearest candidate, so the first met wins on equal distances.
struct Nearest {
    GridHit hit{nullptr, 0, kFarthest};
    void Offer(const GridObject& o, double d2) {
        if (d2 < hit.value) hit = {const_cast<GridObject*>(&o), o.id, d2};
    }
};

}  // namespace

std::vector<GridHit> SpatialGrid::QueryObjects(const GridObject* skip, double x, double y, double r,
                                               int64_t requireMask, int64_t excludeMask) const {
    std::vector<GridHit> hits;
    Scan(ScanRange(x - r, x + r, y - r, y + r), [&](const GridObject& o) {
        if (!Passes(o, skip, requireMask, excludeMask)) return;
        double d2 = SquaredDistance(o, x, y);
        if (WithinReach(o, d2, r)) hits.push_back({const_cast<GridObject*>(&o), o.id, d2});
    });
    return hits;
}

GridHit SpatialGrid::QueryNearest(const GridObject* skip, double x, double y, double r, int64_t requireMask,
                                  int64_t excludeMask) const {
    Nearest best;
    Scan(ScanRange(x - r, x + r, y - r, y + r), [&](const GridObject& o) {
        if (!Passes(o, skip, requireMask, excludeMask)) return;
        double d2 = SquaredDistance(o, x, y);
        if (WithinReach(o, d2, r)) best.Offer(o, d2);
    });
    return best.hit;
}

GridHit SpatialGrid::QueryNearestPriority(const GridObject* skip, double x, double y, double r, int64_t mask1,
                                          int64_t mask2, int64_t mask3) const {
    Nearest best[3];
    const int64_t masks[3] = {mask1, mask2, mask3};
    Scan(ScanRange(x - r, x + r, y - r, y + r), [&](const GridObject& o) {
        if (&o == skip) return;
        int kind = 0;
        while (kind < 3 && (masks[kind] & ~o.mask) != 0) ++kind;
        if (kind == 3) return;
        double d2 = SquaredDistance(o, x, y);
        if (WithinReach(o, d2, r)) best[kind].Offer(o, d2);
    });
    for (const Nearest& n : best)
        if (n.hit.object) return n.hit;
    return {};
}

GridHit SpatialGrid::QueryNearestAABB(const GridObject* skip, double x, double y, double r, int64_t requireMask,
                                      int64_t excludeMask) const {
    if (cells_.empty() || std::isnan(x) || std::isnan(y)) return {};
    int64_t cx = std::max<int64_t>(0, CellOf(x)), cy = std::max<int64_t>(0, CellOf(y));
    if (cx >= cellsX_ || cy >= cellsY_) return {};
    CellRange one{int32_t(cx), int32_t(cx), int32_t(cy), int32_t(cy)};
    for (double grow : {0.0, r}) {
        GridHit best{nullptr, 0, -2147483648.0};
        Scan(one, [&](const GridObject& o) {
            if (!Passes(o, skip, requireMask, excludeMask)) return;
            bool inside =
                x >= o.x - o.r - grow && x < o.x + o.r + grow && y >= o.y - o.extB - grow && y < o.y + o.extA + grow;
            double top = o.y + o.extA;
            if (inside && top > best.value) best = {const_cast<GridObject*>(&o), o.id, top};
        });
        if (best.object) return best;
    }
    return {};
}

GridHit SpatialGrid::QueryNearestSector(const GridObject* skip, double x, double y, double r, double ax, double ay,
                                        double bx, double by, int64_t requireMask, int64_t excludeMask) const {
    double xs[3] = {x, x + ax, x + bx}, ys[3] = {y, y + ay, y + by};
    CellRange range = ScanRange(*std::min_element(xs, xs + 3), *std::max_element(xs, xs + 3),
                                *std::min_element(ys, ys + 3), *std::max_element(ys, ys + 3));
    Nearest best;
    Scan(range, [&](const GridObject& o) {
        if (!Passes(o, skip, requireMask, excludeMask)) return;
        double dx = o.x - x, dy = o.y - y;
        double d2 = dx * dx + dy * dy;
        if (WithinReach(o, d2, r) && ax * dy - ay * dx <= 0 && bx * dy - by * dx > 0) best.Offer(o, d2);
    });
    return best.hit;
}

}  // namespace kelo
