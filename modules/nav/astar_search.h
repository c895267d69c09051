#pragma once
// The A* machinery both path-finding modules share: per-search list markers taken from a running counter (nothing is
// cleared between searches), a binary heap of open-item ids with an explicit F array, and the path writer.
// The heap's sift and tie rules are part of the observable result (equal-cost paths are picked by them), so they are
// kept exactly; only the re-prioritising of an open cell uses a cell-to-position index instead of a linear scan, which
// finds the same position because a cell is on the heap at most once per search.
#include <cstdint>
#include <vector>

#include "modules/nav/astar_geometry.h"

namespace kelo {

class AstarSearch {
public:
    static constexpr int32_t kCounterStart = 10;
    static constexpr int32_t kCounterLimit = 1000000;
    static constexpr int32_t kOrthogonalCost = 10;
    static constexpr int32_t kDiagonalCost = 14;

    // Sizes every array for a width x height grid, zeroed; the counter starts again at 10.
    void Allocate(int32_t width, int32_t height);
    void Free();

    int32_t Counter() const { return counter_; }

    // Outcome of Run: the target cell was opened, or the heap ran empty.
    enum class Outcome { ReachedTarget, Exhausted };

    // Runs one search from s toward t (t may lie anywhere, even off the grid). `rules` supplies
    //   bool Passable(int32_t cx, int32_t cy, int32_t a, int32_t b)  // may the step c -> (a, b) be taken?
    //   void Opened(int32_t a, int32_t b, int32_t g)                  // (a, b) was newly put on the open list
    // and is asked only about neighbours inside the grid that are not closed.
    template <class Rules>
    Outcome Run(int32_t sx, int32_t sy, int64_t tx, int64_t ty, Rules& rules);

    // Number of parent steps from the goal back to s, then the cell centres of the path written into `out`
    // (resized to length + 1 points; index 0 holds the cell after s, index length - 1 the goal).
    int32_t WritePath(int32_t sx, int32_t sy, int32_t gx, int32_t gy, double tileSize,
                      std::vector<NavPoint>& out) const;

    int32_t G(int32_t x, int32_t y) const { return cells_[Wide(x, y)].g; }

private:
    // A heap entry carries its item's F, so comparisons read no other array.
    struct Entry {
        int64_t f;
        int32_t id;
    };

    size_t Wide(int32_t x, int32_t y) const { return size_t(x) + size_t(y) * size_t(width_ + 1); }
    void PlaceAt(int32_t pos, const Entry& e) {
        heap_[pos] = e;
        idPos_[e.id] = pos;
    }
    // Moves the entry at the hole position down (the last entry after a pop) or up (a new or cheaper item).
    void SiftDown(Entry e);
    void Rise(int32_t pos, Entry e, bool passEqual);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t counter_ = kCounterStart;
    int32_t openMarker_ = 0;
    int32_t closedMarker_ = 0;
    int32_t count_ = 0;   // items on the heap
    int32_t lastId_ = 0;  // id counter of the current search

    // What a search keeps per cell, together so that visiting a cell touches one cache line.
    struct CellState {
        int32_t marker;  // equal to the open or closed marker of the search that last reached the cell
        int32_t g;
        int32_t parentX, parentY;
        int32_t id;  // open-item id while open
    };

    std::vector<Entry> heap_;             // open items with their F (G + H), positions from 1
    std::vector<int32_t> openX_, openY_;  // per id
    std::vector<int32_t> idPos_;          // per id: its heap position while open (recent ids lie together)
    std::vector<int64_t> h_;              // per id; 64-bit so far targets cannot overflow the estimate
    std::vector<CellState> cells_;        // per cell, (width + 1) x (height + 1) as wide indexes
};

template <class Rules>
AstarSearch::Outcome AstarSearch::Run(int32_t sx, int32_t sy, int64_t tx, int64_t ty, Rules& rules) {
    if (counter_ > kCounterLimit) {
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x) cells_[Wide(x, y)].marker = 0;
        counter_ = kCounterStart;
    }
    openMarker_ = counter_ + 1;
    closedMarker_ = counter_ + 2;
    counter_ += 2;

    const bool targetInside = tx >= 0 && ty >= 0 && tx < width_ && ty < height_;
    const size_t targetWide = targetInside ? Wide(int32_t(tx), int32_t(ty)) : 0;

    cells_[Wide(sx, sy)].g = 0;
    count_ = 1;
    openX_[1] = sx;
    openY_[1] = sy;
    heap_[1] = {0, 1};
    lastId_ = 0;

    for (;;) {
        const int32_t id = heap_[1].id;
        const int32_t cx = openX_[id];
        const int32_t cy = openY_[id];
        const size_t cw = Wide(cx, cy);
        cells_[cw].marker = closedMarker_;
        --count_;
        if (count_ > 0) SiftDown(heap_[count_ + 1]);
        const int32_t gc = cells_[cw].g;

        for (int32_t b = cy - 1; b <= cy + 1; ++b) {
            if (b < 0 || b >= height_) continue;
            for (int32_t a = cx - 1; a <= cx + 1; ++a) {
                if (a < 0 || a >= width_) continue;
                const size_t nw = Wide(a, b);
                CellState& n = cells_[nw];
                if (n.marker == closedMarker_) continue;
                if (!rules.Passable(cx, cy, a, b)) continue;
                const int32_t g = gc + ((a != cx && b != cy) ? kDiagonalCost : kOrthogonalCost);
                if (n.marker == openMarker_) {
                    if (g < n.g) {
                        n.parentX = cx;
                        n.parentY = cy;
                        n.g = g;
                        Rise(idPos_[n.id], {g + h_[n.id], n.id}, false);
                    }
                    continue;
                }
                const int32_t nid = ++lastId_;
                const int32_t pos = ++count_;
                openX_[nid] = a;
                openY_[nid] = b;
                n.id = nid;
                n.g = g;
                const int64_t da = a > tx ? int64_t(a) - tx : tx - a;
                const int64_t db = b > ty ? int64_t(b) - ty : ty - b;
                h_[nid] = 10 * (da + db);
                n.parentX = cx;
                n.parentY = cy;
                Rise(pos, {g + h_[nid], nid}, true);
                n.marker = openMarker_;
                rules.Opened(a, b, g);
            }
        }

        if (targetInside && cells_[targetWide].marker == openMarker_) return Outcome::ReachedTarget;
        if (count_ == 0) return Outcome::Exhausted;
    }
}

}  // namespace kelo
