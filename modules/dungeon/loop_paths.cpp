#include "modules/dungeon/loop_paths.h"

#include <vector>

#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/map_readers.h"

namespace kelo {

namespace {

bool Floor(const IntGrid& dig, int64_t x, int64_t y) {
    if (!dig.Inside(x, y)) return false;
    const int32_t v = dig[static_cast<int32_t>(x)][y];
    return v >= 1 && v <= 1000;
}

}  // namespace

void AddLoopPaths(DungeonState& state, IntGrid& dig, int64_t minDistance) {
    if (minDistance < 0) return;
    IntGrid cost(dig.width, dig.height);
    DigCostGrid(dig, cost);
    std::vector<int32_t> order(dig.values.size());
    FillSequence(order.data(), order.size());
    state.random.Shuffle(order.data(), order.size());
    // A walk is never longer than kUnreached - 1, so from there on no distance exceeds minDistance but an
    // unreached one; the search only needs to look as far as minDistance.
    const int32_t limit = static_cast<int32_t>(minDistance < kUnreached ? minDistance : kUnreached);
    static const int32_t kAcross[2][2] = {{1, 0}, {0, 1}};
    for (int32_t i : order) {
        const int32_t x = i / dig.height, y = i % dig.height;
        if (dig[x][y] < -2000 || dig[x][y] > 0) continue;
        for (const auto& a : kAcross) {
            if (!Floor(dig, x + a[0], y + a[1]) || !Floor(dig, int64_t(x) - a[0], int64_t(y) - a[1])) continue;
            const int32_t d = state.scan.Distance(cost, x + a[0], y + a[1], x - a[0], y - a[1], limit);
            if (d <= minDistance) continue;
            dig[x][y] = 2000;
            cost[x][y] = 1;
            break;
        }
    }
}

}  // namespace kelo
