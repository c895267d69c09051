#include "modules/dungeon/grid_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "modules/dungeon/random_stream.h"
#include "modules/dungeon/room_fit.h"

namespace {

using kelo::IntGrid;

std::string DigitPicture(const IntGrid& g) {
    std::string s;
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) s += g[x][y] == 0 ? '.' : char('0' + g[x][y] % 10);
        s += '\n';
    }
    return s;
}

TEST(GridTools, RotateGridQuarterTurns) {
    // 5 x 5 about (2, 2): a quarter turn takes cell (x, y) from (y, 4 - x), so the right arm moves down and the
    // top cell to the right.
    IntGrid g(5, 5);
    g[2][2] = 1, g[3][2] = 2, g[4][2] = 3, g[2][0] = 4;
    kelo::RotateGrid(g, M_PI / 2);
    EXPECT_EQ(DigitPicture(g), ".....\n.....\n..1.4\n..2..\n..3..\n");
    kelo::RotateGrid(g, M_PI / 2);
    EXPECT_EQ(DigitPicture(g), ".....\n.....\n321..\n.....\n..4..\n");
    kelo::RotateGrid(g, M_PI);  // two more quarter turns: back where it started
    EXPECT_EQ(DigitPicture(g), "..4..\n.....\n..123\n.....\n.....\n");
    kelo::RotateGrid(g, -M_PI / 2);
    EXPECT_EQ(DigitPicture(g), "..3..\n..2..\n4.1..\n.....\n.....\n");

    // An even size turns about ((w - 1) div 2, (h - 1) div 2) = (1, 1): cells rotated past the edge are lost.
    IntGrid even(4, 4);
    even[3][1] = 7, even[1][1] = 1;
    kelo::RotateGrid(even, M_PI / 2);
    EXPECT_EQ(DigitPicture(even), "....\n.1..\n....\n.7..\n");

    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        kelo::RotateGrid(even, bad);
        EXPECT_EQ(DigitPicture(even), "....\n....\n....\n....\n");
    }
}

TEST(GridTools, MergeGridTopWithoutDraws) {
    // dst: (4,4) only; src: (4,4) and (5,4). "top": ty = 4 - Range(4, 4) = 0; tx = Range(5, 4 + 4 - 5 - 1) = 5 (no
    // draws); dst (x, y) reads src (x + 5 - 4, y + 0 - 4): cells (3,8) and (4,8) become 1.
    IntGrid dst(9, 9), src(9, 9);
    dst[4][4] = 9;
    src[4][4] = 3, src[5][4] = -1;
    kelo::RandomStream r, untouched;
    r.Seed(4), untouched.Seed(4);
    kelo::MergeGrid(dst, src, "top", r);
    EXPECT_EQ(dst[4][4], 9);
    EXPECT_EQ(dst[3][8], 1);
    EXPECT_EQ(dst[4][8], 1);
    int nonZero = 0;
    for (int32_t v : dst.values) nonZero += v != 0;
    EXPECT_EQ(nonZero, 3);
    EXPECT_EQ(r.Next(), untouched.Next());
}

TEST(GridTools, MergeGridSubAndXorDrawBothOffsets) {
    IntGrid dst(11, 11), src(11, 11);
    kelo::FillIntGrid(dst, 1);
    kelo::FillGridRect(src, 4, 4, 3, 3, 5);  // box 4..6 both ways
    for (const char* option : {"sub", "xor"}) {
        IntGrid d(11, 11);
        kelo::CopyIntGrid(d, dst);
        kelo::RandomStream r, mirror;
        r.Seed(12), mirror.Seed(12);
        kelo::MergeGrid(d, src, option, r);
        // dst's box is the whole grid: ty = Range(1, 10 + 4 - 6 - 1), then tx the same.
        int64_t ty = mirror.Range(1, 7), tx = mirror.Range(1, 7);
        int changed = 0;
        for (int32_t x = 0; x < 11; ++x) {
            for (int32_t y = 0; y < 11; ++y) {
                bool covered = x + tx - 4 >= 4 && x + tx - 4 <= 6 && y + ty - 4 >= 4 && y + ty - 4 <= 6;
                EXPECT_EQ(d[x][y], covered ? 0 : 1) << option;
                changed += covered;
            }
        }
        EXPECT_GT(changed, 0);
        EXPECT_EQ(r.Next(), mirror.Next());
    }
}

TEST(GridTools, FitGridPlacesNearTheCentre) {
    IntGrid dst(15, 15), room(15, 15);
    kelo::FillIntGrid(dst, -2000);
    kelo::FillGridRect(dst, 0, 0, 15, 6, 1000);  // the top rows are dug
    kelo::FillGridRect(room, 6, 6, 3, 2, 1);
    kelo::RandomStream r;
    r.Seed(8);
    kelo::GridFit fit = kelo::FitGrid(dst, room, r);
    ASSERT_TRUE(fit.found);
    EXPECT_EQ(fit.cx, 7);
    EXPECT_EQ(fit.cy, 7);
    EXPECT_EQ(fit.dx, fit.x - 7);
    EXPECT_EQ(fit.dy, fit.y - 7);
    EXPECT_LE(fit.dx * fit.dx + fit.dy * fit.dy, 224);
    EXPECT_GE(6 + fit.dy - 1, 6);  // the room's ring stays off the dug rows
    for (int32_t x = 6; x < 9; ++x)
        for (int32_t y = 6; y < 8; ++y) EXPECT_EQ(dst[x + fit.dx][y + fit.dy], 1);

    IntGrid full(15, 15);
    kelo::FillIntGrid(full, 1000);
    EXPECT_FALSE(kelo::FitGrid(full, room, r).found);
}

TEST(GridTools, RoomFitsChecksEveryBlockCell) {
    IntGrid grid(8, 8), room(8, 8);
    room[3][3] = 1;
    EXPECT_TRUE(kelo::RoomFits(grid, room, 0, 0, -2000, 0, 0));
    EXPECT_FALSE(kelo::RoomFits(grid, room, 4, 0, -2000, 0, 0));  // block reaches x = 8
    grid[4][4] = 1000;
    EXPECT_FALSE(kelo::RoomFits(grid, room, 0, 0, -2000, 0, 0));
    EXPECT_TRUE(kelo::RoomFits(grid, room, 0, 0, -2000, 0, 1000));  // the allowed exception
    EXPECT_TRUE(kelo::RoomFits(grid, room, -2, 0, -2000, 0, 0));
}

}  // namespace
