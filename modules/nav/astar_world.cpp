#include "modules/nav/astar_world.h"

#include <algorithm>

#include "modules/nav/astar2_world.h"
#include "modules/nav/astar_clearance.h"

namespace kelo {

bool AstarWorld::Init(int64_t width, int64_t height, int64_t units, double tileSize, int32_t flags) {
    Free();
    if (!NavSizesValid(width, height, units, tileSize)) return false;
    width_ = int32_t(width);
    height_ = int32_t(height);
    tileSize_ = tileSize;
    flags_ = flags;
    clearance_.assign(size_t(width) * size_t(height), kFreshClearance);
    search_.Allocate(width_, height_);
    paths_.Reset(int32_t(units));
    return true;
}

void AstarWorld::Free() {
    std::vector<int32_t>().swap(clearance_);
    std::vector<int32_t>().swap(scratch_);
    search_.Free();
    paths_.Free();
    width_ = height_ = 0;
    flags_ = 0;
    tileSize_ = 0;
}

void AstarWorld::UpdateMargin(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t margin) {
    if (width_ == 0) return;
    // Cells come from script numbers (up to 2^40 either way): a box wholly outside the grid changes nothing, and
    // the rest is clipped before it narrows to the grid's 32-bit cells.
    if (x1 < 0 || y1 < 0 || x0 > width_ - 1 || y0 > height_ - 1 || x0 > x1 || y0 > y1) return;
    NavCellBox box;
    box.x0 = int32_t(std::max<int64_t>(x0, 0));
    box.y0 = int32_t(std::max<int64_t>(y0, 0));
    box.x1 = int32_t(std::min<int64_t>(x1, width_ - 1));
    box.y1 = int32_t(std::min<int64_t>(y1, height_ - 1));
    NavRecomputeClearance(clearance_, width_, height_, box, margin, NavRecompute::Positive, false, scratch_);
}

void AstarWorld::SetWalkability(double x1, double y1, double x2, double y2, int32_t value, int32_t margin) {
    NavCell a, b;
    if (!NavCellOf({x1, y1}, tileSize_, a) || !NavCellOf({x2, y2}, tileSize_, b)) return;
    const int64_t fx = std::max<int64_t>(a.x, 0), fy = std::max<int64_t>(a.y, 0);
    const int64_t ex = std::min<int64_t>(b.x, width_), ey = std::min<int64_t>(b.y, height_);
    for (int64_t y = fy; y < ey; ++y)
        for (int64_t x = fx; x < ex; ++x) clearance_[Index(x, y)] = value;
    if (margin > 0) UpdateMargin(a.x - margin, a.y - margin, b.x + margin, b.y + margin, margin);
}

void AstarWorld::CalcWalkability(int32_t maxSize, bool negate) {
    if (maxSize < 1 || width_ == 0) return;
    NavRecomputeClearance(clearance_, width_, height_, {0, 0, width_ - 1, height_ - 1}, maxSize, NavRecompute::NonZero,
                          negate, scratch_);
}

bool AstarWorld::GetWalkability(double x1, double y1, double x2, double y2, int32_t size) const {
    NavCell a, b;
    if (!NavCellOf({x1, y1}, tileSize_, a) || !NavCellOf({x2, y2}, tileSize_, b)) return false;
    if (a.x < 0 || a.y < 0 || b.x > width_ || b.y > height_) return false;
    for (int64_t y = a.y; y < b.y; ++y)
        for (int64_t x = a.x; x < b.x; ++x)
            if (clearance_[Index(x, y)] <= size) return false;
    return true;
}

void AstarWorld::SetWalkabilityPoint(double x, double y, int32_t value, int32_t margin) {
    NavCell c;
    if (!NavCellOf({x, y}, tileSize_, c)) return;
    if (Inside(c.x, c.y)) clearance_[Index(c.x, c.y)] = value;
    if (margin > 0) UpdateMargin(c.x - margin, c.y - margin, c.x + margin, c.y + margin, margin);
}

bool AstarWorld::GetWalkabilityPoint(double x, double y, int32_t size) const {
    NavCell c;
    return NavCellOf({x, y}, tileSize_, c) && Fits(c.x, c.y, size);
}

struct AstarClearanceRules {
    const AstarWorld& world;
    int32_t size;
    bool closest;
    int64_t tx, ty;
    int32_t bestX, bestY;
    int32_t bestG = 0;
    __int128 bestScore = 0;

    bool Passable(int32_t cx, int32_t cy, int32_t a, int32_t b) const {
        if (world.clearance_[world.Index(a, b)] <= size) return false;
        if (a == cx || b == cy) return true;
        if (world.flags_ & AstarWorld::kNoDiagonal) return false;
        return world.clearance_[world.Index(cx, b)] > size && world.clearance_[world.Index(a, cy)] > size;
    }

    void Opened(int32_t a, int32_t b, int32_t g) {
        if (!closest) return;
        const __int128 dx = tx - a, dy = ty - b;
        const __int128 score = dx * dx + dy * dy;
        if (score < bestScore || (score == bestScore && g < bestG)) {
            bestScore = score;
            bestG = g;
            bestX = a;
            bestY = b;
        }
    }
};

bool AstarWorld::Search(NavUnitPath& path, NavCell s, NavCell t, int32_t size, bool closest) {
    const int32_t sx = int32_t(s.x), sy = int32_t(s.y);
    AstarClearanceRules rules{*this, size, closest, t.x, t.y, sx, sy};
    const __int128 dx = t.x - s.x, dy = t.y - s.y;
    rules.bestScore = dx * dx + dy * dy;
    path.length = 0;
    path.position = 0;
    int32_t gx = int32_t(t.x), gy = int32_t(t.y);
    if (search_.Run(sx, sy, t.x, t.y, rules) == AstarSearch::Outcome::Exhausted) {
        if (!closest || (rules.bestX == sx && rules.bestY == sy)) {
            path.status = kNavNoPath;
            return false;
        }
        gx = rules.bestX;
        gy = rules.bestY;
    }
    path.length = search_.WritePath(sx, sy, gx, gy, tileSize_, path.points);
    path.status = kNavPathFound;
    return true;
}

bool AstarWorld::Goto(int64_t unit, const NavPoint& start, const NavPoint& target, int32_t size) {
    NavUnitPath* path = paths_.Get(unit);
    if (!path) return false;
    NavCell s, t;
    const bool finite = NavCellOf(start, tileSize_, s) && NavCellOf(target, tileSize_, t);
    if (finite && s == t) {
        path->points.assign(1, target);
        path->length = (flags_ & kNoExactTarget) ? 0 : 1;
        path->position = 0;
        path->status = kNavPathFound;
        return true;
    }
    path->length = 0;
    path->position = 0;
    if (!finite || !Fits(s.x, s.y, size) || !Fits(t.x, t.y, size)) {
        path->status = kNavNoPath;
        return false;
    }
    if (!Search(*path, s, t, size, false)) return false;
    if (!(flags_ & kNoExactTarget)) path->points[size_t(path->length++)] = target;
    path->position = 0;
    return true;
}

bool AstarWorld::GotoCircleArea(int64_t unit, const NavPoint& start, const NavPoint& target, int32_t size) {
    NavUnitPath* path = paths_.Get(unit);
    NavCell s, t;
    if (!path || !NavCellOf(start, tileSize_, s) || !NavCellOf(target, tileSize_, t) || !Fits(s.x, s.y, size))
        return false;
    if (s == t) {
        path->points.assign(1, target);
        path->length = (flags_ & kNoExactTarget) ? 0 : 1;
        path->position = 0;
        path->status = kNavPathFound;
        return true;
    }
    return Search(*path, s, t, size, true);
}

bool AstarWorld::CanGoto(const NavPoint& from, const NavPoint& to, int32_t size) const {
    NavCell s, t;
    if (!NavCellOf(from, tileSize_, s) || !NavCellOf(to, tileSize_, t)) return false;
    if (s == t) return true;
    const NavWalkEnd end = NavBoundaryWalk(from, to, s, t, tileSize_, NavGridBounds{width_, height_},
                                           [&](NavStep step, int64_t cx, int64_t cy, int64_t nx, int64_t ny) {
                                               bool ok = Fits(nx, ny, size);
                                               if (ok && step == NavStep::Diagonal)
                                                   ok = Fits(cx, ny, size) && Fits(nx, cy, size);
                                               return ok ? NavVisit::Continue : NavVisit::Stop;
                                           });
    return end == NavWalkEnd::Reached;
}

bool AstarWorld::GetNextPos(int64_t unit, const NavPoint& current, int32_t size, NavPoint& next) {
    NavUnitPath* path = paths_.Get(unit);
    if (!path || !path->HasNext()) return false;
    int32_t q = path->position + 1;
    if (flags_ & kShortcuts)
        while (q < path->length && CanGoto(current, path->points[size_t(q)], size)) ++q;
    path->position = q;
    next = path->points[size_t(q - 1)];
    return true;
}

}  // namespace kelo
