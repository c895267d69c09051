#pragma once
// A tile grid for path finding with per-cell walkability bit masks, wall flags and opacity: A* paths for a number of
// units, straight walks between points or cells, and the field of view of a cell. Coordinates are world units unless
// a parameter is named for cells.
#include <cstdint>
#include <vector>

#include "modules/nav/astar_search.h"
#include "modules/nav/astar_field_of_view.h"
#include "modules/nav/astar_geometry.h"
#include "modules/nav/astar_line_walk.h"
#include "modules/nav/astar_unit_paths.h"

namespace kelo {

// Largest grid a world accepts (the search arrays take about 60 bytes a cell) and most units.
constexpr int64_t kNavMaxCells = int64_t(1) << 24;
constexpr int64_t kNavMaxUnits = int64_t(1) << 16;

// Checks the sizes Init takes; a refused Init leaves the world empty.
bool NavSizesValid(int64_t width, int64_t height, int64_t units, double tileSize);

class Astar2World {
public:
    static constexpr int32_t kNoDiagonal = 1;
    static constexpr int32_t kBothSidesOpen = 2;

    // Discards everything; false (and an empty world) when the sizes are refused.
    bool Init(int64_t width, int64_t height, int64_t units, double tileSize, int32_t diagonalFlags);
    void Free();

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    double TileSize() const { return tileSize_; }

    void SetWalkability(double x, double y, int32_t value);
    void SetVisibility(double x, double y, int32_t value);
    bool CanWalkability(double x, double y, int32_t mask) const;
    int32_t GetWalkability(double x, double y) const;
    void SetBlock(double x, double y, int32_t flags);
    int32_t GetBlock(double x, double y) const;
    bool CanWalkabilityTo(double x1, double y1, double x2, double y2, int32_t mask) const;

    bool CanVisible(const NavPoint& from, const NavPoint& to) const;
    bool CanGoto(const NavPoint& from, const NavPoint& to, int32_t mask) const;
    // Cells crossed by the segment, start excluded; false when the points share a cell (or are not finite).
    bool Gotolist(const NavPoint& from, const NavPoint& to, std::vector<NavCell>& cells) const;

    bool Raycast(NavCell from, NavCell to) const;
    bool Raywalk(NavCell from, NavCell to, int32_t mask) const;
    bool Raythrow(NavCell from, NavCell to, int32_t mask) const;
    void Raylist(NavCell from, NavCell to, std::vector<NavCell>& cells) const;

    bool LOS(int64_t cx, int64_t cy) const;
    void ComputeLOS(int64_t cx, int64_t cy, int64_t radius, int32_t mask);

    bool Goto(int64_t unit, const NavPoint& start, const NavPoint& target, int32_t mask);
    NavUnitPath* Unit(int64_t unit) { return paths_.Get(unit); }
    const NavUnitPath* Unit(int64_t unit) const { return paths_.Get(unit); }

    int32_t SearchCounter() const { return search_.Counter(); }

private:
    friend struct Astar2SearchRules;

    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    size_t Index(int64_t x, int64_t y) const { return size_t(x) + size_t(y) * size_t(width_); }
    // The cell of a world point when it lies on the grid.
    bool CellAt(double x, double y, size_t& index) const;
    bool Passes(int64_t x, int64_t y, int32_t mask) const { return (walk_[Index(x, y)] & ~mask) == 0; }
    // Wall flags of a cell; cells off the grid have none.
    int32_t WallsAt(int64_t x, int64_t y) const { return Inside(x, y) ? walls_[Index(x, y)] : 0; }
    bool Opaque(int64_t x, int64_t y) const { return opacity_[Index(x, y)] != 0; }
    NavGridBounds Bounds() const { return {width_, height_}; }
    bool LineStepAllowed(NavStep step, int64_t cx, int64_t cy, int64_t nx, int64_t ny, int32_t mask) const;

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t diagonalFlags_ = 0;
    double tileSize_ = 0;
    std::vector<int32_t> walk_;
    std::vector<int32_t> walls_;
    std::vector<uint8_t> visible_;
    std::vector<uint8_t> opacity_;
    NavCellBox lastView_;
    AstarSearch search_;
    NavUnitPaths paths_;
};

}  // namespace kelo
