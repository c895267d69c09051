#include "modules/dungeon/connect_hallway.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "modules/dungeon/random_stream.h"

namespace kelo {

namespace {

// Step directions in the order the walk tries them: +x, -x, +y, -y.
const int32_t kDx[4] = {1, -1, 0, 0};
const int32_t kDy[4] = {0, 0, 1, -1};
constexpr int kNoDirection = 4;  // the start, entered from nowhere

// Path counts beyond this are held at it (a draw cannot span more); only the fewest-turn paths are counted, and
// those stay far fewer in any grid a script can make.
constexpr uint64_t kCountCap = 0xFFFFFFFFull;

struct Best {
    int32_t turns = std::numeric_limits<int32_t>::max();  // fewest turns from this state to the end
    uint64_t count = 0;                                   // paths with that many turns
};

}  // namespace

int64_t ConnectHallway(IntGrid& grid, int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t maxLen,
                       RandomStream& random) {
    if (!grid.Inside(x1, y1) || !grid.Inside(x2, y2) || grid[x1][y1] >= 1 || grid[x2][y2] >= 1) return 0;
    const int32_t w = grid.width, h = grid.height;
    const int64_t limit = maxLen < 1 ? grid.CellCount() : maxLen;
    const int32_t start = static_cast<int32_t>(x1 * h + y1), end = static_cast<int32_t>(x2 * h + y2);

    // Cells a corridor may enter: undug, and either an end or a cell whose whole 3 x 3 block is inside and undug.
    std::vector<uint8_t> open(grid.values.size(), 0);
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y) {
            int32_t i = x * h + y;
            if (grid[x][y] >= 1) continue;
            if (i == start || i == end) {
                open[i] = 1;
                continue;
            }
            if (x < 1 || y < 1 || x > w - 2 || y > h - 2) continue;
            bool clear = true;
            for (int32_t dx = -1; dx <= 1 && clear; ++dx)
                for (int32_t dy = -1; dy <= 1 && clear; ++dy) clear = grid[x + dx][y + dy] <= 0;
            open[i] = clear;
        }
    }

    // Breadth-first distances from the start; the end is not walked through.
    std::vector<int32_t> dist(grid.values.size(), -1);
    std::vector<int32_t> order;  // cells by ascending distance
    dist[start] = 0;
    order.push_back(start);
    for (size_t head = 0; head < order.size() && dist[end] < 0; ++head) {
        int32_t c = order[head];
        int32_t cx = c / h, cy = c % h;
        for (int d = 0; d < 4; ++d) {
            int32_t nx = cx + kDx[d], ny = cy + kDy[d];
            if (!grid.Inside(nx, ny)) continue;
            int32_t n = nx * h + ny;
            if (open[n] && dist[n] < 0) {
                dist[n] = dist[c] + 1;
                order.push_back(n);
            }
        }
    }
    if (dist[end] < 0 || int64_t(dist[end]) + 1 > limit) return 0;

    // The shortest-path graph: c -> n when n is open, one step away and one further from the start. Every path of
    // it from the start to the end is a shortest corridor. best[c * 5 + in] holds the fewest turns from c, entered
    // in direction `in`, to the end and the number of such paths; cells are settled farthest first.
    auto next = [&](int32_t c, int d) -> int32_t {
        int32_t nx = c / h + kDx[d], ny = c % h + kDy[d];
        if (!grid.Inside(nx, ny)) return -1;
        int32_t n = nx * h + ny;
        return open[n] && dist[n] == dist[c] + 1 ? n : -1;
    };
    std::vector<Best> best(grid.values.size() * 5);
    for (int in = 0; in <= kNoDirection; ++in) best[size_t(end) * 5 + in] = {0, 1};
    for (size_t k = order.size(); k-- > 0;) {
        int32_t c = order[k];
        if (c == end || dist[c] >= dist[end]) continue;
        for (int in = 0; in <= kNoDirection; ++in) {
            Best b;
            for (int d = 0; d < 4; ++d) {
                int32_t n = next(c, d);
                if (n < 0 || best[size_t(n) * 5 + d].count == 0) continue;
                const Best& after = best[size_t(n) * 5 + d];
                int32_t turns = after.turns + (in != kNoDirection && in != d ? 1 : 0);
                if (turns < b.turns)
                    b = {turns, after.count};
                else if (turns == b.turns)
                    b.count = std::min(kCountCap, b.count + after.count);
            }
            best[size_t(c) * 5 + in] = b;
        }
    }

    // The walk over paths meets equally long paths in lexicographic order of their step directions, so the drawn
    // rank is found by descending the graph, skipping whole subtrees by their counts.
    const Best& total = best[size_t(start) * 5 + kNoDirection];
    uint64_t rank = static_cast<uint64_t>(random.Range(0, static_cast<int64_t>(total.count) - 1));
    std::vector<int32_t> path{start};
    int32_t c = start;
    int in = kNoDirection;
    int32_t turnsLeft = total.turns;
    while (c != end) {
        int chosen = -1;
        for (int d = 0; d < 4; ++d) {
            int32_t n = next(c, d);
            if (n < 0) continue;
            const Best& after = best[size_t(n) * 5 + d];
            if (after.count == 0 || after.turns + (in != kNoDirection && in != d ? 1 : 0) != turnsLeft) continue;
            chosen = d;
            if (rank < after.count) break;
            rank -= after.count;
        }
        // A rank beyond held-back counts ends in the last branch; a settled state always has one.
        int32_t n = next(c, chosen);
        turnsLeft = best[size_t(n) * 5 + chosen].turns;
        rank = std::min<uint64_t>(rank, best[size_t(n) * 5 + chosen].count - 1);
        c = n;
        in = chosen;
        path.push_back(n);
    }
    for (int32_t cell : path) grid.values[cell] = kHallwayValue;
    return static_cast<int64_t>(path.size());
}

}  // namespace kelo
