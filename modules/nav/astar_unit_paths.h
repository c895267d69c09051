#pragma once
// The path slot of each unit of a path-finding world: its points, how many count, which one is handed out next and
// what the last search said. A unit index outside the slots names nothing, so callers answer with their defaults.
#include <cstdint>
#include <vector>

#include "modules/nav/astar_geometry.h"

namespace kelo {

enum NavPathStatus : int32_t { kNavNoSearch = 0, kNavPathFound = 1, kNavNoPath = 2 };

struct NavUnitPath {
    std::vector<NavPoint> points;
    int32_t length = 0;
    int32_t position = 0;
    int32_t status = kNavNoSearch;

    bool HasNext() const { return status == kNavPathFound && position < length; }
    // Point i counted from 1, when the unit has a path that long.
    bool PointAt(int64_t i, NavPoint& out) const {
        if (status != kNavPathFound || i < 1 || i > length) return false;
        out = points[size_t(i - 1)];
        return true;
    }
    // The last point of the path, when there is one.
    bool Last(NavPoint& out) const { return PointAt(length, out); }
};

class NavUnitPaths {
public:
    void Reset(int32_t units) { slots_.assign(size_t(units), NavUnitPath{}); }
    void Free() { std::vector<NavUnitPath>().swap(slots_); }
    int32_t Count() const { return int32_t(slots_.size()); }
    NavUnitPath* Get(int64_t unit) {
        return unit >= 0 && unit < int64_t(slots_.size()) ? &slots_[size_t(unit)] : nullptr;
    }
    const NavUnitPath* Get(int64_t unit) const {
        return unit >= 0 && unit < int64_t(slots_.size()) ? &slots_[size_t(unit)] : nullptr;
    }

private:
    std::vector<NavUnitPath> slots_;
};

}  // namespace kelo
