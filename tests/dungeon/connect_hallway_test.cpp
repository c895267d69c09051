#include "modules/dungeon/connect_hallway.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "modules/dungeon/random_stream.h"

namespace {

using kelo::IntGrid;

// The corridor search as a breadth-first walk that keeps every equally short path: exponential, plainly right.
int64_t WalkAllPaths(IntGrid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t maxLen,
                     kelo::RandomStream& random) {
    if (g[x1][y1] >= 1 || g[x2][y2] >= 1) return 0;
    const int64_t limit = maxLen < 1 ? g.CellCount() : maxLen;
    const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
    std::vector<int64_t> dist(g.values.size(), -1);
    using Path = std::vector<std::pair<int32_t, int32_t>>;
    std::deque<Path> queue{Path{{x1, y1}}};
    dist[x1 * g.height + y1] = 0;
    std::vector<Path> found;
    while (!queue.empty()) {
        Path p = queue.front();
        queue.pop_front();
        auto [cx, cy] = p.back();
        if (cx == x2 && cy == y2) {
            found.push_back(p);
            continue;
        }
        for (int d = 0; d < 4; ++d) {
            int32_t nx = cx + dx[d], ny = cy + dy[d];
            if (!g.Inside(nx, ny) || g[nx][ny] >= 1) continue;
            bool end = (nx == x1 && ny == y1) || (nx == x2 && ny == y2);
            if (!end) {
                if (nx < 1 || ny < 1 || nx > g.width - 2 || ny > g.height - 2) continue;
                bool clear = true;
                for (int i = -1; i <= 1; ++i)
                    for (int j = -1; j <= 1; ++j) clear = clear && g[nx + i][ny + j] <= 0;
                if (!clear) continue;
            }
            int64_t L = static_cast<int64_t>(p.size());
            int64_t& nd = dist[nx * g.height + ny];
            if (nd == -1 || nd >= L) {
                nd = L;
                if (L < limit) {
                    Path q = p;
                    q.push_back({nx, ny});
                    queue.push_back(q);
                }
            }
        }
    }
    if (found.empty()) return 0;
    size_t shortest = found[0].size();
    for (const Path& p : found) shortest = std::min(shortest, p.size());
    auto turns = [](const Path& p) {
        int n = 0;
        for (size_t i = 2; i < p.size(); ++i)
            if (p[i].first - p[i - 1].first != p[i - 1].first - p[i - 2].first ||
                p[i].second - p[i - 1].second != p[i - 1].second - p[i - 2].second)
                ++n;
        return n;
    };
    int fewest = INT32_MAX;
    for (const Path& p : found)
        if (p.size() == shortest) fewest = std::min(fewest, turns(p));
    std::vector<const Path*> best;
    for (const Path& p : found)
        if (p.size() == shortest && turns(p) == fewest) best.push_back(&p);
    const Path& chosen = *best[random.Range(0, static_cast<int64_t>(best.size()) - 1)];
    for (auto [x, y] : chosen) g[x][y] = kelo::kHallwayValue;
    return static_cast<int64_t>(chosen.size());
}

std::string HallwayPicture(const IntGrid& g) {
    std::string s;
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) s += g[x][y] == 1000 ? 'o' : g[x][y] >= 1 ? '#' : '.';
        s += '\n';
    }
    return s;
}

TEST(ConnectHallway, TurnChoiceFollowsTheDraw) {
    // From (1,1) to (4,3) in an open 6 x 5 grid: the fewest-turn shortest paths are the two L shapes, met in the
    // order "+x first" (rank 0) then "+y first" (rank 1).
    const char* shapes[2] = {
        "......\n.oooo.\n....o.\n....o.\n......\n",
        "......\n.o....\n.o....\n.oooo.\n......\n",
    };
    for (int64_t seed = 1; seed <= 8; ++seed) {
        kelo::RandomStream r, mirror;
        r.Seed(seed), mirror.Seed(seed);
        IntGrid g(6, 5);
        EXPECT_EQ(kelo::ConnectHallway(g, 1, 1, 4, 3, 0, r), 6);
        EXPECT_EQ(HallwayPicture(g), shapes[mirror.Range(0, 1)]) << "seed " << seed;
        EXPECT_EQ(r.Next(), mirror.Next());
    }
}

TEST(ConnectHallway, EndsLimitsAndRefusals) {
    kelo::RandomStream r;
    r.Seed(3);
    IntGrid g(6, 5);
    g[4][3] = 1;
    EXPECT_EQ(kelo::ConnectHallway(g, 1, 1, 4, 3, 0, r), 0);  // an end already dug: no search
    EXPECT_EQ(kelo::ConnectHallway(g, 1, 1, 9, 3, 0, r), 0);  // an end outside the grid
    EXPECT_EQ(kelo::ConnectHallway(g, -1, 1, 2, 2, 0, r), 0);
    g[4][3] = 0;
    EXPECT_EQ(kelo::ConnectHallway(g, 1, 1, 4, 1, 3, r), 0);  // four cells needed, three allowed
    EXPECT_EQ(kelo::ConnectHallway(g, 1, 1, 4, 1, 4, r), 4);
    EXPECT_EQ(HallwayPicture(g), "......\n.oooo.\n......\n......\n......\n");
    IntGrid one(6, 5);
    EXPECT_EQ(kelo::ConnectHallway(one, 2, 2, 2, 2, 0, r), 1);
    EXPECT_EQ(one[2][2], 1000);
    // A corridor may not brush dug cells: in a 7 x 5 grid the dug (3,2) closes columns 2..4 of every inner row.
    IntGrid wall(7, 5);
    wall[3][2] = 1;
    EXPECT_EQ(kelo::ConnectHallway(wall, 1, 2, 5, 2, 0, r), 0);
    IntGrid undug(7, 5);
    undug[3][2] = -5;  // undug values do not block
    EXPECT_EQ(kelo::ConnectHallway(undug, 1, 2, 5, 2, 0, r), 5);
}

TEST(ConnectHallway, SamePathAndDrawsAsWalkingAllPaths) {
    kelo::RandomStream scene;
    scene.Seed(77);
    int longCorridors = 0;  // the scenes must exercise real choices
    for (int round = 0; round < 60; ++round) {
        int32_t w = 7 + static_cast<int32_t>(scene.Below(6)), h = 6 + static_cast<int32_t>(scene.Below(5));
        IntGrid a(w, h);
        for (int32_t& v : a.values) v = scene.Chance(3) ? 1 : scene.Chance(10) ? -7 : 0;
        int32_t x1 = scene.Below(w), y1 = scene.Below(h), x2 = scene.Below(w), y2 = scene.Below(h);
        a[x1][y1] = 0, a[x2][y2] = 0;
        int64_t maxLen = round % 4 == 0 ? int64_t(scene.Below(12)) : 0;
        IntGrid b(w, h);
        kelo::CopyIntGrid(b, a);
        kelo::RandomStream r1, r2;
        r1.Seed(round + 1), r2.Seed(round + 1);
        int64_t got = kelo::ConnectHallway(a, x1, y1, x2, y2, maxLen, r1);
        int64_t want = WalkAllPaths(b, x1, y1, x2, y2, maxLen, r2);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(a.values, b.values) << "round " << round << "\n" << HallwayPicture(a) << "\n" << HallwayPicture(b);
        ASSERT_EQ(r1.Next(), r2.Next()) << "round " << round;
        longCorridors += got >= 6;
    }
    EXPECT_GE(longCorridors, 15);
}

TEST(ConnectHallway, LongOpenDistancesAreCountedNotListed) {
    // 62 x 62 open cells between opposite corners: C(120, 60) shortest paths, two of them with one turn.
    IntGrid g(64, 64);
    kelo::RandomStream r, mirror;
    r.Seed(9), mirror.Seed(9);
    EXPECT_EQ(kelo::ConnectHallway(g, 1, 1, 62, 62, 0, r), 123);
    bool xFirst = mirror.Range(0, 1) == 0;
    EXPECT_EQ(g[62][1], xFirst ? 1000 : 0);
    EXPECT_EQ(g[1][62], xFirst ? 0 : 1000);
}

}  // namespace
