#include "modules/dungeon/room_designers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "modules/dungeon/random_stream.h"
#include "tests/dungeon/dungeon_fixture.h"

namespace {

using kelo::DungeonOption;
using kelo::IntGrid;
using kelo_test::CountNonZero;
using kelo_test::Picture;

class RoomDesigners : public kelo_test::DungeonTest {};

TEST_F(RoomDesigners, CircleCellCounts) {
    // Cells with dx^2 + dy^2 < r^2 + r: r = 1 is the plus of five; r = 2 (< 6) has columns of 5, 5, 5, 3, 3 cells
    // for dx = 0, +-1, +-2: 21; r = 4 (< 20) columns of 9 (dx = 0, +-1), 7 (+-2, +-3) and 3 (+-4): 27 + 28 + 6 = 61.
    struct Case {
        int32_t r;
        int64_t cells;
    } cases[] = {{1, 5}, {2, 21}, {4, 61}};
    Fresh(1, 31, 31);
    for (const Case& c : cases) {
        Set(DungeonOption::CIRCULAR_ROOM_MIN_RADIUS, c.r);
        Set(DungeonOption::CIRCULAR_ROOM_MAX_RADIUS, c.r);
        IntGrid g(31, 31);
        kelo::DesignRoomShape(g, 3, state.options, state.random);
        EXPECT_EQ(CountNonZero(g), c.cells) << "r = " << c.r;
        EXPECT_EQ(g[15][15], 1);
    }
    // A radius larger than the grid fills it, clipped.
    Set(DungeonOption::CIRCULAR_ROOM_MIN_RADIUS, 1 << 30);
    Set(DungeonOption::CIRCULAR_ROOM_MAX_RADIUS, 1 << 30);
    IntGrid g(9, 7);
    kelo::DesignRoomShape(g, 3, state.options, state.random);
    EXPECT_EQ(CountNonZero(g), 63);
}

TEST_F(RoomDesigners, MazeIsASpanningTreeOfItsBox) {
    // A w x h box about the centre holds the nodes at even offsets from it; a perfect maze links all of them with
    // one cell between neighbours: 5 x 5 has 3 x 3 nodes and 8 links (17 cells), 7 x 3 has 3 nodes (5 cells).
    struct Case {
        int32_t w, h;
        int64_t cells;
    } cases[] = {{5, 5, 17}, {7, 3, 5}, {9, 9, 25 + 24}, {1, 1, 1}};
    for (const Case& c : cases) {
        for (int64_t seed = 1; seed <= 4; ++seed) {
            Fresh(seed, 21, 21);
            Set(DungeonOption::SMALL_ROOM_MIN_WIDTH, c.w);
            Set(DungeonOption::SMALL_ROOM_MAX_WIDTH, c.w);
            Set(DungeonOption::SMALL_ROOM_MIN_HEIGHT, c.h);
            Set(DungeonOption::SMALL_ROOM_MAX_HEIGHT, c.h);
            IntGrid g(21, 21);
            kelo::DesignRoomShape(g, 8, state.options, state.random);
            EXPECT_EQ(CountNonZero(g), c.cells) << c.w << " x " << c.h << ", seed " << seed << "\n" << Picture(g);
        }
    }
}

// Cells of a growing maze form a tree inside the box: 4-connected with one link fewer than cells.
TEST_F(RoomDesigners, GrowingMazeIsATreeInsideItsBox) {
    for (int64_t seed = 1; seed <= 6; ++seed) {
        Fresh(seed, 21, 21);
        Set(DungeonOption::SMALL_ROOM_MIN_WIDTH, 9);
        Set(DungeonOption::SMALL_ROOM_MAX_WIDTH, 9);
        Set(DungeonOption::SMALL_ROOM_MIN_HEIGHT, 7);
        Set(DungeonOption::SMALL_ROOM_MAX_HEIGHT, 7);
        IntGrid g(21, 21);
        kelo::DesignRoomShape(g, 9, state.options, state.random);
        int64_t cells = 0, links = 0;
        for (int32_t x = 0; x < 21; ++x) {
            for (int32_t y = 0; y < 21; ++y) {
                if (!g[x][y]) continue;
                ++cells;
                EXPECT_TRUE(x >= 6 && x <= 14 && y >= 7 && y <= 13) << x << "," << y;  // box about (10, 10)
                links += (x + 1 < 21 && g[x + 1][y]) + (y + 1 < 21 && g[x][y + 1]);
            }
        }
        EXPECT_GT(cells, 1);
        EXPECT_EQ(links, cells - 1) << Picture(g);
    }
}

TEST_F(RoomDesigners, RectangularRoomsAndClipping) {
    Fresh(1, 40, 40);
    IntGrid g(40, 40);
    // The entrance room: 8 x 10 at (15, 14) and 20 x 5 at (9, 17) overlap in 8 x 5 cells: 80 + 100 - 40.
    kelo::DesignRoomShape(g, 7, state.options, state.random);
    EXPECT_EQ(CountNonZero(g), 140);
    EXPECT_EQ(g[15][14], 1);
    EXPECT_EQ(g[14][14], 0);
    EXPECT_EQ(g[9][17], 1);
    EXPECT_EQ(g[28][21], 1);
    EXPECT_EQ(g[29][21], 0);

    // On a map smaller than the room every shape is clipped to the grid.
    Fresh(1, 6, 6);
    IntGrid small(6, 6);
    kelo::DesignRoomShape(small, 7, state.options, state.random);
    EXPECT_EQ(CountNonZero(small), 36);
    Set(DungeonOption::CROSS_ROOM_MIN_WIDTH, 50);
    Set(DungeonOption::CROSS_ROOM_MAX_WIDTH, 60);
    Set(DungeonOption::SMALL_ROOM_ORIGINX, -1000);
    Set(DungeonOption::SMALL_ROOM_MIN_WIDTH, 1 << 30);
    Set(DungeonOption::SMALL_ROOM_MAX_WIDTH, (1 << 30) + 5);
    for (int32_t type = 0; type < kelo::kRoomTypeCount; ++type)
        kelo::DesignRoomShape(small, type, state.options, state.random);

    // The small room is w x h at the centre moved by its origin options.
    Fresh(3, 20, 20);
    Set(DungeonOption::SMALL_ROOM_MIN_WIDTH, 4);
    Set(DungeonOption::SMALL_ROOM_MAX_WIDTH, 4);
    Set(DungeonOption::SMALL_ROOM_MIN_HEIGHT, 3);
    Set(DungeonOption::SMALL_ROOM_MAX_HEIGHT, 3);
    Set(DungeonOption::SMALL_ROOM_ORIGINX, 2);
    IntGrid room(20, 20);
    kelo::DesignRoomShape(room, 2, state.options, state.random);
    EXPECT_EQ(CountNonZero(room), 12);
    EXPECT_EQ(room[10][8], 1);  // x from 2 + 8, y from 8
    EXPECT_EQ(room[13][10], 1);
    EXPECT_EQ(room[9][8], 0);
}

TEST_F(RoomDesigners, TypesOutsideTheTenLeaveTheGrid) {
    Fresh(1, 10, 10);
    IntGrid g(10, 10);
    g[2][3] = 7;
    const uint32_t before[4] = {state.random.a, state.random.b, state.random.c, state.random.d};
    for (int32_t type : {-1, 10, 1 << 30}) kelo::DesignRoomShape(g, type, state.options, state.random);
    EXPECT_EQ(g[2][3], 7);
    EXPECT_EQ(CountNonZero(g), 1);
    EXPECT_EQ(state.random.a, before[0]);
    EXPECT_EQ(state.random.d, before[3]);
}

TEST_F(RoomDesigners, ChunkyRoomIsBounded) {
    // Radius 0 draws no cell to grow from; a huge count is capped; a window far off the room misses every draw.
    struct Case {
        int32_t radius, count, window;
    } cases[] = {{0, 8, 3}, {2, 1 << 30, 3}, {1, 8, 1 << 20}};
    for (const Case& c : cases) {
        Fresh(5, 64, 64);
        Set(DungeonOption::CHUNKY_ROOM_RADIUS, c.radius);
        Set(DungeonOption::CHUNKY_ROOM_MIN_COUNT, c.count);
        Set(DungeonOption::CHUNKY_ROOM_MAX_COUNT, c.count);
        Set(DungeonOption::CHUNKY_ROOM_WIDTH, c.window);
        Set(DungeonOption::CHUNKY_ROOM_HEIGHT, c.window);
        IntGrid g(64, 64);
        const auto start = std::chrono::steady_clock::now();
        kelo::DesignRoomShape(g, 4, state.options, state.random);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (c.radius == 0) {
            EXPECT_EQ(CountNonZero(g), 0);
        } else {
            EXPECT_GT(CountNonZero(g), 0);
        }
    }
}

TEST_F(RoomDesigners, SameSeedSameRoom) {
    for (int32_t type = 0; type < kelo::kRoomTypeCount; ++type) {
        std::vector<int32_t> first;
        for (int run = 0; run < 2; ++run) {
            Fresh(77, 90, 90);
            IntGrid g(90, 90);
            kelo::DesignRoomShape(g, type, state.options, state.random);
            EXPECT_GT(CountNonZero(g), 0) << "type " << type;
            if (run == 0)
                first = g.values;
            else
                EXPECT_EQ(g.values, first) << "type " << type;
        }
    }
}

}  // namespace
