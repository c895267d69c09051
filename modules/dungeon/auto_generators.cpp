/*
 * Decorates a finished map. For each autogenerator entry, the cells that fit its count foundation
 * types are gathered and shuffled, and its target is that many cells times minPercent / 100.
 * Candidates are then tried in shuffled order, and each one that still fits the required types
 * starts a spawn. A spawn spreads the tile outward generation by generation with a falling chance
 * and writes it through CanSetLayerTile. Only accepted writes count toward the target, and the
 * entry stops as soon as they reach it; EntryRun carries one entry's count and per-spawn marks,
 * which are cleared after each spawn so a later spawn may cross the same cells.
 */
#include "modules/dungeon/auto_generators.h"

#include <algorithm>
#include <vector>

#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/finish_dig.h"
#include "modules/dungeon/map_readers.h"

namespace kelo {

namespace {

constexpr uint64_t kCellNoAutoGenerator = 0x300032c;
constexpr uint64_t kCellReplacedMark = 0x10000;

// One entry's run: cells placed against its target, and the spawn marks of the current spawn.
struct EntryRun {
    DungeonState& state;
    const AutoGeneratorEntry& entry;
    // placed counts only writes that CanSetLayerTile accepted, so a cell that refuses the tile is
    // still marked but adds nothing toward target.
    int64_t placed = 0, target = 0;
    std::vector<uint8_t> marked;  // per cell, cleared after each spawn through `touched`
    // Cells marked by the current spawn, in marking order; Spawn uses them to clear other layers
    // under flag 1 and to reset `marked` without a pass over the whole map.
    std::vector<int32_t> touched;

    bool Done() const { return placed >= target; }

    void Mark(int32_t cell) {
        marked[cell] = 1;
        touched.push_back(cell);
    }

    // The required foundation types are checked at every cell the spread reaches, not only at the
    // spawn cell, so the spread passes over unfit cells without writing there; flag 2 goes in as
    // checkTop and flag 0x20 as force.
    void Place(int32_t x, int32_t y) {
        if (!CellFitsAutoGenerator(state, x, y, entry.requiredDungeonFoundationType,
                                   entry.requiredLiquidFoundationType))
            return;
        if (CanSetLayerTile(state, entry.layer, entry.tile, x, y, entry.flags & 2, entry.flags & 0x20)) ++placed;
    }

    // Generation by generation; only unmarked cells join, so every generation adds new cells or ends the spread,
    // and there are at most as many generations as cells.
    void Spread(int32_t x, int32_t y) {
        const int32_t h = state.height;
        Mark(x * h + y);
        Place(x, y);
        // Example: startProbability 60 with decrement 25 rolls the generations at 60, 35 and 10;
        // after the third, 25 >= 10 ends the spread. The start cell itself is placed without a
        // roll.
        int64_t p = entry.startProbability;
        const int64_t d = entry.probabilityDecrement;
        // A start probability below 1 leaves just the start cell, and a run already at its target
        // stops here too.
        if (p < 1 || Done()) return;
        std::vector<int32_t> current{x * h + y}, next;
        static const int32_t kSteps[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        for (;;) {
            next.clear();
            for (int32_t c : current) {
                const int32_t cx = c / h, cy = c % h;
                for (const auto& s : kSteps) {
                    const int32_t nx = cx + s[0], ny = cy + s[1];
                    if (!state.Inside(nx, ny) || marked[nx * h + ny]) continue;
                    if (CellTileFlags(state, nx, ny) & kTileObstructs) continue;
                    // A neighbour that loses its roll stays unmarked and can be rolled again from
                    // another cell of this or a later generation; obstructing tiles stop the
                    // spread outright.
                    if (!state.random.Chance(p)) continue;
                    Mark(nx * h + ny);
                    next.push_back(nx * h + ny);
                    Place(nx, ny);
                    if (Done()) return;
                }
            }
            if (next.empty() || d >= p) return;
            p -= d;
            // Sorting makes the next generation's rolls come in cell-index order rather than in
            // discovery order.
            std::sort(next.begin(), next.end());  // x ascending, then y
            current.swap(next);
        }
    }

    void Spawn(int32_t x, int32_t y) {
        // A tile of 0 spreads nothing: only the spawn cell is marked, so flag 1 below clears just
        // that cell.
        if (entry.tile != 0)
            Spread(x, y);
        else
            Mark(x * state.height + y);
        if (entry.flags & 1) {
            for (int32_t c : touched) {
                int32_t* layers = state.cells[c].layers;
                // Flag 1 wipes every layer of each touched cell except layer 2 and the entry's own
                // layer: layer 0 becomes kTileFloor, the others 0. Marked cells whose write was
                // refused are wiped too.
                for (int32_t l = 0; l < 4; ++l)
                    if (l != 2 && l != entry.layer) layers[l] = l == 0 ? kTileFloor : 0;
            }
        }
        // Unmarking through `touched` keeps each spawn's cost to the cells it reached.
        for (int32_t c : touched) marked[c] = 0;
        touched.clear();
    }
};

}  // namespace

bool CellFitsAutoGenerator(const DungeonState& state, int32_t x, int32_t y, int32_t dungeonType, int32_t liquidType) {
    const DungeonCell& cell = state.cells[static_cast<size_t>(x) * state.height + y];
    if (dungeonType >= 0 && cell.layers[0] != dungeonType) return false;
    if (liquidType >= 0 && cell.layers[1] != liquidType) return false;
    if (cell.flags & kCellNoAutoGenerator) return false;
    // A negative dungeon type never reaches catalog.At, since the test first requires it to be >=
    // 0.
    if (dungeonType >= 0 && (state.catalog.At(dungeonType).flags & kTileFoundation)) return true;
    for (int32_t tile : cell.layers)
        if (state.catalog.At(tile).flags & kTileFoundation) return false;
    return true;
}

bool CanSetLayerTile(DungeonState& state, int32_t layer, int32_t tile, int32_t x, int32_t y, bool checkTop,
                     bool force) {
    if (layer < 0 || layer > 3) return false;
    DungeonCell& cell = state.Cell(x, y);
    const int32_t present = cell.layers[layer];
    // A layer that already holds the tile answers false, so rewriting a cell never counts as a
    // placement.
    if (present == tile) return false;
    const TileCatalogEntry& incoming = state.catalog.At(tile);
    // Without force, the incoming priority must not exceed the present tile's: present 3 against
    // incoming 5 is refused, while 5 against 3 is written.
    if (!force && state.catalog.At(present).drawPriority < incoming.drawPriority) return false;
    if (layer == 3)
        for (int32_t t : cell.layers)
            if (state.catalog.At(t).flags & kTileObstructs) return false;
    if (checkTop) {
        // Unlike the test above, this one applies even under force.
        const int32_t top = cell.layers[TopLayerOfCell(state, x, y, true)];
        if (state.catalog.At(top).drawPriority < incoming.drawPriority) return false;
    }
    // The cell mark is only ever added here, never removed, and it is set before the write while
    // `present` still names the old tile.
    if ((incoming.flags & kTileReplacedMark) && !(state.catalog.At(present).flags & kTileReplacedMark))
        cell.flags |= kCellReplacedMark;
    cell.layers[layer] = tile;
    return true;
}

void RunAutoGenerators(DungeonState& state) {
    if (!state.HasMap()) return;
    std::vector<int32_t> candidates;
    // Entry 0 is never run.
    for (int i = 1; i < kAutoGeneratorCount; ++i) {
        const AutoGeneratorEntry& e = state.autoGenerators[i];
        if (e.minPercent == 0 || e.layer < 0 || e.layer > 3 || e.tile < 0 || e.tile >= kTileCatalogSize) continue;
        candidates.clear();
        // The last column and row never supply candidates, though a spread can still reach them.
        for (int32_t x = 0; x < state.width - 1; ++x)
            for (int32_t y = 0; y < state.height - 1; ++y)
                if (CellFitsAutoGenerator(state, x, y, e.countDungeonFoundationType, e.countLiquidFoundationType))
                    candidates.push_back(x * state.height + y);
        state.random.Shuffle(candidates.data(), candidates.size());
        EntryRun run{state, e, 0, 0, {}, {}};
        // The size is widened to 64 bits before multiplying; 437 candidates at 10 percent give a
        // target of 43, truncated. A target of 0 still lets the first fitting candidate spawn, and
        // its first write can land before Done stops the entry.
        run.target = static_cast<int64_t>(candidates.size()) * e.minPercent / 100;
        // Sized to the whole map and reused by every spawn of this entry.
        run.marked.assign(state.cells.size(), 0);
        for (int32_t c : candidates) {
            const int32_t x = c / state.height, y = c % state.height;
            // Count types chose the candidates, but required types decide whether each one spawns;
            // earlier spawns may have changed the cell since the list was built.
            if (!CellFitsAutoGenerator(state, x, y, e.requiredDungeonFoundationType, e.requiredLiquidFoundationType))
                continue;
            run.Spawn(x, y);
            if (run.Done()) break;
        }
    }
}

}  // namespace kelo
