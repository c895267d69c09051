#pragma once
// A tile grid for units of several sizes: every cell holds a clearance and a unit of size s may enter a cell whose
// clearance is greater than s. Paths for a number of units, straight walks, and clearance grown from the zero cells.
// Coordinates are world units.
#include <cstdint>
#include <vector>

#include "modules/nav/astar_search.h"
#include "modules/nav/astar_geometry.h"
#include "modules/nav/astar_line_walk.h"
#include "modules/nav/astar_unit_paths.h"

namespace kelo {

class AstarWorld {
public:
    static constexpr int32_t kNoDiagonal = 1;
    static constexpr int32_t kShortcuts = 2;      // GetNextPos skips points reachable in a straight line
    static constexpr int32_t kNoExactTarget = 4;  // Goto does not append the exact target point
    // Init fills every byte of the clearance array with 1.
    static constexpr int32_t kFreshClearance = 0x01010101;

    bool Init(int64_t width, int64_t height, int64_t units, double tileSize, int32_t flags);
    void Free();

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    double TileSize() const { return tileSize_; }
    // Clearance of a cell (0 off the grid).
    int32_t ClearanceAt(int64_t cx, int64_t cy) const { return Inside(cx, cy) ? clearance_[Index(cx, cy)] : 0; }

    void SetWalkability(double x1, double y1, double x2, double y2, int32_t value, int32_t margin);
    void CalcWalkability(int32_t maxSize, bool negate);
    bool GetWalkability(double x1, double y1, double x2, double y2, int32_t size) const;
    void SetWalkabilityPoint(double x, double y, int32_t value, int32_t margin);
    bool GetWalkabilityPoint(double x, double y, int32_t size) const;

    bool Goto(int64_t unit, const NavPoint& start, const NavPoint& target, int32_t size);
    bool GotoCircleArea(int64_t unit, const NavPoint& start, const NavPoint& target, int32_t size);
    bool CanGoto(const NavPoint& from, const NavPoint& to, int32_t size) const;
    // The next point of the unit's path (skipping straight-reachable ones when shortcuts are on); false when the unit
    // has no point left, and the caller answers with the current point.
    bool GetNextPos(int64_t unit, const NavPoint& current, int32_t size, NavPoint& next);

    NavUnitPath* Unit(int64_t unit) { return paths_.Get(unit); }
    const NavUnitPath* Unit(int64_t unit) const { return paths_.Get(unit); }

private:
    friend struct AstarClearanceRules;

    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    size_t Index(int64_t x, int64_t y) const { return size_t(x) + size_t(y) * size_t(width_); }
    bool Fits(int64_t x, int64_t y, int32_t size) const { return Inside(x, y) && clearance_[Index(x, y)] > size; }
    // Recomputes the cells of clearance >= 1 in the cell box, clamped to the grid.
    void UpdateMargin(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t margin);
    bool Search(NavUnitPath& path, NavCell s, NavCell t, int32_t size, bool closest);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t flags_ = 0;
    double tileSize_ = 0;
    std::vector<int32_t> clearance_;
    std::vector<int32_t> scratch_;
    AstarSearch search_;
    NavUnitPaths paths_;
};

}  // namespace kelo
