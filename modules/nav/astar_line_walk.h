#pragma once
// The two ways the path-finding grids walk a straight line: the boundary walk between two world points (which cell
// boundary the segment crosses first decides the step, a corner crossing giving a diagonal step) and the cell walk
// between two cells (the neighbour whose centre lies within half a cell of the line, x first, else y, else both).
// Both only ever move toward the target in each axis, so a walk that misses its target leaves the grid; the step cap
// is a second guard against a walk that never ends.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "modules/nav/astar_geometry.h"

namespace kelo {

enum class NavStep { X, Y, Diagonal };
enum class NavVisit { Continue, Stop };
enum class NavWalkEnd { Reached, OffGrid, Stopped };

struct NavGridBounds {
    int64_t width = 0;
    int64_t height = 0;
    bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    int64_t StepCap() const { return width + height + 4; }
};

// Boundary walk from world point p1 (in cell s) to p2 (in cell t), s != t. visit(step, cx, cy, nx, ny) is called for
// every step into a cell of the grid; the walk ends there when it answers Stop, or after the target was entered.
template <class Visit>
NavWalkEnd NavBoundaryWalk(const NavPoint& p1, const NavPoint& p2, NavCell s, NavCell t, double tileSize,
                           const NavGridBounds& grid, Visit&& visit) {
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const int64_t stepX = dx > 0 ? 1 : -1;
    const int64_t stepY = dy > 0 ? 1 : -1;
    int64_t cx = s.x, cy = s.y;
    NavPoint centre = NavCellCentre(cx, cy, tileSize);
    for (int64_t n = 0; n < grid.StepCap(); ++n) {
        const double px = dx == 0 ? double(FLT_MAX) : (centre.x + double(stepX) * tileSize / 2 - p1.x) / dx;
        const double py = dy == 0 ? double(FLT_MAX) : (centre.y + double(stepY) * tileSize / 2 - p1.y) / dy;
        const double m = px < py ? px : py;
        NavStep step;
        int64_t nx = cx, ny = cy;
        if (px <= m && py <= m) {
            step = NavStep::Diagonal;
            nx += stepX;
            ny += stepY;
        } else if (px <= m) {
            step = NavStep::X;
            nx += stepX;
        } else {
            step = NavStep::Y;
            ny += stepY;
        }
        if (!grid.Inside(nx, ny)) return NavWalkEnd::OffGrid;
        if (visit(step, cx, cy, nx, ny) == NavVisit::Stop) return NavWalkEnd::Stopped;
        if (nx == t.x && ny == t.y) return NavWalkEnd::Reached;
        cx = nx;
        cy = ny;
        centre = NavCellCentre(cx, cy, tileSize);
    }
    return NavWalkEnd::OffGrid;
}

// Cell walk from cell s to cell t, s != t (both within kNavCellLimit). visit(step, cx, cy, nx, ny) is called for every
// step, on or off the grid (the visitor tests the cell entered). The walk ends when it answers Stop, after the target
// was entered, or after a step off the grid.
template <class Visit>
NavWalkEnd NavCellWalk(NavCell s, NavCell t, const NavGridBounds& grid, Visit&& visit) {
    const int64_t dx = t.x - s.x;
    const int64_t dy = t.y - s.y;
    const int64_t stepX = dx > 0 ? 1 : -1;
    const int64_t stepY = dy > 0 ? 1 : -1;
    const float half = float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)) * 0.5);
    auto crossAbs = [&](int64_t x, int64_t y) {
        const __int128 c = __int128(x - s.x) * dy - __int128(y - s.y) * dx;
        return float(c < 0 ? -c : c);
    };
    int64_t cx = s.x, cy = s.y;
    for (int64_t n = 0; n < grid.StepCap(); ++n) {
        NavStep step;
        int64_t nx = cx, ny = cy;
        if (crossAbs(cx + stepX, cy) < half) {
            step = NavStep::X;
            nx += stepX;
        } else if (crossAbs(cx, cy + stepY) < half) {
            step = NavStep::Y;
            ny += stepY;
        } else {
            step = NavStep::Diagonal;
            nx += stepX;
            ny += stepY;
        }
        if (visit(step, cx, cy, nx, ny) == NavVisit::Stop) return NavWalkEnd::Stopped;
        if (!grid.Inside(nx, ny)) return NavWalkEnd::OffGrid;
        if (nx == t.x && ny == t.y) return NavWalkEnd::Reached;
        cx = nx;
        cy = ny;
    }
    return NavWalkEnd::OffGrid;
}

}  // namespace kelo
