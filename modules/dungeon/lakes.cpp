/*
 * Places lake blobs over the dug area and fills them with liquid. PlaceLakes grows each blob with
 * the cell automaton. It then tries random offsets until one lies wholly inside the map, clear of
 * earlier lakes and over dug ground, and marks that blob 1 in lakeMap. FillLakes scans lakeMap
 * column by column. Each lake cell not yet visited seeds a flood that paints liquid into dig and
 * clears lakeMap as it goes, and the kind's wreath follows around it. The lake count, every blob,
 * every offset and one weighted kind per lake are drawn from the shared random stream, in that
 * order.
 */
#include "modules/dungeon/lakes.h"

#include <utility>
#include <vector>

#include "modules/dungeon/dungeon_state.h"
#include "modules/dungeon/grid_automata.h"

namespace kelo {

namespace {

using O = DungeonOption;

// The kind the weights select (r drawn in 0..sum - 1, weights summed in 64 bits), or the current one when none is.
void PickLiquidType(DungeonState& state, LiquidKind& current) {
    const int32_t* weights = state.options.lakeFrequences;
    int64_t sum = 0;
    for (int i = 0; i < 5; ++i) sum += weights[i];
    // All-zero weights give Range(0, -1), which returns 0 without a draw. Since 0 is below no
    // weight, current keeps its value: the previous lake's kind, or kNoLiquidChosen for the first
    // lake.
    int64_t r = state.random.Range(0, sum - 1);
    for (int i = 0; i < 5; ++i) {
        if (r < weights[i]) {
            current = kLiquidKinds[i];
            return;
        }
        r -= weights[i];
    }
}

}  // namespace

void PlaceLakes(DungeonState& state, const IntGrid& dig, IntGrid& lakeMap) {
    const DungeonOptions& o = state.options;
    FillIntGrid(lakeMap, 0);
    const int64_t n = state.random.Range(o.Get(O::LAKE_MIN_COUNT), o.Get(O::LAKE_MAX_COUNT));
    BlobParams p;
    p.rounds = o.Get(O::LAKE_ROUND);
    p.minWidth = o.Get(O::LAKE_MIN_WIDTH);
    p.minHeight = o.Get(O::LAKE_MIN_HEIGHT);
    p.seedWidth = o.Get(O::LAKE_MAX_WIDTH);
    p.seedHeight = o.Get(O::LAKE_MAX_HEIGHT);
    p.percentSeed = o.Get(O::LAKE_PERCENT_SEED);
    p.birth = 6;
    p.survival = 4;
    IntGrid blob(dig.width, dig.height);
    std::vector<GridCell> cells;
    for (int64_t lake = 0; lake < n; ++lake) {
        const BlobBox box = GrowGridBlob(blob, p, state.random);
        if (!box.found) continue;
        cells.clear();
        for (int32_t x = 0; x < blob.width; ++x)
            for (int32_t y = 0; y < blob.height; ++y)
                if (blob[x][y] == 1) cells.push_back({x, y});
        const int64_t tries = o.Get(O::LAKE_MAX_TRY);
        for (int64_t t = 0; t < tries; ++t) {
            // u shifts the blob so its box starts at a column from 1 to width - box.width - 2.
            // Example: width 80 and a box at x 10 with width 20 give u in -9..48, so the box's
            // left edge lands in 1..58.
            const int64_t u = state.random.Range(1 - int64_t(box.x), int64_t(dig.width) - box.width - 2 - box.x);
            const int64_t v = state.random.Range(1 - int64_t(box.y), int64_t(dig.height) - box.height - 2 - box.y);
            // A blob wider than the map lands partly outside: rejected like any other bad placement.
            bool fits = true, overDug = false;
            for (const GridCell& c : cells) {
                const int64_t x = c.x + u, y = c.y + v;
                if (!dig.Inside(x, y) || lakeMap[static_cast<int32_t>(x)][y] != 0) {
                    fits = false;
                    break;
                }
                if (dig[static_cast<int32_t>(x)][y] > 0) overDug = true;
            }
            // A placement must cover at least one dug cell; one lying only on undug rock is
            // dropped and the next offset tried. When every try fails, the blob is skipped and the
            // lake count simply falls short.
            if (!fits || !overDug) continue;
            for (const GridCell& c : cells) lakeMap[static_cast<int32_t>(c.x + u)][c.y + v] = 1;
            break;
        }
    }
}

void FillLakes(DungeonState& state, IntGrid& dig, IntGrid& lakeMap) {
    LiquidKind kind = kNoLiquidChosen;
    std::vector<GridCell> queue, filled;
    for (int32_t x = 0; x < lakeMap.width; ++x) {
        for (int32_t y = 0; y < lakeMap.height; ++y) {
            if (lakeMap[x][y] != 1) continue;
            PickLiquidType(state, kind);
            // Flood through a queue: every lake cell within Chebyshev distance 4 of a filled one joins.
            filled.clear();
            queue.assign(1, GridCell{x, y});
            // Clearing a cell as it is queued keeps it from being queued twice and from seeding a
            // later lake in the outer scan.
            lakeMap[x][y] = 0;
            for (size_t head = 0; head < queue.size(); ++head) {
                const GridCell c = queue[head];
                dig[c.x][c.y] = kind.liquid + kLakeBase;
                filled.push_back(c);
                for (int32_t a = -4; a <= 4; ++a) {
                    for (int32_t b = -4; b <= 4; ++b) {
                        const int64_t nx = int64_t(c.x) + a, ny = int64_t(c.y) + b;
                        if (!lakeMap.Inside(nx, ny) || lakeMap[static_cast<int32_t>(nx)][ny] != 1) continue;
                        lakeMap[static_cast<int32_t>(nx)][ny] = 0;
                        queue.push_back({static_cast<int32_t>(nx), static_cast<int32_t>(ny)});
                    }
                }
            }
            // The wreath is a disc of radius width around every liquid cell. Width 2 covers the 13
            // offsets with a² + b² <= 4, while width 0 reaches only the cell itself, which already
            // holds its liquid.
            const int64_t r = kind.width, rr = r * r;
            for (const GridCell& c : filled) {
                for (int64_t a = -r; a <= r; ++a) {
                    for (int64_t b = -r; b <= r; ++b) {
                        const int64_t nx = c.x + a, ny = c.y + b;
                        if (a * a + b * b > rr || !dig.Inside(nx, ny)) continue;
                        int32_t& cell = dig[static_cast<int32_t>(nx)][ny];
                        // Values 4000..4999 are lake tiles, so a wreath never replaces this lake's
                        // liquid or an earlier wreath. A later lake's liquid still overwrites an
                        // earlier wreath, since the flood writes its cells unconditionally.
                        if (cell < kLakeBase || cell > kLakeBase + 999) cell = kind.wreath + kLakeBase;
                    }
                }
            }
        }
    }
}

void DesignLakes(DungeonState& state, IntGrid& dig) {
    IntGrid lakeMap(dig.width, dig.height);
    PlaceLakes(state, dig, lakeMap);
    FillLakes(state, dig, lakeMap);
}

}  // namespace kelo
