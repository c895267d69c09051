// The search against a literal reading of its rules on random grids: swap-based sifts, a linear scan of the heap to
// re-prioritise an open cell, separate per-cell arrays. Both must give the same path cell for cell, which shows that
// the cell-to-position index and the entries carrying F change nothing.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "modules/nav/astar2_world.h"

namespace kelo {
namespace {

// The heap holds 1-based ids; openX, openY, F and H are indexed by id, while markers, parents and
// G are per cell through Wide. Each search claims two fresh marker values from counter, so no
// array needs clearing between searches, and values left at zero never match, because counter
// starts at 10.
struct Reference {
    int w, h, diagonalFlags;
    std::vector<int> walk;
    int counter = 10;
    std::vector<int> heap, openX, openY, F, H, markers, parentX, parentY, G;

    // Each cell is opened at most once, so ids 1..w*h plus the unused slot 0 fit in w * h + 2
    // entries.
    Reference(int width, int height, int flags)
        : w(width),
          h(height),
          diagonalFlags(flags),
          walk(size_t(width * height)),
          heap(size_t(width * height + 2)),
          openX(heap.size()),
          openY(heap.size()),
          F(heap.size()),
          H(heap.size()),
          markers(size_t((width + 1) * (height + 1))),
          parentX(markers.size()),
          parentY(markers.size()),
          G(markers.size()) {}
    int Wide(int x, int y) const { return x + y * (w + 1); }
    // A cell passes when every set bit of its value is inside mask. Example: value 2 passes mask 2
    // or 3 but not mask 1.
    bool Passes(int x, int y, int mask) const { return (walk[size_t(x + y * w)] & ~mask) == 0; }

    // Goal cell of the search (the target or the fallback), or false for no path.
    bool Search(int sx, int sy, int tx, int ty, int mask, std::vector<std::pair<int, int>>& path) {
        path.clear();
        int bestX = sx, bestY = sy, bestG = 0;
        // Squared distance of the start to the target. The start stays the fallback unless an
        // opened cell is strictly closer, or equally close with a smaller g.
        long long bestScore = (long long)(tx - sx) * (tx - sx) + (long long)(ty - sy) * (ty - sy);
        const int open = counter + 1, closed = counter + 2;
        counter += 2;
        G[Wide(sx, sy)] = 0;
        // lastId starts at 0, so the first opened neighbour reuses id 1. That is harmless, because
        // the start's coordinates are read before any neighbour is added.
        int n = 1, lastId = 0;
        heap[1] = 1;
        openX[1] = sx;
        openY[1] = sy;
        int gx = tx, gy = ty;
        for (;;) {
            const int id = heap[1];
            const int cx = openX[id], cy = openY[id];
            markers[Wide(cx, cy)] = closed;
            heap[1] = heap[n];
            --n;
            // Sift down: the left child is taken when the current F is >= its F, then the right
            // child is compared against that choice, so ties move the entry down and favour the
            // right child.
            for (int u = 1;;) {
                const int v = u;
                if (2 * v + 1 <= n) {
                    if (F[heap[u]] >= F[heap[2 * v]]) u = 2 * v;
                    if (F[heap[u]] >= F[heap[2 * v + 1]]) u = 2 * v + 1;
                } else if (2 * v <= n) {
                    if (F[heap[u]] >= F[heap[2 * v]]) u = 2 * v;
                }
                if (u == v) break;
                std::swap(heap[u], heap[v]);
            }
            // The 3 x 3 block includes the current cell, which was just closed and is skipped.
            for (int b = cy - 1; b <= cy + 1; ++b)
                for (int a = cx - 1; a <= cx + 1; ++a) {
                    if (a < 0 || b < 0 || a >= w || b >= h || markers[Wide(a, b)] == closed || !Passes(a, b, mask))
                        continue;
                    const bool diagonal = a != cx && b != cy;
                    // Diagonal flag 1 forbids diagonals, flag 2 needs both side cells passable,
                    // and otherwise one passable side is enough.
                    if (diagonal) {
                        if (diagonalFlags & 1) continue;
                        const bool hOpen = Passes(a, cy, mask), vOpen = Passes(cx, b, mask);
                        if (!hOpen && !vOpen) continue;
                        if ((diagonalFlags & 2) && !(hOpen && vOpen)) continue;
                    }
                    const int g = G[Wide(cx, cy)] + (diagonal ? 14 : 10);
                    // An open cell with a lower g gets a new parent and F, then is found by a
                    // linear heap scan and sifted up on strictly smaller F only.
                    if (markers[Wide(a, b)] == open) {
                        if (g < G[Wide(a, b)]) {
                            parentX[Wide(a, b)] = cx;
                            parentY[Wide(a, b)] = cy;
                            G[Wide(a, b)] = g;
                            int pos = 1;
                            while (!(openX[heap[pos]] == a && openY[heap[pos]] == b)) ++pos;
                            F[heap[pos]] = g + H[heap[pos]];
                            while (pos != 1 && F[heap[pos]] < F[heap[pos / 2]]) {
                                std::swap(heap[pos], heap[pos / 2]);
                                pos /= 2;
                            }
                        }
                        continue;
                    }
                    // A new entry sifts up with <=, so it rises above parents of equal F, while a
                    // re-prioritised one (above) uses strict <.
                    const int nid = ++lastId;
                    int pos = ++n;
                    heap[pos] = nid;
                    openX[nid] = a;
                    openY[nid] = b;
                    G[Wide(a, b)] = g;
                    // H is 10 times the Manhattan distance to the target, which may lie up to two
                    // cells off the grid.
                    H[nid] = 10 * (std::abs(a - tx) + std::abs(b - ty));
                    F[nid] = g + H[nid];
                    parentX[Wide(a, b)] = cx;
                    parentY[Wide(a, b)] = cy;
                    while (pos != 1 && F[heap[pos]] <= F[heap[pos / 2]]) {
                        std::swap(heap[pos], heap[pos / 2]);
                        pos /= 2;
                    }
                    markers[Wide(a, b)] = open;
                    const long long score = (long long)(tx - a) * (tx - a) + (long long)(ty - b) * (ty - b);
                    if (score < bestScore || (score == bestScore && g < bestG)) {
                        bestScore = score;
                        bestG = g;
                        bestX = a;
                        bestY = b;
                    }
                }
            // The search ends when the target is opened, not when it is popped, so it only applies
            // to on-grid targets.
            if (tx >= 0 && ty >= 0 && tx < w && ty < h && markers[Wide(tx, ty)] == open) break;
            // When the open list runs dry, the best fallback cell becomes the goal, or there is no
            // path when nothing beat the start.
            if (n == 0) {
                if (bestX == sx && bestY == sy) return false;
                gx = bestX;
                gy = bestY;
                break;
            }
        }
        // The path runs from the goal back along the parents, each cell inserted at the front; it
        // holds the goal but not the start.
        for (int x = gx, y = gy; x != sx || y != sy;) {
            path.insert(path.begin(), {x, y});
            const int px = parentX[Wide(x, y)], py = parentY[Wide(x, y)];
            x = px;
            y = py;
        }
        return true;
    }
};

TEST(AstarSearchReference, RandomGridsGiveTheLiteralRulesPaths) {
    std::mt19937 rng(4242);
    int searches = 0, differentLengths = 0;
    for (int round = 0; round < 60; ++round) {
        // Each round uses a new size between 8 and 47 per side and diagonal flags 0..2, given to
        // both implementations alike.
        const int w = 8 + int(rng() % 40), h = 8 + int(rng() % 40), flags = int(rng() % 3);
        const int blocked = int(rng() % 40);
        Astar2World world;
        ASSERT_TRUE(world.Init(w, h, 1, 1.0, flags));
        Reference ref(w, h, flags);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (int(rng() % 100) < blocked) {
                    // Blocked cells get bit 1, 2 or 4, and masks are 0..3, so a cell with bit 4
                    // never passes.
                    const int bits = 1 << (rng() % 3);
                    world.SetWalkability(x + 0.5, y + 0.5, bits);
                    ref.walk[size_t(x + y * w)] = bits;
                }
        for (int k = 0; k < 10; ++k, ++searches) {
            const int sx = int(rng() % w), sy = int(rng() % h);
            // The target ranges two cells past each edge, so off-grid targets exercise the
            // fallback.
            const int tx = int(rng() % (w + 4)) - 2, ty = int(rng() % (h + 4)) - 2;
            const int mask = int(rng() % 4);
            if (sx == tx && sy == ty) continue;
            std::vector<std::pair<int, int>> want;
            const bool found = ref.Search(sx, sy, tx, ty, mask, want);
            // Cells left of or above the grid need points below -1 tile: (-1, 0) truncates to cell 0.
            const NavPoint target{tx + (tx < 0 ? -0.5 : 0.5), ty + (ty < 0 ? -0.5 : 0.5)};
            ASSERT_EQ(world.Goto(0, {sx + 0.5, sy + 0.5}, target, mask), found) << "round " << round;
            if (!found) continue;
            const NavUnitPath* path = world.Unit(0);
            ASSERT_EQ(size_t(path->length), want.size()) << "round " << round << " search " << k;
            // Counts paths of more than three cells, so the check at the end demands that over 100
            // of the searches went beyond short hops.
            differentLengths += want.size() > 3;
            for (size_t i = 0; i < want.size(); ++i) {
                ASSERT_EQ(path->points[i].x, want[i].first + 0.5) << "round " << round << " point " << i;
                ASSERT_EQ(path->points[i].y, want[i].second + 0.5) << "round " << round << " point " << i;
            }
        }
    }
    EXPECT_GT(differentLengths, 100);
}

}  // namespace
}  // namespace kelo
