#pragma once
// Step-cost distances over an int grid. Cost values: -2 obstruction, other negatives impassable, otherwise the cost of
// entering the cell. Border cells count as obstructions and keep their input distances; a cell enters the search as a
// source when its cost is positive and its distance below kUnreached.
//
// The frontier is a radix heap over the (monotone) distances rather than a sorted list: the same distances, without
// the list's quadratic insertions. Sums are formed in 64 bits and saturate at INT32_MAX.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/dungeon/int_grid.h"

namespace kelo {

constexpr int32_t kUnreached = 30000;
constexpr int32_t kObstruction = -2;

class DistanceScan {
public:
    // distance and cost of one size; the distance grid receives the scanned distances. The working storage follows
    // the grid's size from scan to scan.
    void Run(IntGrid& distance, const IntGrid& cost);
    // The distance Run would give the target from a lone source (every other cell unreached at the start), or
    // kUnreached when it exceeds limit: the search stops there, so a short answer costs only the cells within it.
    int32_t Distance(const IntGrid& cost, int32_t sourceX, int32_t sourceY, int32_t targetX, int32_t targetY,
                     int32_t limit);

private:
    struct Entry {
        uint32_t key;  // distance with the sign bit flipped, so unsigned order is signed order
        int32_t cell;
    };
    void Push(uint32_t key, int32_t cell);
    bool Pop(Entry& out);

    void ResetQueue();

    std::vector<int32_t> dist_, cost_;
    std::vector<int32_t> reach_, touched_;  // Distance: every cell kUnreached between calls
    std::vector<Entry> buckets_[33];
    uint32_t last_ = 0;
    size_t size_ = 0;
};

}  // namespace kelo
