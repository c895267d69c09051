#include "modules/nav/spatial_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_alloc.h"

namespace kelo {

namespace {

bool Finite(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

}  // namespace

SpatialGrid::~SpatialGrid() { Clear(); }

bool SpatialGrid::Init(double width, double height, double cellSize) {
    Clear();
    if (!Finite(width, height, cellSize) || width < 0 || height < 0 || cellSize <= 0) return false;
    double cx = std::trunc(width / cellSize) + 1, cy = std::trunc(height / cellSize) + 1;
    if (!(cx * cy <= double(kMaxCells)))  // also refuses the infinities of a tiny cell size
        return false;
    cellsX_ = static_cast<int32_t>(cx);
    cellsY_ = static_cast<int32_t>(cy);
    cellSize_ = cellSize;
    cells_.assign(size_t(cellsX_) * size_t(cellsY_), GridCellList{});
    return true;
}

void SpatialGrid::Reset() {
    // Cell by cell rather than object by object: no stored rectangle is trusted to find the links.
    for (GridCellList& cell : cells_) {
        GridLink* link = cell.head;
        for (int32_t i = 0; i < cell.count; ++i) {
            GridLink* next = link->next;
            GridObject* o = link->object;
            o->x0 = 0, o->x1 = -1, o->y0 = 0, o->y1 = -1;
            o->grid = nullptr;
            EngineFree(link);
            link = next;
        }
        cell = GridCellList{};
    }
}

void SpatialGrid::Clear() {
    Reset();
    cells_.clear();
    cells_.shrink_to_fit();
    cellsX_ = cellsY_ = 0;
    cellSize_ = 0;
}

int64_t SpatialGrid::CellOf(double v) const {
    double t = std::trunc(v / cellSize_);
    const double kLimit = 1e12;  // far beyond any grid, well within int64
    return static_cast<int64_t>(std::clamp(t, -kLimit, kLimit));
}

SpatialGrid::CellRange SpatialGrid::ScanRange(double xlow, double xhigh, double ylow, double yhigh) const {
    CellRange range;
    if (cells_.empty() || std::isnan(xlow) || std::isnan(xhigh) || std::isnan(ylow) || std::isnan(yhigh)) return range;
    range.x0 = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(CellOf(xlow), cellsX_)));
    range.x1 = static_cast<int32_t>(std::min<int64_t>(cellsX_ - 1, std::max<int64_t>(CellOf(xhigh), -1)));
    range.y0 = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(CellOf(ylow), cellsY_)));
    range.y1 = static_cast<int32_t>(std::min<int64_t>(cellsY_ - 1, std::max<int64_t>(CellOf(yhigh), -1)));
    return range;
}

void SpatialGrid::Link(GridObject& o, const CellRange& range) {
    for (int32_t cy = range.y0; cy <= range.y1; ++cy) {
        for (int32_t cx = range.x0; cx <= range.x1; ++cx) {
            GridCellList& cell = cells_[size_t(cy) * cellsX_ + cx];
            auto* link = static_cast<GridLink*>(EngineAlloc(sizeof(GridLink)));
            link->cell = &cell;
            link->object = &o;
            if (!cell.head) {
                link->prev = link->next = link;
                cell.head = link;
            } else {
                GridLink* tail = cell.head->prev;
                link->prev = tail;
                link->next = cell.head;
                tail->next = link;
                cell.head->prev = link;
            }
            ++cell.count;
        }
    }
    o.x0 = range.x0, o.x1 = range.x1, o.y0 = range.y0, o.y1 = range.y1;
    o.grid = this;
}

void SpatialGrid::Unlink(GridObject& o) {
    // The stored rectangle always lies within this grid's cells (Init and Clear unlink everything first); the clamp
    // keeps a damaged rectangle from reaching past them.
    int32_t x0 = std::max(o.x0, 0), x1 = std::min(o.x1, cellsX_ - 1);
    int32_t y0 = std::max(o.y0, 0), y1 = std::min(o.y1, cellsY_ - 1);
    for (int32_t cy = y0; cy <= y1; ++cy) {
        for (int32_t cx = x0; cx <= x1; ++cx) {
            GridCellList& cell = cells_[size_t(cy) * cellsX_ + cx];
            GridLink* link = cell.head;
            for (int32_t i = 0; i < cell.count; ++i, link = link->next) {
                if (link->object != &o) continue;
                if (cell.count == 1) {
                    cell.head = nullptr;
                } else {
                    link->prev->next = link->next;
                    link->next->prev = link->prev;
                    if (cell.head == link) cell.head = link->next;
                }
                --cell.count;
                EngineFree(link);
                break;
            }
        }
    }
    o.x0 = 0, o.x1 = -1, o.y0 = 0, o.y1 = -1;
    o.grid = nullptr;
}

void SpatialGrid::SetObject(GridObject& o, int64_t id, double x, double y, double r, double extA, double extB,
                            int64_t mask) {
    CellRange range;
    if (Finite(x, y, r) && Finite(extA, extB, 0) && !cells_.empty()) {
        range.x0 = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(CellOf(x - r), cellsX_)));
        range.x1 = static_cast<int32_t>(std::min<int64_t>(cellsX_ - 1, std::max<int64_t>(CellOf(x + r), -1)));
        int64_t low = std::min(CellOf(y - extB), CellOf(y - r));
        int64_t high = std::max(CellOf(y + r), CellOf(y + extA));
        range.y0 = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(low, cellsY_)));
        range.y1 = static_cast<int32_t>(std::min<int64_t>(cellsY_ - 1, std::max<int64_t>(high, -1)));
    }
    if (range.Empty()) range = CellRange{};
    bool same = o.grid == this && o.x0 == range.x0 && o.x1 == range.x1 && o.y0 == range.y0 && o.y1 == range.y1;
    if (!same) {
        if (o.grid) o.grid->Unlink(o);
        if (!range.Empty()) Link(o, range);
    }
    o.id = id;
    o.x = x, o.y = y, o.r = r, o.extA = extA, o.extB = extB;
    o.mask = mask;
}

void SpatialGrid::RemoveObject(GridObject& o) {
    if (o.grid == this) Unlink(o);
}

}  // namespace kelo
