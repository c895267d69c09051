/*
 * Draws one room shape onto a cleared grid as cells set to 1, chosen by room type. Each designer
 * reads its sizes from the options and draws them from the random stream in a fixed order. It then
 * fills rectangles, circles, a grown cave blob or a carved maze around the grid's centre. The
 * whole generation shares one stream, so the number and order of draws here decide every later
 * draw. Types outside 0..9 leave the grid untouched.
 */
#include "modules/dungeon/room_designers.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "modules/dungeon/dungeon_options.h"
#include "modules/dungeon/grid_automata.h"
#include "modules/dungeon/random_stream.h"
#include "modules/dungeon/room_stamp.h"

namespace kelo {

namespace {

using O = DungeonOption;

int64_t RangeOf(RandomStream& random, const DungeonOptions& o, O lo, O hi) {
    return random.Range(o.Get(lo), o.Get(hi));
}

void CrossRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random) {
    const int64_t wA = RangeOf(random, o, O::CROSS_ROOM_MIN_WIDTH, O::CROSS_ROOM_MAX_WIDTH);
    const int64_t wB = RangeOf(random, o, O::CROSS_ROOM_MIN_WIDTH2, O::CROSS_ROOM_MAX_WIDTH2);
    // The second arm's offset always keeps at least two columns shared with the first. Example:
    // with wA 7 and wB 3, ox runs -1..5, and either end overlaps two columns.
    const int64_t ox = random.Range(2 - wB, wA - 2);
    // The draw order is first width, second width, x offset, then the second height before the
    // first.
    const int64_t hA = RangeOf(random, o, O::CROSS_ROOM_MIN_HEIGHT2, O::CROSS_ROOM_MAX_HEIGHT2);
    const int64_t hB = RangeOf(random, o, O::CROSS_ROOM_MIN_HEIGHT, O::CROSS_ROOM_MAX_HEIGHT);
    const int64_t oy = random.Range(2 - hB, hA - 2);
    const int64_t x = g.width / 2 - (wA + 1) / 2, y = g.height / 2 - (hA + 1) / 2;
    FillGridRect(g, x, y, wA, hA, 1);
    FillGridRect(g, x + ox, y + oy, wB, hB, 1);
}

// The smaller side moved by one towards the larger when their difference is odd, so both arms centre alike.
int64_t EvenedSide(int64_t small, int64_t large) {
    if ((large - small) % 2 == 0) return small;
    // Example: small 3 and large 6 differ by 3, giving 4; small 5 and large 6 give 4, since 6
    // would equal large. Either way large minus the result is even, so both arms centre on the
    // same line.
    return small + 1 < large ? small + 1 : small - 1;
}

void SymmetricCrossRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random) {
    const int64_t a = RangeOf(random, o, O::SYMCROSS_ROOM_MIN_WIDTH, O::SYMCROSS_ROOM_MAX_WIDTH);
    const int64_t b = RangeOf(random, o, O::SYMCROSS_ROOM_MIN_HEIGHT, O::SYMCROSS_ROOM_MAX_HEIGHT);
    const int64_t c = RangeOf(random, o, O::SYMCROSS_ROOM_MIN_WIDTH2, O::SYMCROSS_ROOM_MAX_WIDTH2);
    const int64_t d = RangeOf(random, o, O::SYMCROSS_ROOM_MIN_HEIGHT2, O::SYMCROSS_ROOM_MAX_HEIGHT2);
    const int64_t W = std::max(a, c), H = std::max(b, d);
    // Each arm spans the larger extent in one direction and the evened smaller extent in the
    // other, so the cross is symmetric about the centre.
    const int64_t h = EvenedSide(std::min(b, d), H), w = EvenedSide(std::min(a, c), W);
    FillGridRect(g, (g.width - W) / 2, (g.height - h) / 2, W, h, 1);
    FillGridRect(g, (g.width - w) / 2, (g.height - H) / 2, w, H, 1);
}

void SmallRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random) {
    const int64_t w = RangeOf(random, o, O::SMALL_ROOM_MIN_WIDTH, O::SMALL_ROOM_MAX_WIDTH);
    const int64_t h = RangeOf(random, o, O::SMALL_ROOM_MIN_HEIGHT, O::SMALL_ROOM_MAX_HEIGHT);
    // The origin options shift the centred rectangle away from the middle.
    FillGridRect(g, o.Get(O::SMALL_ROOM_ORIGINX) + (g.width - w) / 2, o.Get(O::SMALL_ROOM_ORIGINY) + (g.height - h) / 2,
                 w, h, 1);
}

void CircularRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random) {
    const int64_t r = RangeOf(random, o, O::CIRCULAR_ROOM_MIN_RADIUS, O::CIRCULAR_ROOM_MAX_RADIUS);
    FillGridCircle(g, (g.width - 1) / 2, (g.height - 1) / 2, r, 1);
}

// Options may make hi < lo: the result is then lo or hi, never undefined.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void ChunkyRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random) {
    const int64_t n = std::min(RangeOf(random, o, O::CHUNKY_ROOM_MIN_COUNT, O::CHUNKY_ROOM_MAX_COUNT), kMaxChunks);
    const int64_t radius = o.Get(O::CHUNKY_ROOM_RADIUS);
    const int64_t cw = o.Get(O::CHUNKY_ROOM_WIDTH), ch = o.Get(O::CHUNKY_ROOM_HEIGHT);
    const int64_t cx = (g.width - 1) / 2, cy = (g.height - 1) / 2;
    FillGridCircle(g, cx, cy, radius, 1);
    // With no drawn cell (a radius below 1) no chunk can ever land; the bounded misses below catch the rest.
    if (radius < 1) return;
    // Chunks are drawn inside a window that starts cw by ch around the centre. The window grows to
    // cover each placed chunk's own cw by ch neighbourhood, clamped to 1..size - cw + 1.
    int64_t x0 = cx - cw, x1 = cx + cw, y0 = cy - ch, y1 = cy + ch;
    int misses = 0;
    for (int64_t placed = 0; placed < n && misses < kMaxChunkMisses;) {
        const int64_t x = random.Range(x0, x1);
        const int64_t y = random.Range(y0, y1);
        // A chunk must land on a cell already drawn, so every chunk overlaps the room. Each try
        // costs two draws, hit or miss.
        if (!g.Inside(x, y) || g[static_cast<int32_t>(x)][y] == 0) {
            ++misses;
            continue;
        }
        // Misses count only in a row; after kMaxChunkMisses of them the room stops with fewer
        // chunks than drawn.
        misses = 0;
        FillGridCircle(g, x, y, radius, 1);
        ++placed;
        x0 = Clamp(std::min(x0, x - cw), 1, g.width - cw + 1);
        x1 = Clamp(std::max(x1, x + cw), 1, g.width - cw + 1);
        y0 = Clamp(std::min(y0, y - ch), 1, g.height - ch + 1);
        y1 = Clamp(std::max(y1, y + ch), 1, g.height - ch + 1);
    }
}

void CaveRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random, bool large) {
    BlobParams p;
    p.rounds = o.Get(O::CAVE_ROUND);
    p.minWidth = o.Get(large ? O::CAVE_MIN_WIDTH : O::CAVE1_MIN_WIDTH);
    p.minHeight = o.Get(large ? O::CAVE_MIN_HEIGHT : O::CAVE1_MIN_HEIGHT);
    p.seedWidth = o.Get(large ? O::CAVE_MAX_WIDTH : O::CAVE1_MAX_WIDTH);
    p.seedHeight = o.Get(large ? O::CAVE_MAX_HEIGHT : O::CAVE1_MAX_HEIGHT);
    p.percentSeed = o.Get(O::CAVE_PERCENT_SEED);
    p.minArea = o.Get(large ? O::CAVE_MIN_AREA : O::CAVE1_MIN_AREA);
    p.maxArea = o.Get(large ? O::CAVE_MAX_AREA : O::CAVE1_MAX_AREA);
    p.birth = o.Get(O::CAVE_BIRTH);
    p.survival = o.Get(O::CAVE_SURVIVAR);
    // Failing tries design the same room many times over: the blob's grid is kept for the next.
    thread_local std::unique_ptr<IntGrid> kept;
    // The grid is kept per thread and rebuilt only when the room grid changes size.
    if (!kept || !kept->SameSize(g)) kept = std::make_unique<IntGrid>(g.width, g.height);
    IntGrid& blob = *kept;
    const BlobBox box = GrowGridBlob(blob, p, random);
    if (!box.found) return;
    // The offset moves the blob's bounding box to the grid's centre. When no blob is found, the
    // grid stays empty.
    StampRoom(g, blob, (int64_t(g.width) - box.width) / 2 - box.x, (int64_t(g.height) - box.height) / 2 - box.y, 0,
              false);
}

void EntranceRoom(IntGrid& g, const DungeonOptions& o) {
    const int64_t w = o.Get(O::ENTRANCE_ROOM_WIDTH), h = o.Get(O::ENTRANCE_ROOM_HEIGHT);
    const int64_t w2 = o.Get(O::ENTRANCE_ROOM_WIDTH2), h2 = o.Get(O::ENTRANCE_ROOM_HEIGHT2);
    // Two rectangles sized by the options, each centred one cell up and to the left of the middle,
    // with no draws.
    FillGridRect(g, g.width / 2 - w / 2 - 1, g.height / 2 - h / 2 - 1, w, h, 1);
    FillGridRect(g, g.width / 2 - w2 / 2 - 1, g.height / 2 - h2 / 2 - 1, w2, h2, 1);
}

// The box a maze grows in: w x h cells about the centre, clipped to the grid.
struct MazeBox {
    int64_t x0, x1, y0, y1;
    bool Holds(int64_t x, int64_t y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

MazeBox DrawMazeBox(const IntGrid& g, const DungeonOptions& o, RandomStream& random, int32_t mx, int32_t my) {
    const int64_t w = RangeOf(random, o, O::SMALL_ROOM_MIN_WIDTH, O::SMALL_ROOM_MAX_WIDTH);
    const int64_t h = RangeOf(random, o, O::SMALL_ROOM_MIN_HEIGHT, O::SMALL_ROOM_MAX_HEIGHT);
    // Example: w 5 about mx gives mx - 2..mx + 2, and w 4 gives mx - 1..mx + 2, before clipping to
    // the grid.
    MazeBox box{mx - (w - 1) / 2, mx + w / 2, my - (h - 1) / 2, my + h / 2};
    box.x0 = std::max<int64_t>(box.x0, 0);
    box.y0 = std::max<int64_t>(box.y0, 0);
    box.x1 = std::min<int64_t>(box.x1, g.width - 1);
    box.y1 = std::min<int64_t>(box.y1, g.height - 1);
    return box;
}

const int32_t kStepX[4] = {0, 0, -1, 1};  // up, down, left, right
const int32_t kStepY[4] = {-1, 1, 0, 0};

void MazeRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random) {
    const int32_t mx = (g.width + 1) / 2 - 1, my = (g.height + 1) / 2 - 1;
    const MazeBox box = DrawMazeBox(g, o, random, mx, my);
    // Carving moves two cells at a time, so maze cells sit at even offsets from the start and the
    // cells between them become passages.
    g[mx][my] = 1;
    // Every push marks a new cell, so the stack holds at most one entry per cell.
    std::vector<std::pair<int32_t, int32_t>> stack{{mx, my}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        int32_t dirs[4] = {0, 1, 2, 3};
        for (int i = 0; i < 4; ++i) {
            // Four draws shuffle the directions each time the stack's top is visited, including
            // the visit that finds no way on and pops it.
            const int64_t r = random.Range(0, 3);
            std::swap(dirs[i], dirs[r]);
        }
        bool moved = false;
        for (int32_t d : dirs) {
            const int64_t nx = x + 2 * kStepX[d], ny = y + 2 * kStepY[d];
            // Only the target needs the box test, because the passage cell lies between it and the
            // current cell. A target already carved is skipped, so no loops form.
            if (!box.Holds(nx, ny) || g[static_cast<int32_t>(nx)][ny] != 0) continue;
            g[x + kStepX[d]][y + kStepY[d]] = 1;
            g[static_cast<int32_t>(nx)][ny] = 1;
            stack.emplace_back(static_cast<int32_t>(nx), static_cast<int32_t>(ny));
            moved = true;
            break;
        }
        if (!moved) stack.pop_back();
    }
}

void GrowingMazeRoom(IntGrid& g, const DungeonOptions& o, RandomStream& random) {
    const int32_t mx = (g.width + 1) / 2 - 1, my = (g.height + 1) / 2 - 1;
    const MazeBox box = DrawMazeBox(g, o, random, mx, my);
    g[mx][my] = 1;
    // A cell joins at most once and then appends at most four candidates: the list stays within 4 * cells + 4.
    std::vector<std::pair<int64_t, int64_t>> list;
    for (int d = 0; d < 4; ++d) list.emplace_back(mx + kStepX[d], my + kStepY[d]);
    while (!list.empty()) {
        // One draw per pick, so the draw count follows the number of candidates ever listed.
        const size_t k = static_cast<size_t>(random.Range(0, static_cast<int64_t>(list.size()) - 1));
        const auto [x, y] = list[k];
        if (box.Holds(x, y)) {
            int ones = 0;
            for (int d = 0; d < 4; ++d) {
                const int64_t nx = x + kStepX[d], ny = y + kStepY[d];
                if (g.Inside(nx, ny) && g[static_cast<int32_t>(nx)][ny] == 1) ++ones;
            }
            // A cell joins only when exactly one orthogonal neighbour is open, so it extends one
            // corridor without joining two. Candidates outside the box are dropped without a look.
            if (ones == 1) {
                g[static_cast<int32_t>(x)][y] = 1;
                for (int d = 0; d < 4; ++d) {
                    const int64_t nx = x + kStepX[d], ny = y + kStepY[d];
                    if (box.Holds(nx, ny) && g[static_cast<int32_t>(nx)][ny] == 0) list.emplace_back(nx, ny);
                }
            }
        }
        // Removal moves the last entry into the gap, so list order changes and later picks depend
        // on it.
        list[k] = list.back();
        list.pop_back();
    }
}

}  // namespace

void DesignRoomShape(IntGrid& grid, int32_t roomType, const DungeonOptions& options, RandomStream& random) {
    // Out-of-range types return before the clear, leaving the grid as it was.
    if (roomType < 0 || roomType >= kRoomTypeCount) return;
    FillIntGrid(grid, 0);
    switch (roomType) {
        case 0:
            CrossRoom(grid, options, random);
            break;
        case 1:
            SymmetricCrossRoom(grid, options, random);
            break;
        case 2:
            SmallRoom(grid, options, random);
            break;
        case 3:
            CircularRoom(grid, options, random);
            break;
        case 4:
            ChunkyRoom(grid, options, random);
            break;
        case 5:
            CaveRoom(grid, options, random, false);
            break;
        case 6:
            CaveRoom(grid, options, random, true);
            break;
        case 7:
            EntranceRoom(grid, options);
            break;
        case 8:
            MazeRoom(grid, options, random);
            break;
        case 9:
            GrowingMazeRoom(grid, options, random);
            break;
        default:
            break;
    }
}

}  // namespace kelo
