#include "modules/nav/astar_search.h"

namespace kelo {

void AstarSearch::Allocate(int32_t width, int32_t height)
{
    Free();
    width_ = width;
    height_ = height;
    const size_t cells = size_t(width) * size_t(height);
    const size_t wide = size_t(width + 1) * size_t(height + 1);
    heap_.assign(cells + 2, 0);
    openX_.assign(cells + 2, 0);
    openY_.assign(cells + 2, 0);
    f_.assign(cells + 2, 0);
    h_.assign(cells + 2, 0);
    markers_.assign(wide, 0);
    parentX_.assign(wide, 0);
    parentY_.assign(wide, 0);
    g_.assign(wide, 0);
    heapPos_.assign(wide, 0);
}

void AstarSearch::Free()
{
    for (auto* v : {&heap_, &openX_, &openY_, &markers_, &parentX_, &parentY_, &g_, &heapPos_})
        std::vector<int32_t>().swap(*v);
    std::vector<int64_t>().swap(f_);
    std::vector<int64_t>().swap(h_);
    width_ = height_ = 0;
    counter_ = kCounterStart;
    count_ = 0;
    lastId_ = 0;
}

void AstarSearch::PlaceAt(int32_t pos, int32_t id)
{
    heap_[pos] = id;
    heapPos_[Wide(openX_[id], openY_[id])] = pos;
}

// A parent sinks below a child of equal F, and of two equal children the right one is taken.
void AstarSearch::SiftDown()
{
    int32_t u = 1;
    for (;;) {
        const int32_t v = u;
        const int64_t l = 2 * int64_t(v);
        if (l + 1 <= count_) {
            if (f_[heap_[u]] >= f_[heap_[l]])
                u = int32_t(l);
            if (f_[heap_[u]] >= f_[heap_[l + 1]])
                u = int32_t(l + 1);
        } else if (l <= count_) {
            if (f_[heap_[u]] >= f_[heap_[l]])
                u = int32_t(l);
        }
        if (u == v)
            return;
        const int32_t a = heap_[u];
        PlaceAt(u, heap_[v]);
        PlaceAt(v, a);
    }
}

// A new item passes parents of equal F; a re-prioritised one stops below them.
void AstarSearch::RiseWhile(int32_t pos, bool passEqual)
{
    while (pos != 1) {
        const int32_t parent = pos / 2;
        const int64_t fc = f_[heap_[pos]];
        const int64_t fp = f_[heap_[parent]];
        if (passEqual ? fc > fp : fc >= fp)
            return;
        const int32_t a = heap_[parent];
        PlaceAt(parent, heap_[pos]);
        PlaceAt(pos, a);
        pos = parent;
    }
}

int32_t AstarSearch::WritePath(int32_t sx, int32_t sy, int32_t gx, int32_t gy, double tileSize,
                               std::vector<NavPoint>& out) const
{
    int32_t length = 0;
    for (int32_t x = gx, y = gy; x != sx || y != sy;) {
        const size_t w = Wide(x, y);
        x = parentX_[w];
        y = parentY_[w];
        ++length;
    }
    out.assign(size_t(length) + 1, NavPoint{});
    int32_t i = length - 1;
    for (int32_t x = gx, y = gy; x != sx || y != sy; --i) {
        out[size_t(i)] = NavCellCentre(x, y, tileSize);
        const size_t w = Wide(x, y);
        x = parentX_[w];
        y = parentY_[w];
    }
    return length;
}

}  // namespace kelo
