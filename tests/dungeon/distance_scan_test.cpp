#include "modules/dungeon/distance_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <vector>

#include "modules/dungeon/random_stream.h"

namespace {

using kelo::IntGrid;

// The scan as a sorted frontier list with forward insertion, one cell at a time: slow, plainly right.
void ListScan(IntGrid& distance, const IntGrid& cost) {
    const int32_t w = distance.width, h = distance.height;
    std::vector<int64_t> dist(distance.values.begin(), distance.values.end());
    std::vector<int32_t> c(cost.values.begin(), cost.values.end());
    std::list<int32_t> frontier;
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y) {
            int32_t i = x * h + y;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                c[i] = -2;
                continue;
            }
            if (c[i] > 0 && dist[i] < 30000) {
                auto at = frontier.begin();
                while (at != frontier.end() && dist[*at] < dist[i]) ++at;
                frontier.insert(at, i);
            }
        }
    }
    while (!frontier.empty()) {
        int32_t cur = frontier.front();
        for (int32_t step : {-1, 1, -h, h}) {
            int32_t n = cur + step;
            if (c[n] < 0) continue;
            int64_t d = std::min<int64_t>(dist[cur] + c[n], INT32_MAX);
            if (d < dist[n]) {
                dist[n] = d;
                frontier.remove(n);
                auto at = std::next(frontier.begin());
                while (at != frontier.end() && dist[*at] < d) ++at;
                frontier.insert(at, n);
            }
        }
        frontier.pop_front();
    }
    for (size_t i = 0; i < dist.size(); ++i) distance.values[i] = static_cast<int32_t>(dist[i]);
}

TEST(DistanceScan, HandMadeGrid) {
    // 6 x 5, all costs 1 except a wall at x = 3, y = 1..2 and a cost-5 cell at (2, 3); source (1, 1).
    IntGrid cost(6, 5), dist(6, 5);
    kelo::FillIntGrid(cost, 1);
    cost[3][1] = -2, cost[3][2] = -1, cost[2][3] = 5;
    kelo::FillIntGrid(dist, 30000);
    dist[1][1] = 0;
    dist[0][0] = 7;  // border cells keep whatever they came with
    kelo::DistanceScan scan;
    scan.Run(dist, cost);
    // (2,3) = (2,2) + 5 = 7 or (1,3) + 5 = 7; (3,3) = (2,3) + 1 = 8; (4,3) = 9, (4,2) = 10, (4,1) = 11.
    const int32_t fixed[5][6] = {
        {7, 30000, 30000, 30000, 30000, 30000},
        {30000, 0, 1, 30000, 11, 30000},
        {30000, 1, 2, 30000, 10, 30000},
        {30000, 2, 7, 8, 9, 30000},
        {30000, 30000, 30000, 30000, 30000, 30000},
    };
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(dist[x][y], fixed[y][x]) << x << "," << y;
}

TEST(DistanceScan, SourcesOnImpassableCellsReachNothing) {
    for (int32_t sourceCost : {0, -1, -2}) {
        IntGrid cost(5, 5), dist(5, 5);
        kelo::FillIntGrid(cost, 1);
        cost[2][2] = sourceCost;
        kelo::FillIntGrid(dist, 30000);
        dist[2][2] = 0;
        kelo::DistanceScan().Run(dist, cost);
        for (int32_t x = 0; x < 5; ++x)
            for (int32_t y = 0; y < 5; ++y) EXPECT_EQ(dist[x][y], x == 2 && y == 2 ? 0 : 30000) << sourceCost;
    }
}

TEST(DistanceScan, SumsSaturateInsteadOfWrapping) {
    IntGrid cost(5, 3), dist(5, 3);
    kelo::FillIntGrid(cost, INT32_MAX);
    cost[1][1] = 1;
    kelo::FillIntGrid(dist, INT32_MAX);
    dist[1][1] = 5;
    kelo::DistanceScan().Run(dist, cost);
    EXPECT_EQ(dist[2][1], INT32_MAX);  // 5 + INT32_MAX held at INT32_MAX, never a wrapped negative
    EXPECT_EQ(dist[3][1], INT32_MAX);
}

// Random grids of changing sizes (the working storage follows them) against the list scan, with costs and sources
// of every kind, zero costs and several sources included.
TEST(DistanceScan, SameDistancesAsTheSortedList) {
    kelo::RandomStream r;
    r.Seed(2024);
    kelo::DistanceScan scan;
    const int32_t sizes[][2] = {{12, 9}, {3, 3}, {30, 17}, {7, 40}, {12, 9}, {1, 5}};
    for (int round = 0; round < 24; ++round) {
        int32_t w = sizes[round % 6][0], h = sizes[round % 6][1];
        IntGrid cost(w, h), a(w, h), b(w, h);
        for (int32_t& v : cost.values) v = static_cast<int32_t>(r.Range(-3, 9));
        kelo::FillIntGrid(a, 30000);
        for (int k = 0; k < 3; ++k)
            a.values[r.Below(static_cast<uint32_t>(a.values.size()))] = static_cast<int32_t>(r.Range(-50, 40));
        if (round % 5 == 0) a.values[0] = 31000;
        kelo::CopyIntGrid(b, a);
        scan.Run(a, cost);
        ListScan(b, cost);
        ASSERT_EQ(a.values, b.values) << "round " << round;
    }
}

}  // namespace
