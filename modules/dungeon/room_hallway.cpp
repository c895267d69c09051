/*
 * Grows a hallway of 1000s out of a room's door site: a straight run, then a bend. Each step
 * clears the cells beside it. Afterwards every site is reset, and only the cell beyond the last
 * step can become one. All draws for length, bend share and direction order come before any cell
 * is written.
 */
#include "modules/dungeon/room_hallway.h"

#include "modules/dungeon/dungeon_options.h"
#include "modules/dungeon/random_stream.h"

namespace kelo {

namespace {

constexpr int32_t kHallway = 1000;

// One step onto (x, y): the cell becomes hallway and its side cells (all orthogonal neighbours but the one it was
// entered from) are cleared, so nothing but the hallway touches it.
void StepOnto(IntGrid& grid, int64_t x, int64_t y, int64_t fromX, int64_t fromY) {
    for (int32_t d = 0; d < 4; ++d) {
        const int64_t nx = x + kDirX[d], ny = y + kDirY[d];
        if ((nx == fromX && ny == fromY) || !grid.Inside(nx, ny)) continue;
        grid[static_cast<int32_t>(nx)][ny] = 0;
    }
    grid[static_cast<int32_t>(x)][y] = kHallway;
}

}  // namespace

void AttachHallway(IntGrid& grid, DoorSites& sites, bool oblique, const DungeonOptions& o, RandomStream& random) {
    const int64_t length =
        random.Range(o.Get(DungeonOption::CORRIDOR_MIN_LENGTH), o.Get(DungeonOption::CORRIDOR_MAX_LENGTH));
    const int64_t percent = random.Range(o.Get(DungeonOption::OBLIQUE_CORRIDOR_MIN_LENGTH),
                                         o.Get(DungeonOption::OBLIQUE_CORRIDOR_MAX_LENGTH));
    int32_t order[4];
    FillSequence(order, 4);
    random.Shuffle(order, 4);

    int64_t bend = length * percent / 100;  // both from int32 options: no overflow in 64 bits
    // The straight run keeps at least two steps: length 10 at 90 percent gives bend 9 and straight
    // 1, so bend drops to 8 and straight rises to 2.
    if (length - bend < 2) bend = length - 2;
    const int64_t straight = length - bend;

    int32_t v = -1, second = -1;
    for (int32_t candidate : order) {
        int32_t turn = candidate;
        // The turn is drawn before the site is checked, so an oblique hallway uses a draw even for
        // a direction with no site. Without oblique, the bend continues straight on.
        if (oblique) turn = static_cast<int32_t>(candidate < 2 ? random.Range(2, 3) : random.Range(0, 1));
        if (!sites.Has(candidate)) continue;
        const GridCell s = sites.site[candidate];
        const int64_t ex = s.x + straight * kDirX[candidate] + bend * kDirX[turn];
        const int64_t ey = s.y + straight * kDirY[candidate] + bend * kDirY[turn];
        if (!grid.Inside(ex, ey)) continue;
        v = candidate;
        second = turn;
        break;
    }
    if (v < 0) return;

    sites.origin = sites.site[v];
    // Starting one step back puts the first step on the site itself, which origin keeps.
    int64_t x = sites.origin.x - kDirX[v], y = sites.origin.y - kDirY[v];
    int32_t last = v;
    auto walk = [&](int32_t d, int64_t steps) {
        for (int64_t i = 0; i < steps; ++i) {
            const int64_t nx = x + kDirX[d], ny = y + kDirY[d];
            // A step outside the grid is skipped without moving, so only the end cell checked
            // above is sure to lie inside.
            if (!grid.Inside(nx, ny)) continue;
            StepOnto(grid, nx, ny, x, y);
            x = nx;
            y = ny;
            last = d;
        }
    };
    walk(v, straight);
    walk(second, bend);

    for (GridCell& site : sites.site) site = GridCell{};
    const int64_t bx = x + kDirX[last], by = y + kDirY[last];
    if (grid.Inside(bx, by) && grid[static_cast<int32_t>(bx)][by] < 1)
        sites.site[last] = {static_cast<int32_t>(bx), static_cast<int32_t>(by)};
}

}  // namespace kelo
