#include "modules/dungeon/room_placement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "modules/dungeon/door_sites.h"
#include "modules/dungeon/random_stream.h"
#include "modules/dungeon/room_designers.h"
#include "modules/dungeon/room_hallway.h"
#include "modules/dungeon/room_stamp.h"
#include "tests/dungeon/dungeon_fixture.h"

namespace {

using kelo::DungeonOption;
using kelo::GridCell;
using kelo::IntGrid;
using kelo::RoomSpec;
using kelo_test::CountNonZero;
using kelo_test::Picture;

class RoomPlacement : public kelo_test::DungeonTest {};

TEST(DoorSites, DirectionOfACell) {
    IntGrid g(7, 7);
    for (int32_t x = 2; x <= 4; ++x)
        for (int32_t y = 2; y <= 4; ++y) g[x][y] = 1;
    g[6][3] = 1000;  // a lone hallway cell right of (5, 3): two floors across it
    struct Case {
        int32_t x, y, direction;
    } cases[] = {
        {3, 1, 0},  {3, 5, 1}, {1, 3, 2},  // faces away from the floor behind it
        {3, 3, -1},                        // floor itself
        {1, 1, -1},                        // a corner touches the room only diagonally
        {3, 0, -1},                        // nothing behind, and nothing ahead inside the grid
        {5, 3, -1},                        // floor on both sides: two directions
        {3, 6, -1},                        // (3, 5) behind it is empty
    };
    for (const Case& c : cases) EXPECT_EQ(kelo::DoorSiteDirection(g, c.x, c.y), c.direction) << c.x << "," << c.y;
    for (int32_t d = 0; d < 8; ++d) EXPECT_EQ(kelo::OppositeDirection(kelo::OppositeDirection(d)), d);
    EXPECT_EQ(kelo::OppositeDirection(0), 1);
    EXPECT_EQ(kelo::OppositeDirection(2), 3);
    EXPECT_EQ(kelo::OppositeDirection(4), 7);
    EXPECT_EQ(kelo::OppositeDirection(8), -1);
    EXPECT_EQ(kelo::OppositeDirection(-1), -1);
}

TEST(DoorSites, OnePerDirectionWithAClearRunAhead) {
    kelo::RandomStream random;
    random.Seed(3);
    IntGrid g(30, 30);
    for (int32_t x = 13; x <= 16; ++x)
        for (int32_t y = 13; y <= 15; ++y) g[x][y] = 1;
    // Filled cells (not floor, so no sites of their own) eight cells above the room block every up site; the one
    // ten cells right of the room's edge blocks the right site of row 14 only.
    for (int32_t x = 0; x < 30; ++x) g[x][4] = 7;
    g[27][14] = 7;
    kelo::DoorSites sites;
    kelo::FindDoorSites(g, sites, random);
    EXPECT_EQ(sites.site[0].x, -1);
    EXPECT_EQ(sites.site[0].y, -1);
    for (int32_t d = 1; d < 4; ++d) {
        ASSERT_TRUE(sites.Has(d)) << d;
        EXPECT_EQ(kelo::DoorSiteDirection(g, sites.site[d].x, sites.site[d].y), d);
    }
    EXPECT_EQ(sites.site[1].y, 16);
    EXPECT_EQ(sites.site[2].x, 12);
    EXPECT_EQ(sites.site[3].x, 17);
    EXPECT_NE(sites.site[3].y, 14);
}

TEST_F(RoomPlacement, StraightHallwayAndItsNewSite) {
    Fresh(9, 40, 40);
    Set(DungeonOption::CORRIDOR_MIN_LENGTH, 6);
    Set(DungeonOption::CORRIDOR_MAX_LENGTH, 6);
    IntGrid g(40, 40);
    g[20][20] = 1;  // one cell: its four sites are its four neighbours
    kelo::DoorSites sites;
    kelo::FindDoorSites(g, sites, state.random);
    std::copy(sites.site, sites.site + 4, sites.first);
    kelo::AttachHallway(g, sites, false, state.options, state.random);
    ASSERT_TRUE(sites.HasHallway());
    // Six hallway cells from the origin outwards; the only site left lies one beyond the end.
    int32_t d = -1;
    for (int32_t i = 0; i < 4; ++i)
        if (sites.origin.x == sites.first[i].x && sites.origin.y == sites.first[i].y) d = i;
    ASSERT_GE(d, 0);
    int64_t hallway = 0;
    for (int32_t v : g.values) hallway += v == 1000;
    EXPECT_EQ(hallway, 6);
    for (int32_t k = 1; k <= 6; ++k) EXPECT_EQ(g[20 + k * kelo::kDirX[d]][20 + k * kelo::kDirY[d]], 1000) << k;
    for (int32_t i = 0; i < 4; ++i) {
        if (i == d) {
            EXPECT_EQ(sites.site[i].x, 20 + 7 * kelo::kDirX[d]);
            EXPECT_EQ(sites.site[i].y, 20 + 7 * kelo::kDirY[d]);
        } else {
            EXPECT_FALSE(sites.Has(i));
        }
    }

    // A hallway that would end outside the grid in every direction is not built; the sites stay.
    Fresh(9, 9, 9);
    Set(DungeonOption::CORRIDOR_MIN_LENGTH, 20);
    Set(DungeonOption::CORRIDOR_MAX_LENGTH, 20);
    IntGrid small(9, 9);
    small[4][4] = 1;
    kelo::FindDoorSites(small, sites, state.random);
    sites.origin = GridCell{};
    kelo::AttachHallway(small, sites, true, state.options, state.random);
    EXPECT_FALSE(sites.HasHallway());
    for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(sites.Has(i));
    EXPECT_EQ(CountNonZero(small), 1);
}

TEST(RoomStamp, FloorRingAndOutCorridor) {
    IntGrid room(6, 5), grid(6, 5);
    room[1][1] = 1, room[2][1] = 1000, room[4][3] = 1;  // (4, 3) has no neighbour: nothing is written for it
    kelo::StampRoom(grid, room, 1, 1, -7, false);
    // Zero cells beside (4, 3) get the fill too; only (4, 3) itself, alone, writes nothing at (5, 4).
    EXPECT_EQ(Picture(grid),
              "......\n"
              ".3333.\n"
              ".3003.\n"
              ".33333\n"
              "....3.\n");
    EXPECT_EQ(grid[2][2], 1000);
    EXPECT_EQ(grid[1][1], -7);
    // With outCorridor the cells next to a value above 1 get -2000 instead of the fill.
    IntGrid out(6, 5);
    kelo::StampRoom(out, room, 1, 1, -7, true);
    EXPECT_EQ(out[2][1], -2000);  // room cell (1, 0) touches the 1000 at (2, 1)
    EXPECT_EQ(out[4][1], -2000);
    EXPECT_EQ(out[1][1], -7);  // room cell (0, 0) touches only the 1 at (1, 1)
    EXPECT_EQ(out[1][2], -7);
}

TEST_F(RoomPlacement, FirstRoomAndItsHangCases) {
    Fresh(4, 40, 30);
    state.Cell(3, 3).layers[0] = 2;
    state.Cell(3, 3).flags = 0x400000;
    IntGrid* dig = state.NewGrid();
    RoomSpec spec;
    spec.roomType = 7;
    GridCell c = kelo::AddFirstRoom(state, *dig, spec);
    EXPECT_EQ(c.x, 19);
    EXPECT_EQ(c.y, 14);
    EXPECT_EQ((*dig)[c.x][c.y], 1);
    EXPECT_EQ(state.Cell(3, 3).layers[0], 1);
    EXPECT_EQ(state.Cell(3, 3).flags, 0u);

    // No floor on the rays: an empty design (a type outside 0..9, or a cave that never grows) returns the centre.
    for (int32_t type : {42, -1}) {
        kelo::FillIntGrid(*dig, 0);
        spec.roomType = type;
        c = kelo::AddFirstRoom(state, *dig, spec);
        EXPECT_EQ(c.x, 19);
        EXPECT_EQ(c.y, 14);
    }
    // A script's own first room (type -1) is found along the rays: the diagonal (-1, -1) at distance 3.
    (*dig)[16][11] = 1000;
    c = kelo::AddFirstRoom(state, *dig, spec);
    EXPECT_EQ(c.x, 16);
    EXPECT_EQ(c.y, 11);
    state.ReleaseGrid(dig);
}

// The rooms attached keep every dug cell dug and reachable, and their doors hold 2000.
TEST_F(RoomPlacement, AttachedRoomsKeepFloorAndDoors) {
    for (int64_t seed = 1; seed <= 8; ++seed) {
        Fresh(seed, 60, 60);
        IntGrid* dig = state.NewGrid();
        RoomSpec spec;
        spec.roomType = 7;
        kelo::AddFirstRoom(state, *dig, spec);
        for (int32_t type = 0; type < kelo::kRoomTypeCount; ++type) {
            if (type == 6) continue;  // the large cave's default seed area is 78 cells: it needs an 80-cell map
            spec.roomType = type;
            spec.corridorChance = 60;
            spec.obliqueHallway = 50;
            spec.outCorridor = 50;
            std::vector<int32_t> before = dig->values;
            std::vector<kelo::RoomRecord> rooms = kelo::AttachRooms(state, *dig, nullptr, spec, 2, 1);
            for (size_t i = 0; i < before.size(); ++i)
                if (before[i] > 0) {
                    ASSERT_GT(dig->values[i], 0) << "seed " << seed << " type " << type;
                }
            for (const kelo::RoomRecord& r : rooms) {
                EXPECT_EQ((*dig)[r.doorX][r.doorY], 2000) << "seed " << seed << " type " << type;
                for (int32_t k = 0; k < 8; k += 2) EXPECT_EQ(r.doorSites[k] == -1, r.doorSites[k + 1] == -1);
            }
        }
        state.ReleaseGrid(dig);
    }
}

TEST_F(RoomPlacement, FailedReachabilityIsNotCommitted) {
    Fresh(6, 50, 50);
    IntGrid* dig = state.NewGrid();
    RoomSpec spec;
    spec.roomType = 7;
    kelo::AddFirstRoom(state, *dig, spec);
    (*dig)[3][2] = 1000;  // floor that no room can reach: every reachable placement fails
    const std::vector<int32_t> before = dig->values;
    spec.roomType = 2;
    Set(DungeonOption::MAX_ADDROOM_TRY, 5);
    EXPECT_TRUE(kelo::AttachRooms(state, *dig, nullptr, spec, 3, 0).empty());
    EXPECT_EQ(dig->values, before);
    const std::string& error = state.lastError;
    ASSERT_EQ(error.rfind("can't go ", 0), 0u) << error;
    EXPECT_NE(error.find("->3,2,1000"), std::string::npos) << error;
    state.ReleaseGrid(dig);
}

// Dug cells on the border are never reached (the distance scan does not enter it): every check fails, and a big map
// spends no scan on the tries it knows will fail. The text is that of the last placement checked.
TEST_F(RoomPlacement, BorderFloorFailsEveryPlacementQuickly) {
    Fresh(6, 160, 160);
    IntGrid* dig = state.NewGrid();
    RoomSpec spec;
    spec.roomType = 7;
    kelo::AddFirstRoom(state, *dig, spec);
    for (int32_t x = 1; x < 159; ++x)
        for (int32_t y = 1; y < 159; ++y) (*dig)[x][y] = 1000;
    (*dig)[5][0] = 1000;
    const std::vector<int32_t> before = dig->values;
    spec.roomType = 3;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(kelo::AttachRooms(state, *dig, nullptr, spec, 2, 0).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(dig->values, before);
    const std::string& error = state.lastError;
    ASSERT_EQ(error.rfind("can't go ", 0), 0u) << error;
    EXPECT_NE(error.find("->5,0,1000"), std::string::npos) << error;
    state.ReleaseGrid(dig);
}

TEST_F(RoomPlacement, FullMapEndsAfterTheTries) {
    Fresh(2, 40, 40);
    IntGrid* dig = state.NewGrid();
    kelo::FillIntGrid(*dig, 1000);
    RoomSpec spec;
    spec.roomType = 3;
    Set(DungeonOption::MAX_ADDROOM_TRY, 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(kelo::AttachRooms(state, *dig, nullptr, spec, 64, 64).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Counts beyond 64 rooms a call are clipped, negative ones place nothing.
    kelo::FillIntGrid(*dig, 0);
    kelo::AddFirstRoom(state, *dig, RoomSpec{});
    EXPECT_TRUE(kelo::AttachRooms(state, *dig, nullptr, spec, -5, -1).empty());
    state.ReleaseGrid(dig);
}

TEST_F(RoomPlacement, SourceGridIsTheRoom) {
    Fresh(8, 40, 40);
    IntGrid* dig = state.NewGrid();
    kelo::AddFirstRoom(state, *dig, RoomSpec{});
    IntGrid source(40, 40);
    for (int32_t x = 18; x <= 20; ++x) source[x][19] = 1;  // a 3 x 1 bar about the centre (19, 19)
    RoomSpec spec;
    spec.roomType = 3;  // ignored with a source
    const std::vector<kelo::RoomRecord> rooms = kelo::AttachRooms(state, *dig, &source, spec, 1, 0);
    ASSERT_EQ(rooms.size(), 1u);
    const kelo::RoomRecord& r = rooms[0];
    // The bar lies dug around its moved centre (existing floor keeps its value), and its door touches it.
    for (int32_t dx = -1; dx <= 1; ++dx) EXPECT_GT((*dig)[r.x + dx][r.y], 0);
    EXPECT_EQ((*dig)[r.doorX][r.doorY], 2000);
    EXPECT_LE(std::abs(r.doorX - r.x) + std::abs(r.doorY - r.y), 2);
    state.ReleaseGrid(dig);
}

}  // namespace
