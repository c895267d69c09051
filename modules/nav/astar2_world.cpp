#include "modules/nav/astar2_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modules/nav/astar_walls.h"

namespace kelo {

bool NavSizesValid(int64_t width, int64_t height, int64_t units, double tileSize) {
    if (width < 1 || height < 1 || width > kNavMaxCells || height > kNavMaxCells) return false;
    if (width * height > kNavMaxCells) return false;
    if (units < 0 || units > kNavMaxUnits) return false;
    return std::isfinite(tileSize) && tileSize > 0;
}

bool Astar2World::Init(int64_t width, int64_t height, int64_t units, double tileSize, int32_t diagonalFlags) {
    Free();
    if (!NavSizesValid(width, height, units, tileSize)) return false;
    width_ = int32_t(width);
    height_ = int32_t(height);
    tileSize_ = tileSize;
    diagonalFlags_ = diagonalFlags;
    const size_t cells = size_t(width) * size_t(height);
    walk_.assign(cells, 0);
    walls_.assign(cells, 0);
    visible_.assign(cells, 0);
    opacity_.assign(cells, 0);
    search_.Allocate(width_, height_);
    paths_.Reset(int32_t(units));
    return true;
}

void Astar2World::Free() {
    std::vector<int32_t>().swap(walk_);
    std::vector<int32_t>().swap(walls_);
    std::vector<uint8_t>().swap(visible_);
    std::vector<uint8_t>().swap(opacity_);
    search_.Free();
    paths_.Free();
    width_ = height_ = 0;
    diagonalFlags_ = 0;
    tileSize_ = 0;
    lastView_ = NavCellBox{};
}

bool Astar2World::CellAt(double x, double y, size_t& index) const {
    int64_t cx, cy;
    if (!NavCellOf(x, tileSize_, cx) || !NavCellOf(y, tileSize_, cy) || !Inside(cx, cy)) return false;
    index = Index(cx, cy);
    return true;
}

// Negative values clear the bits of their magnitude; the mask is worked out unsigned so INT32_MIN clears bit 31.
static uint32_t ApplyBits(uint32_t bits, int32_t value) {
    return value >= 0 ? bits | uint32_t(value) : bits & (uint32_t(value) - 1u);
}

void Astar2World::SetWalkability(double x, double y, int32_t value) {
    size_t i;
    if (CellAt(x, y, i)) walk_[i] = int32_t(ApplyBits(uint32_t(walk_[i]), value));
}

void Astar2World::SetVisibility(double x, double y, int32_t value) {
    size_t i;
    if (CellAt(x, y, i)) opacity_[i] = uint8_t(ApplyBits(opacity_[i], value));
}

bool Astar2World::CanWalkability(double x, double y, int32_t mask) const {
    size_t i;
    return CellAt(x, y, i) && (walk_[i] & ~mask) == 0;
}

int32_t Astar2World::GetWalkability(double x, double y) const {
    size_t i;
    return CellAt(x, y, i) ? walk_[i] : 0;
}

void Astar2World::SetBlock(double x, double y, int32_t flags) {
    size_t i;
    if (CellAt(x, y, i)) walls_[i] = flags;
}

int32_t Astar2World::GetBlock(double x, double y) const {
    size_t i;
    return CellAt(x, y, i) ? walls_[i] : 0;
}

bool Astar2World::CanWalkabilityTo(double x1, double y1, double x2, double y2, int32_t mask) const {
    using W = NavSearchWalls;
    int64_t ax, ay, bx, by;
    if (!NavCellOf(x1, tileSize_, ax) || !NavCellOf(y1, tileSize_, ay) || !NavCellOf(x2, tileSize_, bx) ||
        !NavCellOf(y2, tileSize_, by))
        return false;
    if (!Inside(ax, ay) || !Inside(bx, by)) return false;
    const int32_t first = walls_[Index(ax, ay)];
    const int32_t second = walls_[Index(bx, by)];
    const int64_t sx = bx - ax, sy = by - ay;
    if (sx == 0 || sy == 0) {
        if (!Passes(bx, by, mask)) return false;
        if (sx != 0 && ((first & W::LeaveX(sx)) || (second & W::EnterX(sx)))) return false;
        if (sy != 0 && ((first & W::LeaveY(sy)) || (second & W::EnterY(sy)))) return false;
        return true;
    }
    const int32_t v = walls_[Index(ax, by)];
    if (Passes(ax, by, mask) && !(first & W::LeaveY(sy)) && !(v & W::EnterY(sy)) && Passes(bx, by, mask) &&
        !(v & W::LeaveX(sx)) && !(second & W::EnterX(sx)))
        return true;
    const int32_t h = walls_[Index(bx, ay)];
    if (!Passes(bx, ay, mask)) return false;
    return !(first & W::LeaveX(sx)) && !(h & W::EnterX(sx)) && Passes(bx, by, mask) && !(second & W::EnterX(sx)) &&
           !(first & W::LeaveY(sy)) && !(second & W::EnterY(sy));
}

bool Astar2World::LineStepAllowed(NavStep step, int64_t cx, int64_t cy, int64_t nx, int64_t ny, int32_t mask) const {
    using W = NavLineWalls;
    auto passes = [&](int64_t x, int64_t y) { return Inside(x, y) && Passes(x, y, mask); };
    const int64_t sx = nx - cx, sy = ny - cy;
    const int32_t c = WallsAt(cx, cy);
    const int32_t d = WallsAt(nx, ny);
    switch (step) {
        case NavStep::X:
            return passes(nx, ny) && !(c & W::LeaveX(sx)) && !(d & W::EnterX(sx));
        case NavStep::Y:
            return passes(nx, ny) && !(c & W::LeaveY(sy)) && !(d & W::EnterY(sy));
        case NavStep::Diagonal:
            break;
    }
    const bool leavesFree = !(c & W::LeaveX(sx)) && !(c & W::LeaveY(sy));
    const int32_t v = WallsAt(cx, ny);
    if (passes(cx, ny) && leavesFree && !(v & W::EnterX(sx)) && !(v & W::EnterY(sy)) && passes(nx, ny) &&
        !(v & W::LeaveX(sx)) && !(d & W::EnterX(sx)))
        return true;
    const int32_t h = WallsAt(nx, cy);
    return passes(nx, cy) && leavesFree && !(h & W::EnterX(sx)) && !(h & W::EnterY(sy)) && passes(nx, ny) &&
           !(h & W::LeaveY(sy)) && !(d & W::EnterY(sy));
}

bool Astar2World::CanVisible(const NavPoint& from, const NavPoint& to) const {
    NavCell s, t;
    if (!NavCellOf(from, tileSize_, s) || !NavCellOf(to, tileSize_, t)) return false;
    if (s == t) return true;
    // Sight passes a corner unless both cells beside it are opaque; cells off the grid count as opaque.
    auto opaque = [&](int64_t x, int64_t y) { return !Inside(x, y) || Opaque(x, y); };
    bool result = false;
    const NavWalkEnd end = NavBoundaryWalk(from, to, s, t, tileSize_, Bounds(),
                                           [&](NavStep step, int64_t cx, int64_t cy, int64_t nx, int64_t ny) {
                                               if (step == NavStep::Diagonal && opaque(cx, ny) && opaque(nx, cy)) {
                                                   result = false;
                                                   return NavVisit::Stop;
                                               }
                                               if (Opaque(nx, ny)) {
                                                   result = nx == t.x && ny == t.y;
                                                   return NavVisit::Stop;
                                               }
                                               return NavVisit::Continue;
                                           });
    return end == NavWalkEnd::Reached || (end == NavWalkEnd::Stopped && result);
}

bool Astar2World::CanGoto(const NavPoint& from, const NavPoint& to, int32_t mask) const {
    NavCell s, t;
    if (!NavCellOf(from, tileSize_, s) || !NavCellOf(to, tileSize_, t)) return false;
    if (s == t) return true;
    const NavWalkEnd end = NavBoundaryWalk(
        from, to, s, t, tileSize_, Bounds(), [&](NavStep step, int64_t cx, int64_t cy, int64_t nx, int64_t ny) {
            return LineStepAllowed(step, cx, cy, nx, ny, mask) ? NavVisit::Continue : NavVisit::Stop;
        });
    return end == NavWalkEnd::Reached;
}

bool Astar2World::Gotolist(const NavPoint& from, const NavPoint& to, std::vector<NavCell>& cells) const {
    cells.clear();
    NavCell s, t;
    if (!NavCellOf(from, tileSize_, s) || !NavCellOf(to, tileSize_, t) || s == t) return false;
    NavBoundaryWalk(from, to, s, t, tileSize_, Bounds(), [&](NavStep, int64_t, int64_t, int64_t nx, int64_t ny) {
        cells.push_back({nx, ny});
        return NavVisit::Continue;
    });
    return true;
}

bool Astar2World::Raycast(NavCell from, NavCell to) const {
    if (from == to) return true;
    bool result = false;
    const NavWalkEnd end = NavCellWalk(from, to, Bounds(), [&](NavStep, int64_t, int64_t, int64_t nx, int64_t ny) {
        if (!Inside(nx, ny) || Opaque(nx, ny)) {
            result = nx == to.x && ny == to.y;
            return NavVisit::Stop;
        }
        return NavVisit::Continue;
    });
    return end == NavWalkEnd::Reached || (end == NavWalkEnd::Stopped && result);
}

bool Astar2World::Raywalk(NavCell from, NavCell to, int32_t mask) const {
    if (from == to) return true;
    const NavWalkEnd end =
        NavCellWalk(from, to, Bounds(), [&](NavStep step, int64_t cx, int64_t cy, int64_t nx, int64_t ny) {
            return Inside(nx, ny) && LineStepAllowed(step, cx, cy, nx, ny, mask) ? NavVisit::Continue : NavVisit::Stop;
        });
    return end == NavWalkEnd::Reached;
}

bool Astar2World::Raythrow(NavCell from, NavCell to, int32_t mask) const {
    using W = NavLineWalls;
    if (from == to) return true;
    bool result = false;
    const NavWalkEnd end =
        NavCellWalk(from, to, Bounds(), [&](NavStep step, int64_t cx, int64_t cy, int64_t nx, int64_t ny) {
            bool allowed;
            if (!Inside(nx, ny)) {
                allowed = false;
            } else if (step == NavStep::Diagonal) {
                const int64_t sx = nx - cx, sy = ny - cy;
                const int32_t c = WallsAt(cx, cy);
                const int32_t d = walls_[Index(nx, ny)];
                allowed = !(c & W::LeaveX(sx)) && !(c & W::LeaveY(sy)) && Passes(nx, ny, mask) &&
                          !(d & W::EnterX(sx)) && !(d & W::EnterY(sy));
            } else {
                allowed = LineStepAllowed(step, cx, cy, nx, ny, mask);
            }
            if (allowed) return NavVisit::Continue;
            result = nx == to.x && ny == to.y;
            return NavVisit::Stop;
        });
    return end == NavWalkEnd::Reached || (end == NavWalkEnd::Stopped && result);
}

void Astar2World::Raylist(NavCell from, NavCell to, std::vector<NavCell>& cells) const {
    cells.clear();
    if (from == to) return;
    NavCellWalk(from, to, Bounds(), [&](NavStep, int64_t, int64_t, int64_t nx, int64_t ny) {
        if (!Inside(nx, ny)) return NavVisit::Stop;
        cells.push_back({nx, ny});
        return NavVisit::Continue;
    });
}

bool Astar2World::LOS(int64_t cx, int64_t cy) const { return Inside(cx, cy) && visible_[Index(cx, cy)] > 0; }

void Astar2World::ComputeLOS(int64_t cx, int64_t cy, int64_t radius, int32_t mask) {
    // Only the box of the last view can hold marks.
    for (int32_t y = lastView_.y0; y <= lastView_.y1; ++y)
        std::memset(&visible_[Index(lastView_.x0, y)], 0, size_t(lastView_.x1 - lastView_.x0 + 1));
    lastView_ = NavCellBox{};
    if (!Inside(cx, cy)) return;
    // Nothing beyond the grid's longer side can be seen, so a larger radius changes nothing.
    const int64_t r = std::min<int64_t>(std::max<int64_t>(radius, 0), std::max(width_, height_));
    lastView_ = NavComputeFieldOfView({opacity_.data(), visible_.data(), width_, height_}, int32_t(cx), int32_t(cy),
                                      int32_t(r), mask);
}

struct Astar2SearchRules {
    using W = NavSearchWalls;
    const Astar2World& world;
    int32_t mask;
    int64_t tx, ty;
    int32_t bestX, bestY;
    int32_t bestG = 0;
    __int128 bestScore = 0;

    bool Passable(int32_t cx, int32_t cy, int32_t a, int32_t b) const {
        if (!world.Passes(a, b, mask)) return false;
        const int32_t sx = a - cx, sy = b - cy;
        const int32_t c = world.walls_[world.Index(cx, cy)];
        const int32_t n = world.walls_[world.Index(a, b)];
        if (sx != 0 && ((c & W::LeaveX(sx)) || (n & W::EnterX(sx)))) return false;
        if (sy != 0 && ((c & W::LeaveY(sy)) || (n & W::EnterY(sy)))) return false;
        if (sx == 0 || sy == 0) return true;
        if (world.diagonalFlags_ & Astar2World::kNoDiagonal) return false;
        const int32_t h = world.walls_[world.Index(a, cy)];
        const int32_t v = world.walls_[world.Index(cx, b)];
        const bool hOpen = world.Passes(a, cy, mask) && !(c & W::LeaveX(sx)) && !(h & W::EnterX(sx)) &&
                           !(h & W::LeaveY(sy)) && !(n & W::EnterY(sy));
        const bool vOpen = world.Passes(cx, b, mask) && !(c & W::LeaveY(sy)) && !(v & W::EnterY(sy)) &&
                           !(v & W::LeaveX(sx)) && !(n & W::EnterX(sx));
        if (!hOpen && !vOpen) return false;
        return !(world.diagonalFlags_ & Astar2World::kBothSidesOpen) || (hOpen && vOpen);
    }

    // Walls between a cell and the target make it a worse place to stop: each axis still to cover adds at most 1.
    int32_t Penalty(int64_t a, int64_t b) const {
        auto w = [&](int64_t x, int64_t y, int32_t flags) { return (world.WallsAt(x, y) & flags) != 0; };
        int32_t penalty = 0;
        if (a < tx) {
            bool p = w(a, b, 1) || w(a + 1, b, 4);
            if (b < ty) p = p || w(a + 1, b, 1 | 2) || w(a + 1, b + 1, 4 | 8);
            if (b > ty) p = p || w(a + 1, b, 1 | 8) || w(a + 1, b - 1, 2 | 4);
            penalty += p;
        } else if (a > tx) {
            bool p = w(a, b, 4) || w(a - 1, b, 1);
            if (b < ty) p = p || w(a - 1, b, 4 | 2) || w(a - 1, b + 1, 1 | 8);
            if (b > ty) p = p || w(a - 1, b, 4 | 8) || w(a - 1, b - 1, 1 | 2);
            penalty += p;
        }
        if (b < ty) {
            bool p = w(a, b, 2) || w(a, b + 1, 8);
            if (a < tx) p = p || w(a, b + 1, 1 | 2) || w(a + 1, b + 1, 4 | 8);
            if (a > tx) p = p || w(a, b + 1, 4 | 2) || w(a - 1, b + 1, 1 | 8);
            penalty += p;
        }
        return penalty;
    }

    void Opened(int32_t a, int32_t b, int32_t g) {
        const __int128 dx = tx - a, dy = ty - b;
        const __int128 distance = dx * dx + dy * dy;
        if (distance > bestScore) return;  // penalties only add
        const __int128 score = distance + Penalty(a, b);
        if (score < bestScore || (score == bestScore && g < bestG)) {
            bestScore = score;
            bestG = g;
            bestX = a;
            bestY = b;
        }
    }
};

bool Astar2World::Goto(int64_t unit, const NavPoint& start, const NavPoint& target, int32_t mask) {
    NavUnitPath* path = paths_.Get(unit);
    NavCell s, t;
    if (!path || !NavCellOf(start, tileSize_, s) || !NavCellOf(target, tileSize_, t) || !Inside(s.x, s.y)) return false;
    if (s == t) {
        const NavPoint centre = NavCellCentre(s.x, s.y, tileSize_);
        path->points.assign(2, centre);
        path->length = 1;
        path->position = 0;
        path->status = kNavPathFound;
        return true;
    }
    const int32_t sx = int32_t(s.x), sy = int32_t(s.y);
    Astar2SearchRules rules{*this, mask, t.x, t.y, sx, sy};
    const __int128 dx = t.x - s.x, dy = t.y - s.y;
    rules.bestScore = dx * dx + dy * dy;
    if (rules.bestScore == 1) {
        using W = NavSearchWalls;
        const int32_t c = walls_[Index(s.x, s.y)];
        const int32_t n = WallsAt(t.x, t.y);
        const bool refused = dx != 0 ? ((c & W::LeaveX(int64_t(dx))) || (n & W::EnterX(int64_t(dx))))
                                     : ((c & W::LeaveY(int64_t(dy))) || (n & W::EnterY(int64_t(dy))));
        if (refused) rules.bestScore = 2;
    }
    path->length = 0;
    path->position = 0;
    int32_t gx = int32_t(t.x), gy = int32_t(t.y);
    if (search_.Run(sx, sy, t.x, t.y, rules) == AstarSearch::Outcome::Exhausted) {
        if (rules.bestX == sx && rules.bestY == sy) {
            path->status = kNavNoPath;
            return false;
        }
        gx = rules.bestX;
        gy = rules.bestY;
    }
    path->length = search_.WritePath(sx, sy, gx, gy, tileSize_, path->points);
    path->position = 0;
    path->status = kNavPathFound;
    return true;
}

}  // namespace kelo
