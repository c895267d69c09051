/*
 * Finds which open cells lie on loops around obstacles and which are one-cell chokepoints, and
 * records both as bits in each cell's flags. AnalyzeLoops runs one Analysis over the state in a
 * fixed order. Every passable cell starts on the loop, pruning strips dead ends and corners, and
 * cells not bordering an enclosed obstacle are cleared. Chokepoints are then marked among the open
 * cells left off the loop. When asked, and when the chokepoint grid matches the map size, it also
 * floods the area behind each chokepoint and keeps the smallest area covering each cell.
 */
#include "modules/dungeon/loop_analysis.h"

#include <algorithm>
#include <vector>

#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/map_readers.h"

namespace kelo {

namespace {

// Area weights stop at this value, so a single heavy cell already reaches it.
constexpr int32_t kAreaCap = 10000;

// The ring of eight around a cell, in the order the pruning walks it.
const int32_t kRingX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
const int32_t kRingY[8] = {1, 1, 0, -1, -1, -1, 0, 1};

// Working state for one analysis: the dungeon whose flags it writes, and the passability computed
// first, which every later step reads.
struct Analysis {
    DungeonState& s;
    std::vector<uint8_t> passable;  // per cell

    size_t Index(int32_t x, int32_t y) const { return static_cast<size_t>(x) * s.height + y; }
    uint64_t& Flags(int32_t x, int32_t y) { return s.cells[Index(x, y)].flags; }
    bool OnLoop(int32_t x, int32_t y) { return s.Inside(x, y) && (Flags(x, y) & kCellOnLoop); }

    void MarkPassable() {
        passable.assign(s.cells.size(), 0);
        for (int32_t x = 0; x < s.width; ++x) {
            for (int32_t y = 0; y < s.height; ++y) {
                const DungeonCell& cell = s.cells[Index(x, y)];
                bool open = !(CellTileFlags(s, x, y) & kTileImpassable);
                // A tile with mechanism bit 1 opens the cell even when another layer is
                // impassable.
                for (int32_t tile : cell.layers) open = open || (s.catalog.At(tile).mechFlags & 1);
                passable[Index(x, y)] = open;
                if (open)
                    Flags(x, y) |= kCellOnLoop;
                else
                    Flags(x, y) &= ~kCellOnLoop;
            }
        }
    }

    // A loop cell whose ring shows exactly one run of at most four loop cells is a dead end or a convex corner.
    bool PruneOne(int32_t x, int32_t y) {
        if (!OnLoop(x, y)) return false;
        int32_t start = -1;
        // Runs are counted starting from a ring cell off the loop, so a run wrapping past index 7
        // is not split in two. Ring cells outside the grid count as off the loop, and a ring
        // wholly on the loop has no start, so its cell is kept.
        for (int32_t i = 0; i < 8 && start < 0; ++i)
            if (!OnLoop(x + kRingX[i], y + kRingY[i])) start = i;
        if (start < 0) return false;
        int32_t runs = 0, runLength = 0, longest = 0;
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t i = (start + k) % 8;
            if (OnLoop(x + kRingX[i], y + kRingY[i])) {
                if (runLength++ == 0) ++runs;
                longest = std::max(longest, runLength);
            } else {
                runLength = 0;
            }
        }
        // Zero runs (an isolated cell) or two or more runs (a cell joining separate stretches)
        // keep the cell. Example: a corridor's dead end has one loop neighbour, a run of 1, and is
        // pruned; its neighbour becomes the new end, and the cascade eats the corridor.
        if (runs != 1 || longest > 4) return false;
        Flags(x, y) &= ~kCellOnLoop;
        return true;
    }

    // Pruning cascades to the ring of every pruned cell, depth first in ring order, as a recursion would; the
    // explicit stack keeps a map-sized cascade off the call stack.
    void Prune() {
        struct Frame {
            int32_t x, y, next;
        };
        std::vector<Frame> stack;
        for (int32_t x = 0; x < s.width; ++x) {
            for (int32_t y = 0; y < s.height; ++y) {
                if (!PruneOne(x, y)) continue;
                // f.next is the next ring position to test around a pruned cell. A newly pruned
                // neighbour is explored fully before the rest of the ring.
                stack.push_back({x, y, 0});
                while (!stack.empty()) {
                    Frame& f = stack.back();
                    if (f.next == 8) {
                        stack.pop_back();
                        continue;
                    }
                    const int32_t nx = f.x + kRingX[f.next], ny = f.y + kRingY[f.next];
                    ++f.next;
                    if (s.Inside(nx, ny) && PruneOne(nx, ny)) stack.push_back({nx, ny, 0});
                }
            }
        }
    }

    // Loop cells that touch nothing but the outside (reached from (0, 0)) and loop cells lie on no loop.
    void ClearOpenLoops() {
        std::vector<uint8_t> reached(s.cells.size(), 0);
        std::vector<int32_t> queue;
        // When (0, 0) is itself on the loop nothing counts as outside, so every off-loop cell
        // later reads as enclosed.
        if (!OnLoop(0, 0)) {
            reached[0] = 1;
            queue.push_back(0);
        }
        for (size_t head = 0; head < queue.size(); ++head) {
            const int32_t x = queue[head] / s.height, y = queue[head] % s.height;
            for (int32_t i = 0; i < 8; ++i) {
                const int32_t nx = x + kRingX[i], ny = y + kRingY[i];
                if (!s.Inside(nx, ny) || reached[Index(nx, ny)] || OnLoop(nx, ny)) continue;
                reached[Index(nx, ny)] = 1;
                queue.push_back(static_cast<int32_t>(Index(nx, ny)));
            }
        }
        for (int32_t x = 0; x < s.width; ++x) {
            for (int32_t y = 0; y < s.height; ++y) {
                if (!OnLoop(x, y)) continue;
                // A loop cell is kept only while some off-loop neighbour was not reached from
                // outside, meaning it borders an enclosed obstacle.
                bool enclosed = false;
                for (int32_t i = 0; i < 8 && !enclosed; ++i) {
                    const int32_t nx = x + kRingX[i], ny = y + kRingY[i];
                    enclosed = s.Inside(nx, ny) && !reached[Index(nx, ny)] && !OnLoop(nx, ny);
                }
                if (enclosed) continue;
                Flags(x, y) &= ~kCellOnLoop;
                // The cleared cell joins the outside, so cells later in the scan no longer see it
                // as an enclosed neighbour. The result therefore depends on this column-by-column
                // order.
                reached[Index(x, y)] = 1;
            }
        }
    }

    bool Open(int32_t x, int32_t y) const { return passable[Index(x, y)] != 0; }

    void MarkChokepoints() {
        // Only interior cells are tested, so the ring lookups never leave the grid.
        for (int32_t x = 1; x < s.width - 1; ++x) {
            for (int32_t y = 1; y < s.height - 1; ++y) {
                uint64_t& flags = Flags(x, y);
                flags &= ~kCellChokepoint;
                if (!Open(x, y) || (flags & kCellOnLoop)) continue;
                bool ring[8];
                for (int32_t i = 0; i < 8; ++i) {
                    const int32_t rx = kRingX[i], ry = kRingY[i];
                    ring[i] = Open(x + rx, y + ry);
                    // A diagonal cell counts only when the passage reaches it through an orthogonal one.
                    if (rx != 0 && ry != 0) ring[i] = ring[i] && (Open(x + rx, y) || Open(x, y + ry));
                }
                int32_t changes = 0;
                for (int32_t i = 0; i < 8; ++i)
                    if (ring[i] != ring[(i + 1) % 8]) ++changes;
                // Changes around a closed ring come in pairs, so three or more means at least two
                // separate open runs. Example: a cell in an east-west corridor sees open cells
                // only to the east and west, which gives four changes; with north and south
                // closed, it is marked.
                if (changes < 3) continue;
                const bool sidesClosed = !Open(x - 1, y) && !Open(x + 1, y);
                const bool endsClosed = !Open(x, y - 1) && !Open(x, y + 1);
                if (sidesClosed || endsClosed) flags |= kCellChokepoint;
            }
        }
    }

    void MeasureAreas(IntGrid& chokepoints) {
        FillIntGrid(chokepoints, kUnreached);
        std::vector<uint8_t> open(s.cells.size()), seen(s.cells.size(), 0);
        // Area-blocked cells act as walls for the flood even though the chokepoint test treated
        // them as open.
        for (size_t i = 0; i < s.cells.size(); ++i) open[i] = passable[i] && !(s.cells[i].flags & kCellAreaBlocked);
        std::vector<int32_t> area;
        static const int32_t kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        for (int32_t x = 0; x < s.width; ++x) {
            for (int32_t y = 0; y < s.height; ++y) {
                if (!open[Index(x, y)] || !(Flags(x, y) & kCellChokepoint)) continue;
                for (const auto& st : kSteps) {
                    const int32_t nx = x + st[0], ny = y + st[1];
                    if (!s.Inside(nx, ny) || !open[Index(nx, ny)] || (Flags(nx, ny) & kCellChokepoint)) continue;
                    // The area behind the chokepoint, which is blocked while it is counted.
                    area.assign(1, static_cast<int32_t>(Index(nx, ny)));
                    // Marking the chokepoint seen keeps the flood from passing back through it, so
                    // only the side entered is counted.
                    seen[Index(x, y)] = 1;
                    seen[Index(nx, ny)] = 1;
                    int64_t weight = 0;
                    for (size_t head = 0; head < area.size(); ++head) {
                        const int32_t c = area[head];
                        // Any area that holds a heavy cell reaches the cap.
                        weight += (s.cells[c].flags & kCellAreaHeavy) ? 10000 : 1;
                        const int32_t cx = c / s.height, cy = c % s.height;
                        for (const auto& st2 : kSteps) {
                            const int32_t ax = cx + st2[0], ay = cy + st2[1];
                            if (!s.Inside(ax, ay) || seen[Index(ax, ay)] || !open[Index(ax, ay)]) continue;
                            seen[Index(ax, ay)] = 1;
                            area.push_back(static_cast<int32_t>(Index(ax, ay)));
                        }
                    }
                    seen[Index(x, y)] = 0;
                    // seen is reset after each flood so the next side or chokepoint counts afresh.
                    // Other chokepoints are no barrier and may lie inside an area.
                    for (int32_t c : area) seen[c] = 0;
                    const int32_t e = static_cast<int32_t>(std::min<int64_t>(weight, kAreaCap));
                    // Areas of three or fewer are ignored and leave the grid unchanged.
                    if (e <= 3) continue;
                    for (int32_t c : area) {
                        // chokepoints.values is read with the same flat index as the cells.
                        int32_t& value = chokepoints.values[c];
                        if (value > e) {
                            value = e;
                            // A cell whose value drops here loses its area flag. Only the
                            // chokepoint at an area's entrance sets that flag, below.
                            s.cells[c].flags &= ~kCellChokeArea;
                        }
                    }
                    int32_t& own = chokepoints[x][y];
                    // The chokepoint keeps the smallest of its side counts. Example: between a
                    // 20-cell dead-end room and a corridor leading into a larger region, it gets
                    // 20 from the room side.
                    if (e < own) {
                        own = e;
                        Flags(x, y) |= kCellChokeArea;
                    }
                }
            }
        }
    }
};

}  // namespace

void AnalyzeLoops(DungeonState& state, bool withDistances) {
    if (!state.HasMap()) return;
    // Each step reads the flags the one before it left, so they must run in this order.
    Analysis a{state, {}};
    a.MarkPassable();
    a.Prune();
    a.ClearOpenLoops();
    a.MarkChokepoints();
    if (withDistances && state.chokepoints && state.chokepoints->width == state.width &&
        state.chokepoints->height == state.height)
        a.MeasureAreas(*state.chokepoints);
}

}  // namespace kelo
