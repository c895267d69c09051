/*
 * Checks IntGrid storage and the grid helpers: drawing circles and rectangles, value replacement,
 * random cell picking, a cellular-automaton step, four-way region labelling and blob growth. Cells
 * are read as g[x][y], each column a slice of one values block. A RandomStream seeded the same as
 * the one passed in (the "mirror" or "untouched" stream) shows how many draws a call makes: the
 * two streams stay level only if the prediction matched.
 */
#include "modules/dungeon/int_grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/dungeon/grid_automata.h"
#include "modules/dungeon/random_stream.h"

namespace {

using kelo::IntGrid;

// Rows top to bottom, one character a cell: '.' 0, '#' 1, digits their value.
std::string WallPicture(const IntGrid& g) {
    std::string s;
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) s += g[x][y] == 0 ? '.' : g[x][y] == 1 ? '#' : char('0' + g[x][y] % 10);
        s += '\n';
    }
    return s;
}

// rows[y][x] is read for every cell, so rows needs height strings of at least width characters;
// '#' gives 1 and any other character 0.
void Draw(IntGrid& g, const std::vector<std::string>& rows) {
    for (int32_t y = 0; y < g.height; ++y)
        for (int32_t x = 0; x < g.width; ++x) g[x][y] = rows[y][x] == '#' ? 1 : 0;
}

TEST(IntGrid, ColumnsAreSlicesOfOneBlock) {
    IntGrid g(3, 4);
    g[2][1] = 7;
    // A cell's value sits at x * height + y: (2, 1) in a 3 x 4 grid is index 2 * 4 + 1 = 9.
    EXPECT_EQ(g.values[2 * 4 + 1], 7);
    EXPECT_EQ(g.columns[1], g.values.data() + 4);
}

TEST(IntGrid, CirclesAndRectanglesClipToTheGrid) {
    struct Case {
        int64_t x, y, r;
        const char* picture;
    } cases[] = {
        {2, 2, 0, ".....\n.....\n.....\n.....\n"},   // r = 0 sets nothing
        {2, 2, 1, ".....\n..#..\n.###.\n..#..\n"},   // r^2 + r = 2: the centre and its four neighbours
        {0, 0, 2, "###..\n###..\n##...\n.....\n"},   // r^2 + r = 6, clipped at the corner
        {-1, 1, 1, ".....\n#....\n.....\n.....\n"},  // centre outside, (0, 1) at 1 < 2
        {-2, 1, 1, ".....\n.....\n.....\n.....\n"},
        {2, 1, int64_t(1) << 40, "#####\n#####\n#####\n#####\n"},
        {INT64_MAX, INT64_MIN, INT64_MAX, ".....\n.....\n.....\n.....\n"},
        // x = 0 lies r away (r^2 + dy^2 < r^2 + r); x = 1 lies r + 1 away: exact 128-bit sums
        {INT64_MIN + 1, 0, INT64_MAX, "#....\n#....\n#....\n#....\n"},
    };
    // Each case draws on a fresh 5 x 4 grid, setting cells whose dx^2 + dy^2 is below r^2 + r:
    // from (-1, 1) with r 1, cell (0, 1) has 1 < 2, while from (-2, 1) it has 4.
    for (const auto& c : cases) {
        IntGrid g(5, 4);
        kelo::FillGridCircle(g, c.x, c.y, c.r, 1);
        EXPECT_EQ(WallPicture(g), c.picture) << c.x << "," << c.y << " r " << c.r;
    }
    IntGrid g(5, 4);
    // Rows -1..0 clip to row 0, so only (3, 0) and (4, 0) are set; the next call sets (0, 3) and
    // (1, 3) to 2, and the huge width from x -10 fills row 2 with 4.
    kelo::FillGridRect(g, 3, -1, 10, 2, 1);
    kelo::FillGridRect(g, 0, 3, 2, 1, 2);
    kelo::FillGridRect(g, 1, 1, 0, 5, 3);  // empty
    kelo::FillGridRect(g, -10, 2, INT64_MAX / 2, 1, 4);
    kelo::FillGridRect(g, INT64_MAX, 0, INT64_MAX, 9, 5);  // far right: nothing, and no overflow
    kelo::FillGridRect(g, INT64_MIN, 0, INT64_MAX, 9, 6);  // ends at -1: nothing
    EXPECT_EQ(WallPicture(g), "...##\n.....\n44444\n22...\n");
    // Both ends of the range count: the 2s and 4s go, the 1s stay.
    kelo::ReplaceGridRange(g, 2, 4, 0);
    EXPECT_EQ(WallPicture(g), "...##\n.....\n.....\n.....\n");
}

TEST(IntGrid, PickGridCellCountsInColumnOrder) {
    IntGrid g(4, 3);
    g[3][0] = 5, g[1][2] = 5, g[1][1] = 5;  // column order: (1,1), (1,2), (3,0)
    kelo::RandomStream r, mirror;
    r.Seed(11), mirror.Seed(11);
    for (int i = 0; i < 20; ++i) {
        // Range(0, 2) yields 0, 1 or 2, one per match, so both bounds are inclusive and matches
        // are numbered x first, then y.
        int64_t m = mirror.Range(0, 2);
        const int32_t want[3][2] = {{1, 1}, {1, 2}, {3, 0}};
        kelo::GridCell c = kelo::PickGridCell(g, 5, r);
        EXPECT_EQ(c.x, want[m][0]);
        EXPECT_EQ(c.y, want[m][1]);
    }
    kelo::GridCell none = kelo::PickGridCell(g, 6, r);
    EXPECT_EQ(none.x, -1);
    EXPECT_EQ(none.y, -1);
    EXPECT_EQ(r.Next(), mirror.Next());  // no draw for "none"
}

TEST(IntGrid, AutomataRules) {
    const std::vector<std::string> start = {"#....", "##...", ".#.#.", ".....", "###.#"};
    IntGrid g(5, 5);
    Draw(g, start);
    kelo::AutomataStep(g, 9, 0);  // birth 9 never creates, survival 0 never removes
    IntGrid same(5, 5);
    Draw(same, start);
    EXPECT_EQ(WallPicture(g), WallPicture(same));

    // Neighbours are counted on the grid as it was before the step, and cells off the grid add
    // nothing: (0, 4) keeps one neighbour although (0, 3) is born in the same step.
    kelo::AutomataStep(g, 3, 2);
    // Born with 3: (1,0), (2,1), (0,2), (2,2), (0,3), (1,3), (2,3), (3,3); removed below 2: (3,2) with none, (0,4),
    // (2,4) and (4,4) with one each.
    EXPECT_EQ(WallPicture(g), "##...\n###..\n###..\n####.\n.#...\n");
}

TEST(IntGrid, LabelGridRegionIsFourWay) {
    IntGrid g(5, 4);
    Draw(g, {"##.#.", ".#.#.", ".###.", "#...#"});
    std::vector<int32_t> stack;
    // The region starting at (0, 0) holds eight cells; (1, 1) and (3, 1) join only through their
    // four-way neighbours, while (0, 3) and (4, 3) touch it only diagonally.
    kelo::GridRegion region = kelo::LabelGridRegion(g, 0, 0, 2, stack);
    EXPECT_EQ(region.count, 8);
    EXPECT_EQ(region.minX, 0);
    EXPECT_EQ(region.maxX, 3);
    EXPECT_EQ(region.minY, 0);
    EXPECT_EQ(region.maxY, 2);
    EXPECT_EQ(WallPicture(g), "22.2.\n.2.2.\n.222.\n#...#\n");         // the diagonal corners stay
    EXPECT_EQ(kelo::LabelGridRegion(g, 0, 3, 1, stack).count, 0);  // label 1 would never end
    // A start outside the grid labels nothing.
    EXPECT_EQ(kelo::LabelGridRegion(g, 9, 0, 3, stack).count, 0);
}

TEST(IntGrid, GrowGridBlobMeetsItsLimitsOrGivesUp) {
    IntGrid g(30, 20);
    kelo::BlobParams p;
    p.rounds = 4, p.minWidth = 6, p.minHeight = 5, p.seedWidth = 20, p.seedHeight = 15, p.percentSeed = 55;
    p.minArea = 30, p.maxArea = 0, p.birth = 5, p.survival = 4;
    kelo::RandomStream r;
    r.Seed(5);
    kelo::BlobBox box = kelo::GrowGridBlob(g, p, r);
    ASSERT_TRUE(box.found);
    EXPECT_GE(box.width, 6);
    EXPECT_GE(box.height, 5);
    int64_t cells = 0;
    for (int32_t x = 0; x < g.width; ++x) {
        for (int32_t y = 0; y < g.height; ++y) {
            ASSERT_TRUE(g[x][y] == 0 || g[x][y] == 1);
            if (g[x][y]) {
                ++cells;
                EXPECT_TRUE(x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height);
            }
        }
    }
    EXPECT_GE(cells, 30);
    std::vector<int32_t> stack;
    for (int32_t x = 0; x < g.width; ++x)  // one 4-connected blob
        for (int32_t y = 0; y < g.height; ++y)
            if (g[x][y] == 1) {
                // The first cell found relabels the whole blob to 2, so no later cell matches; the
                // count equals every cell only if the blob is one region.
                EXPECT_EQ(kelo::LabelGridRegion(g, x, y, 2, stack).count, cells);
            }

    // The same seed grows the same blob.
    IntGrid again(30, 20);
    kelo::RandomStream r2;
    r2.Seed(5);
    kelo::BlobBox box2 = kelo::GrowGridBlob(again, p, r2);
    EXPECT_EQ(box2.x, box.x);
    EXPECT_EQ(box2.width, box.width);
    // The same number of draws was made, so the streams still agree.
    EXPECT_EQ(r.Next(), r2.Next());

    // Limits no blob can meet give up instead of looping forever: at once when plainly impossible, else after the
    // bounded number of tries.
    struct Bad {
        const char* what;
        void (*change)(kelo::BlobParams&);
        bool draws;
    } bad[] = {
        {"zero seed percentage", [](kelo::BlobParams& q) { q.percentSeed = 0; }, false},
        {"min area above max", [](kelo::BlobParams& q) { q.minArea = 50, q.maxArea = 40; }, false},
        {"wider than the grid", [](kelo::BlobParams& q) { q.minWidth = 31; }, false},
        {"area beyond the seeds' reach", [](kelo::BlobParams& q) { q.minArea = 590, q.birth = 9; }, true},
    };
    for (const Bad& b : bad) {
        kelo::BlobParams q = p;
        b.change(q);
        kelo::RandomStream s, untouched;
        s.Seed(3), untouched.Seed(3);
        kelo::BlobBox none = kelo::GrowGridBlob(g, q, s);
        EXPECT_FALSE(none.found) << b.what;
        EXPECT_EQ(s.Next() != untouched.Next(), b.draws) << b.what;
        // Each failure leaves g all zero, even though it held the labelled blob, and draws only in
        // the case marked to.
        for (int32_t v : g.values) ASSERT_EQ(v, 0) << b.what;
    }
}

}  // namespace
