#include "modules/nav/astar_search.h"

namespace kelo {

void AstarSearch::Allocate(int32_t width, int32_t height) {
    Free();
    width_ = width;
    height_ = height;
    const size_t cells = size_t(width) * size_t(height);
    const size_t wide = size_t(width + 1) * size_t(height + 1);
    heap_.assign(cells + 2, Entry{0, 0});
    openX_.assign(cells + 2, 0);
    openY_.assign(cells + 2, 0);
    idPos_.assign(cells + 2, 0);
    h_.assign(cells + 2, 0);
    cells_.assign(wide, CellState{0, 0, 0, 0, 0});
}

void AstarSearch::Free() {
    std::vector<int32_t>().swap(openX_);
    std::vector<int32_t>().swap(openY_);
    std::vector<CellState>().swap(cells_);
    std::vector<Entry>().swap(heap_);
    std::vector<int32_t>().swap(idPos_);
    std::vector<int64_t>().swap(h_);
    width_ = height_ = 0;
    counter_ = kCounterStart;
    count_ = 0;
    lastId_ = 0;
}

// The entry sinks below a child of equal F, and of two equal children the right one is taken.
void AstarSearch::SiftDown(Entry e) {
    int32_t u = 1;
    for (;;) {
        const int64_t l = 2 * int64_t(u);
        int32_t m = u;
        int64_t fm = e.f;
        if (l <= count_ && fm >= heap_[l].f) {
            m = int32_t(l);
            fm = heap_[l].f;
        }
        if (l + 1 <= count_ && fm >= heap_[l + 1].f) m = int32_t(l + 1);
        if (m == u) break;
        PlaceAt(u, heap_[m]);
        u = m;
    }
    PlaceAt(u, e);
}

// A new item passes parents of equal F; a re-prioritised one stops below them.
void AstarSearch::Rise(int32_t pos, Entry e, bool passEqual) {
    while (pos != 1) {
        const int32_t parent = pos / 2;
        const int64_t fp = heap_[parent].f;
        if (passEqual ? e.f > fp : e.f >= fp) break;
        PlaceAt(pos, heap_[parent]);
        pos = parent;
    }
    PlaceAt(pos, e);
}

int32_t AstarSearch::WritePath(int32_t sx, int32_t sy, int32_t gx, int32_t gy, double tileSize,
                               std::vector<NavPoint>& out) const {
    int32_t length = 0;
    for (int32_t x = gx, y = gy; x != sx || y != sy;) {
        const CellState& c = cells_[Wide(x, y)];
        x = c.parentX;
        y = c.parentY;
        ++length;
    }
    out.assign(size_t(length) + 1, NavPoint{});
    int32_t i = length - 1;
    for (int32_t x = gx, y = gy; x != sx || y != sy; --i) {
        out[size_t(i)] = NavCellCentre(x, y, tileSize);
        const CellState& c = cells_[Wide(x, y)];
        x = c.parentX;
        y = c.parentY;
    }
    return length;
}

}  // namespace kelo
