/*
 * Computes shortest weighted distances on a grid with a radix heap keyed by distance. Run spreads
 * from every interior cell that already has a distance and a positive cost, and fills in the rest
 * of the grid in place. Distance answers a single source-to-target query, up to a limit. Both
 * charge each step the value of the cell it enters, skip negative costs and never step onto the
 * border. Push, Pop and ResetQueue form the queue, which needs every pushed key to be no smaller
 * than the last popped one; adding non-negative step costs keeps that true.
 */
#include "modules/dungeon/distance_scan.h"

#include <algorithm>
#include <limits>

namespace kelo {

namespace {

// Flipping the sign bit makes unsigned order match signed order: -1 maps to 0x7FFFFFFF and 0 to
// 0x80000000, so negative seeds pop first.
inline uint32_t KeyOf(int32_t distance) { return static_cast<uint32_t>(distance) ^ 0x80000000u; }

// Bucket of a key: 0 for keys equal to the last popped one, else one more than the highest bit they differ in.
inline int BucketOf(uint32_t key, uint32_t last) { return key == last ? 0 : 32 - __builtin_clz(key ^ last); }

}  // namespace

void DistanceScan::Push(uint32_t key, int32_t cell) {
    // Example: with last_ at 0x80000000, key 0x80000005 differs from it in bit 2 and goes to
    // bucket 3.
    buckets_[BucketOf(key, last_)].push_back({key, cell});
    ++size_;
}

bool DistanceScan::Pop(Entry& out) {
    if (size_ == 0) return false;
    // Bucket 0 holds only keys equal to last_, so any entry there is a minimum.
    if (buckets_[0].empty()) {
        // size_ > 0 guarantees that some bucket is non-empty, so this scan needs no bound.
        int i = 1;
        while (buckets_[i].empty()) ++i;
        uint32_t smallest = std::numeric_limits<uint32_t>::max();
        for (const Entry& e : buckets_[i]) smallest = std::min(smallest, e.key);
        last_ = smallest;
        // Every entry of bucket i lands in a lower bucket relative to the new minimum.
        std::vector<Entry> moving;
        moving.swap(buckets_[i]);
        for (const Entry& e : moving) buckets_[BucketOf(e.key, last_)].push_back(e);
        moving.clear();
        moving.swap(buckets_[i]);  // keep the capacity
    }
    // Taking from the back makes equal keys leave in reverse push order.
    out = buckets_[0].back();
    buckets_[0].pop_back();
    --size_;
    return true;
}

void DistanceScan::ResetQueue() {
    for (auto& bucket : buckets_) bucket.clear();
    size_ = 0;
    last_ = 0;
}

void DistanceScan::Run(IntGrid& distance, const IntGrid& cost) {
    // Grids of different sizes leave distance untouched.
    if (!distance.SameSize(cost)) return;
    const int32_t w = distance.width, h = distance.height;
    const size_t n = distance.values.size();
    // Values below kUnreached are kept as bounds the search can still lower; only those with
    // positive cost also seed it.
    dist_.assign(distance.values.begin(), distance.values.end());
    cost_.resize(n);
    ResetQueue();

    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y) {
            int32_t i = x * h + y;
            // Border cells get kObstruction whatever cost holds, and they are never seeded.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                cost_[i] = kObstruction;
                continue;
            }
            cost_[i] = cost.values[i];
            if (cost_[i] > 0 && dist_[i] < kUnreached) Push(KeyOf(dist_[i]), i);
        }
    }

    // Neighbour offsets in cell-index space: (0, -1), (0, +1), (-1, 0), (+1, 0). Border cells never enter the
    // frontier, so a popped cell's neighbours are always inside the grid.
    const int32_t steps[4] = {-1, 1, -h, h};
    Entry e;
    while (Pop(e)) {
        int32_t c = e.cell;
        if (KeyOf(dist_[c]) != e.key) continue;  // superseded by a shorter distance
        int64_t base = dist_[c];
        for (int32_t step : steps) {
            int32_t nb = c + step;
            int32_t stepCost = cost_[nb];
            if (stepCost < 0) continue;
            // Saturates at the int32 maximum instead of wrapping.
            int64_t d = std::min<int64_t>(base + stepCost, std::numeric_limits<int32_t>::max());
            if (d < dist_[nb]) {
                dist_[nb] = static_cast<int32_t>(d);
                Push(KeyOf(dist_[nb]), nb);
            }
        }
    }
    std::copy(dist_.begin(), dist_.end(), distance.values.begin());
}

int32_t DistanceScan::Distance(const IntGrid& cost, int32_t sourceX, int32_t sourceY, int32_t targetX, int32_t targetY,
                               int32_t limit) {
    if (!cost.Inside(sourceX, sourceY) || !cost.Inside(targetX, targetY)) return kUnreached;
    if (sourceX == targetX && sourceY == targetY) return 0;
    const int32_t w = cost.width, h = cost.height;
    const size_t n = cost.values.size();
    // reach_ stays all kUnreached between calls, and afterwards only the cells listed in touched_
    // are reset, so a query costs the region it explores rather than the whole grid.
    if (reach_.size() != n) reach_.assign(n, kUnreached);
    auto border = [&](int32_t i) {
        const int32_t y = i % h;
        // i < h is column 0, and i >= (w - 1) * h is the last column.
        return i < h || i >= (w - 1) * h || y == 0 || y == h - 1;
    };
    const int32_t source = sourceX * h + sourceY, target = targetX * h + targetY;
    ResetQueue();
    int32_t answer = kUnreached;
    // A source on the border or with cost <= 0 is never seeded, so unless it equals the target the
    // answer is kUnreached.
    if (!border(source) && cost.values[source] > 0) {
        reach_[source] = 0;
        touched_.push_back(source);
        Push(KeyOf(0), source);
    }
    const int32_t steps[4] = {-1, 1, -h, h};
    Entry e;
    while (Pop(e)) {
        const int32_t c = e.cell;
        if (KeyOf(reach_[c]) != e.key) continue;
        // Pops come in ascending distance, so once one exceeds limit every remaining cell does
        // too, and the answer stays kUnreached.
        if (reach_[c] > limit) break;
        // The target is taken only when popped, which is when its distance is final.
        if (c == target) {
            answer = reach_[c];
            break;
        }
        const int64_t base = reach_[c];
        for (int32_t step : steps) {
            const int32_t nb = c + step;
            const int32_t stepCost = cost.values[nb];
            if (stepCost < 0 || border(nb)) continue;
            const int64_t d = base + stepCost;
            if (d < reach_[nb]) {
                // Only a cell's first entry is recorded, so touched_ holds each cell once.
                if (reach_[nb] == kUnreached) touched_.push_back(nb);
                reach_[nb] = static_cast<int32_t>(d);
                Push(KeyOf(reach_[nb]), nb);
            }
        }
    }
    for (int32_t i : touched_) reach_[i] = kUnreached;
    touched_.clear();
    return answer;
}

}  // namespace kelo
