// Clearance by distance transform against the definition: squares of side 3, 5, 7, ... around a cell, all on the grid
// and non-zero, the first failing square ending the growth.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "modules/nav/astar_world.h"

namespace kelo {
namespace {

// The definition, cell by cell, from a snapshot of which cells are zero.
int32_t SquareScan(const std::vector<int32_t>& snapshot, int w, int h, int x, int y, int maxSize) {
    // r counts the rings already proven: each round tests the square of half-side n = r + 1 (side
    // 2n + 1), and a single off-grid or zero cell fails it. The result is 1 + r, capped at 1 +
    // maxSize. Example: a non-zero cell at (0,0) fails the first square at xx = -1 and gets 1.
    int r = 0;
    while (r < maxSize) {
        const int n = r + 1;
        bool ok = true;
        for (int yy = y - n; yy <= y + n && ok; ++yy)
            for (int xx = x - n; xx <= x + n && ok; ++xx)
                ok = xx >= 0 && yy >= 0 && xx < w && yy < h && snapshot[size_t(xx + yy * w)] != 0;
        if (!ok) break;
        r = n;
    }
    return 1 + r;
}

// Each cell draws 0..99 and is set to 0 (blocked) when the draw is below percentBlocked, else to
// 1, so percentBlocked 0 leaves every cell open.
void Paint(AstarWorld& world, std::mt19937& rng, int percentBlocked) {
    std::uniform_int_distribution<int> pct(0, 99);
    for (int y = 0; y < world.Height(); ++y)
        for (int x = 0; x < world.Width(); ++x)
            world.SetWalkabilityPoint(x + 0.5, y + 0.5, pct(rng) < percentBlocked ? 0 : 1, 0);
}

// Row-major, x + y * width, the same indexing SquareScan and the assertions use.
std::vector<int32_t> Snapshot(const AstarWorld& world) {
    std::vector<int32_t> cells;
    for (int y = 0; y < world.Height(); ++y)
        for (int x = 0; x < world.Width(); ++x) cells.push_back(world.ClearanceAt(x, y));
    return cells;
}

// The shapes include a 1 x 1 grid (its only cell fails the first square, so 1), maxSize 1 and 2,
// and a 64 x 64 grid whose cap is never reached.
TEST(AstarClearance, DistanceTransformEqualsTheSquareScan) {
    std::mt19937 rng(1234);
    struct Shape {
        int w, h, blocked, maxSize;
    };
    for (Shape s : {Shape{1, 1, 0, 3}, Shape{17, 5, 10, 4}, Shape{40, 33, 3, 16}, Shape{31, 47, 20, 2},
                    Shape{64, 64, 1, 64}, Shape{9, 9, 0, 1}}) {
        for (int round = 0; round < 4; ++round) {
            AstarWorld world;
            ASSERT_TRUE(world.Init(s.w, s.h, 0, 1.0, 0));
            Paint(world, rng, s.blocked);
            // Taken before CalcWalkability, because the definition needs only which cells are zero
            // and the transform overwrites every value.
            const std::vector<int32_t> before = Snapshot(world);
            world.CalcWalkability(s.maxSize, false);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    // Zero cells must stay 0. Example for the rest: on the 17 x 5 grid a clear
                    // cell in row 2 can grow at most two rings (rows 0..4), so it expects 3 even
                    // with maxSize 4.
                    const int32_t want =
                        before[size_t(x + y * s.w)] == 0 ? 0 : SquareScan(before, s.w, s.h, x, y, s.maxSize);
                    ASSERT_EQ(world.ClearanceAt(x, y), want) << s.w << "x" << s.h << " cell " << x << "," << y;
                }
        }
    }
}

TEST(AstarClearance, MarginUpdatesEqualTheSquareScanInTheirWindow) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> coord(-3, 28), marginDist(1, 6), valueDist(0, 2);
    AstarWorld world;
    ASSERT_TRUE(world.Init(25, 20, 0, 2.0, 0));
    Paint(world, rng, 15);
    world.CalcWalkability(6, false);
    for (int round = 0; round < 200; ++round) {
        // coord / 4 truncates toward zero, so the extent is 0..7 and x2 >= x1; x2 == x1 gives an
        // empty range that changes no cell.
        const int x1 = coord(rng), y1 = coord(rng), x2 = x1 + coord(rng) / 4, y2 = y1 + coord(rng) / 4;
        const int margin = marginDist(rng), value = valueDist(rng) == 0 ? 0 : -1;
        // Negative cells stay as they are; the rest of the window grows from the zero cells.
        std::vector<int32_t> before = Snapshot(world);
        const bool point = round % 2 == 0;
        if (point)
            // Points stay inside their cell's tile (truncation toward zero puts -0.5 tiles into cell 0).
            world.SetWalkabilityPoint(x1 * 2.0 + (x1 < 0 ? -1 : 1), y1 * 2.0 + (y1 < 0 ? -1 : 1), value, margin);
        else
            world.SetWalkability(x1 * 2.0, y1 * 2.0, x2 * 2.0, y2 * 2.0, value, margin);
        // Painted cells are half-open: a point sets exactly its own cell [x1, x1 + 1), and a range
        // sets [x1, x2).
        const int bx2 = point ? x1 + 1 : x2;
        const int by2 = point ? y1 + 1 : y2;
        for (int y = std::max(y1, 0); y < std::min(by2, 20); ++y)
            for (int x = std::max(x1, 0); x < std::min(bx2, 25); ++x) before[size_t(x + y * 25)] = value;
        // The recomputed window is inclusive and reaches margin cells past both ends. Example: a
        // point at cell (5,5) with margin 2 covers x and y 3..7.
        const int wx0 = x1 - margin, wy0 = y1 - margin;
        const int wx1 = (point ? x1 : x2) + margin, wy1 = (point ? y1 : y2) + margin;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 25; ++x) {
                int32_t want = before[size_t(x + y * 25)];
                // Only positive cells inside the window are recomputed, capped at margin + 1.
                // Cells at 0 or below keep their snapshot value, and negative cells count as open
                // in the scan.
                if (want >= 1 && x >= wx0 && x <= wx1 && y >= wy0 && y <= wy1)
                    want = SquareScan(before, 25, 20, x, y, margin);
                ASSERT_EQ(world.ClearanceAt(x, y), want) << "round " << round << " cell " << x << "," << y;
            }
    }
}

TEST(AstarClearance, RingsOfAnOpenGridAndNegation) {
    AstarWorld world;
    ASSERT_TRUE(world.Init(9, 8, 0, 1.0, 0));
    EXPECT_EQ(world.ClearanceAt(4, 4), AstarWorld::kFreshClearance);
    EXPECT_TRUE(world.GetWalkabilityPoint(4.5, 4.5, 16843008));
    EXPECT_FALSE(world.GetWalkabilityPoint(4.5, 4.5, 16843009));
    // A maxSize of 0 leaves even the corner at kFreshClearance instead of lowering it to 1.
    world.CalcWalkability(0, false);
    EXPECT_EQ(world.ClearanceAt(0, 0), AstarWorld::kFreshClearance);
    world.CalcWalkability(3, false);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) {
            // ring is the distance to the nearest edge. Example: (4,4) has ring min(4, 4, 4, 3) =
            // 3, so it expects min(4, 4) = 4, and the corner (0,0) expects 1.
            const int ring = std::min({x, y, 8 - x, 7 - y});
            EXPECT_EQ(world.ClearanceAt(x, y), std::min(ring + 1, 4)) << x << "," << y;
        }
    world.CalcWalkability(3, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(world.ClearanceAt(x, y), -std::min({x, y, 8 - x, 7 - y, 3}) - 1);
    // A cell passes a size only when its clearance is above it: the negated values fail size 0,
    // but the lowest of them, -4, still passes -5.
    EXPECT_FALSE(world.GetWalkabilityPoint(4.5, 4.5, 0));
    EXPECT_FALSE(world.GetWalkability(0, 0, 9, 8, 0));
    EXPECT_TRUE(world.GetWalkability(0, 0, 9, 8, -5));
    // The margin update leaves negative cells alone.
    world.SetWalkabilityPoint(4.5, 4.5, 7, 2);
    // The margin update replaces the written 7 with the capped scan, 1 + 2 = 3, while the negative
    // neighbour (3,4) keeps -4.
    EXPECT_EQ(world.ClearanceAt(4, 4), 3);
    EXPECT_EQ(world.ClearanceAt(3, 4), -4);
}

TEST(AstarClearance, RangesAndPointsReadByClearance) {
    AstarWorld world;
    // Tiles of 10 world units, so the 6 x 4 grid spans 60 x 40.
    ASSERT_TRUE(world.Init(6, 4, 0, 10.0, 0));
    world.SetWalkability(0, 0, 60, 40, 3, 0);
    // Cells x 2..3 of row 1 drop to clearance 1, so size 1 fails over the whole grid, while rows
    // 2..3 still pass size 2.
    world.SetWalkability(20, 10, 40, 20, 1, 0);
    EXPECT_TRUE(world.GetWalkability(0, 0, 60, 40, 0));
    EXPECT_FALSE(world.GetWalkability(0, 0, 60, 40, 1));
    EXPECT_TRUE(world.GetWalkability(0, 20, 60, 40, 2));
    EXPECT_TRUE(world.GetWalkability(30, 30, 10, 10, 99));  // empty range
    EXPECT_TRUE(world.GetWalkability(-1, 0, 10, 10, 0));    // -1/10 truncates to cell 0
    EXPECT_FALSE(world.GetWalkability(-10, 0, 10, 10, 0));
    // The range end truncates and is exclusive: 69 covers columns 0..5, while 70 reaches column 6,
    // off the grid.
    EXPECT_FALSE(world.GetWalkability(0, 0, 70, 10, 0));
    EXPECT_TRUE(world.GetWalkability(0, 0, 69, 10, 0));
    EXPECT_FALSE(world.GetWalkabilityPoint(60, 0, 0));
    EXPECT_FALSE(world.GetWalkabilityPoint(0, std::numeric_limits<double>::quiet_NaN(), 0));
    // Margins far beyond the grid are clamped.
    world.SetWalkabilityPoint(25, 15, 0, 2000000000);
    // With the margin clamped, (5,3) is a corner and gets 1. (4,2) gets 2: its 3 x 3 square x
    // 3..5, y 1..3 avoids the zero at (2,1), but the 5 x 5 square leaves the grid.
    EXPECT_EQ(world.ClearanceAt(2, 1), 0);
    EXPECT_EQ(world.ClearanceAt(5, 3), 1);
    EXPECT_EQ(world.ClearanceAt(4, 2), 2);
    world.SetWalkability(-1e300, -1e300, 1e300, 1e300, 5, 2000000000);
    // Every cell is rewritten to 5 and recomputed, so (2,1) is no longer zero and (2,2) gets 2
    // only because its 5 x 5 square (y 0..4) leaves the grid.
    EXPECT_EQ(world.ClearanceAt(0, 0), 1);
    EXPECT_EQ(world.ClearanceAt(2, 2), 2);
}

}  // namespace
}  // namespace kelo
