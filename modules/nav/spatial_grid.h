#pragma once
// A uniform-grid spatial index: every object (a circle with an optional vertical extent, an id and a mask of kind
// bits) is linked into each square cell its bounding rectangle touches, so queries visit only the cells around them.
// Objects are memory the scripts own (Lua userdata); the grid only links to them, with one engine-allocator link per
// covered cell. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lua/lua_held_method.h"

namespace kelo {

class SpatialGrid;
struct GridLink;

struct GridObject {
    int64_t id = 0;
    double x = 0, y = 0;
    double r = 0;
    double extA = 0;  // extent from y towards larger y
    double extB = 0;  // extent from y towards smaller y
    int64_t mask = 0;
    // Covered cells, both ends included; x0 > x1 means none (so an object in cell (0, 0) is told apart).
    int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    // The grid holding its links, or null while it covers no cells. Removal only ever touches this grid.
    SpatialGrid* grid = nullptr;

    bool CoversCells() const { return grid != nullptr; }
};

struct GridCellList {
    GridLink* head = nullptr;  // the oldest link; the list is circular, head->prev is the newest
    int32_t count = 0;
};

struct GridLink {
    GridLink* prev;
    GridLink* next;
    GridCellList* cell;
    GridObject* object;
};

// One query answer: the object's id and the value the query reports for it.
struct GridHit {
    GridObject* object = nullptr;
    int64_t id = 0;
    double value = 0;
};

// Held: a script's call holds the grid while it runs (see lua_held_method.h).
class SpatialGrid : public Held<SpatialGrid> {
public:
    SpatialGrid() = default;
    SpatialGrid(const SpatialGrid&) = delete;
    SpatialGrid& operator=(const SpatialGrid&) = delete;
    ~SpatialGrid();

    // Largest number of cells a grid may have.
    static constexpr int64_t kMaxCells = int64_t(1) << 22;

    // Drops every link and the cells, then sizes trunc(width / cellSize) + 1 by trunc(height / cellSize) + 1 cells.
    // Sizes that are not finite, negative, a cell size <= 0 or more than kMaxCells cells leave the grid without
    // cells (false).
    bool Init(double width, double height, double cellSize);
    // Removes every link; the cells stay.
    void Reset();
    // Removes every link and the cells.
    void Clear();

    // Stores the fields and (re)links the object when its covered rectangle changes; an object linked into another
    // grid leaves that grid first. Non-finite values, or a rectangle outside the grid, cover no cells.
    void SetObject(GridObject& o, int64_t id, double x, double y, double r, double extA, double extB, int64_t mask);
    // Unlinks the object when it is linked into this grid; an object of another grid is left alone.
    void RemoveObject(GridObject& o);

    // {id, d^2} of every object passing the mask filter whose circle overlaps the query circle; an object linked into
    // several scanned cells appears once per cell.
    std::vector<GridHit> QueryObjects(const GridObject* skip, double x, double y, double r, int64_t requireMask,
                                      int64_t excludeMask) const;
    // The nearest such object (the first met on equal distances); found = object != null.
    GridHit QueryNearest(const GridObject* skip, double x, double y, double r, int64_t requireMask,
                         int64_t excludeMask) const;
    // The nearest object of the first kind class (mask1, mask2, mask3) that has one.
    GridHit QueryNearestPriority(const GridObject* skip, double x, double y, double r, int64_t mask1, int64_t mask2,
                                 int64_t mask3) const;
    // In the cell of (x, y): the box [x - r, x + r) x [y - extB, y + extA) holding the point with the largest
    // y + extA, else the same among the boxes grown by the query r; value = y + extA.
    GridHit QueryNearestAABB(const GridObject* skip, double x, double y, double r, int64_t requireMask,
                             int64_t excludeMask) const;
    // The nearest object within reach inside the sector from (ax, ay) (included) to (bx, by) (excluded).
    GridHit QueryNearestSector(const GridObject* skip, double x, double y, double r, double ax, double ay, double bx,
                               double by, int64_t requireMask, int64_t excludeMask) const;

    int32_t CellsX() const { return cellsX_; }
    int32_t CellsY() const { return cellsY_; }
    const GridCellList* CellAt(int32_t cx, int32_t cy) const { return &cells_[size_t(cy) * cellsX_ + cx]; }

private:
    struct CellRange {
        int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        bool Empty() const { return x0 > x1 || y0 > y1; }
    };
    // trunc(v / cellSize), held within a range that keeps int32 conversions defined.
    int64_t CellOf(double v) const;
    CellRange ScanRange(double xlow, double xhigh, double ylow, double yhigh) const;
    void Link(GridObject& o, const CellRange& range);
    void Unlink(GridObject& o);
    template <class Visit>
    void Scan(const CellRange& range, Visit&& visit) const;

    int32_t cellsX_ = 0, cellsY_ = 0;
    double cellSize_ = 0;
    std::vector<GridCellList> cells_;
};

template <class Visit>
void SpatialGrid::Scan(const CellRange& range, Visit&& visit) const {
    for (int32_t cy = range.y0; cy <= range.y1; ++cy) {
        for (int32_t cx = range.x0; cx <= range.x1; ++cx) {
            const GridCellList& cell = cells_[size_t(cy) * cellsX_ + cx];
            const GridLink* link = cell.head;
            for (int32_t i = 0; i < cell.count; ++i, link = link->next) visit(*link->object);
        }
    }
}

}  // namespace kelo
