// Drawing of a movie clip: culled against the view, its children in depth order, inside its clip rectangle when it
// has one, or interleaved with the rows of its tile map so that children sort between tile rows by depth.
#include <algorithm>

#include "engine/batch_groups.h"
#include "engine/movie_clip.h"
#include "engine/rect_math.h"
#include "engine/renderer.h"
#include "engine/tile_map.h"

namespace kelo {

namespace {

bool Overlaps(const Rect& a, const Rect& b) {
    return std::max(a.x, b.x) <= std::min(a.x + a.width, b.x + b.width) &&
           std::max(a.y, b.y) <= std::min(a.y + a.height, b.y + b.height);
}

// Eight places on: at four, the draw of a scene larger than the caches still waited on the lines it asked for.
constexpr size_t kPrefetchAhead = 8;

// Asks for the cache lines an item's drawing reads, from its start to its local state (element, renderer, flags,
// bounds, local state), without waiting for them.
void PrefetchDrawnFields(const TreeItemShape* item) {
    const char* start = reinterpret_cast<const char*>(item);
    const size_t span = size_t(reinterpret_cast<const char*>(&item->localState + 1) - start);  // the same for every item
    for (size_t at = 0; at < span; at += 64) __builtin_prefetch(start + at);
    __builtin_prefetch(start + span - 1);
}

// The working element of an item whose lines were asked for earlier: the line of the header's first fields (tag,
// display) and the one past the header (a symbol's symbol and clip rectangle, which the shape renderer reads). For a
// record without fields past the header the second is a line no one reads, asked for to no harm.
void PrefetchElement(const TreeItemShape* item) {
    const Element* e = item->working.element;
    __builtin_prefetch(e);
    __builtin_prefetch(reinterpret_cast<const char*>(e) + sizeof(Element));
}

// Draws the clip's children between tile rows: after each row of the last pass, every child whose depth the row
// reached, inside a z group of the textured batch.
class RowChildren : public ITileRowListener {
public:
    RowChildren(TreeItemMovieClip& clip, uint32_t pass, IRenderer* renderer, const Rect& view)
        : clip_(clip), pass_(pass), renderer_(renderer), view_(view), listed_(clip.displayList.size()) {}

    void RowDrawn(int64_t depth_limit) override { DrawUpTo(depth_limit, false); }
    void DrawRest() { DrawUpTo(0, true); }

private:
    void DrawUpTo(int64_t limit, bool all) {
        IBatchGroups* groups = GetBatchGroups();
        if (groups) groups->BeginGroup();
        // Indexed against the live list: an item that leaves while drawing can never be read past the end. Items
        // that a script adds meanwhile wait for the next frame.
        while (cursor_ < listed_ && cursor_ < clip_.displayList.size()) {
            TreeItemShape* item = clip_.displayList[cursor_];
            if (!all && int64_t(item->depth) > limit) break;
            if (item->displayIndex != cursor_) item->displayIndex = uint32_t(cursor_);
            ++cursor_;
            item->Render(pass_, renderer_, view_);
        }
        if (groups) groups->EndGroup();
    }

    TreeItemMovieClip& clip_;
    uint32_t pass_;
    IRenderer* renderer_;
    Rect view_;
    size_t listed_;  // the items listed when the clip's draw began
    size_t cursor_ = 0;
};

}  // namespace

void TreeItemMovieClip::Render(uint32_t pass, IRenderer* frameRenderer, const Rect& view) {
    if (!working.element || working.element->display == kDisplayHidden || removed) return;
    if (!Overlaps(Bounds(), view) &&
        !(drawnExtentValid && Overlaps(TransformRect(localState.matrix, drawnExtent), view))) {
        return;
    }
    const Rect localView = TransformRect(InverseMatrix(), view);
    worldClip = (worldParent || !owner) ? this : (owner->worldClip ? owner->worldClip : this);
    ConcatRenderState(owner ? &owner->concatState : nullptr, localState, concatState);
    concatState.id = concatStateId;
    // Deletions that drawing may cause wait until the walk ends (and, in a frame's draw, until the flush).
    TreeWalk walk;

    if (tileMap) {
        RowChildren children(*this, pass, frameRenderer, localView);
        tileMap->Render(concatState, frameRenderer, &children);
        children.DrawRest();
        return;
    }

    Rect cull = localView;
    bool pushed = false;
    const ElementSymbol* symbol = SymbolElement();
    if (symbol &&
        (symbol->clipX != 0.0f || symbol->clipY != 0.0f || symbol->clipWidth != 0.0f || symbol->clipHeight != 0.0f)) {
        if (!frameRenderer) return;
        const float x = symbol->clipX, y = symbol->clipY, w = symbol->clipWidth, h = symbol->clipHeight;
        const Rect box = TransformBox(concatState.matrix, x, y, x + w, y + h);
        const bool replace = w < 0.0f && h < 0.0f;
        if (!replace) cull = Rect{x, y, w, h};
        if (!frameRenderer->PushClipRect(box, !replace)) return;
        pushed = true;
    }
    // A script run by the draw (a label's lookup) may take items out of the list or add some: the list is read
    // again after each item, and only as many items as it held at the start are drawn, so that the frame ends.
    size_t listed = displayList.size();
    for (size_t i = 0; i < listed; ++i) {
        // Items lie apart in memory: the one a few places on is fetched while this one draws.
        if (i + kPrefetchAhead < listed) PrefetchDrawnFields(displayList[i + kPrefetchAhead]);
        if (i + kPrefetchAhead / 2 < listed) PrefetchElement(displayList[i + kPrefetchAhead / 2]);
        // Written only when it moved: a draw leaves the lines of an item that keeps its place clean.
        TreeItemShape* item = displayList[i];
        if (item->displayIndex != i) item->displayIndex = uint32_t(i);
        item->Render(pass, frameRenderer, cull);
        if (displayList.size() < listed) listed = displayList.size();
    }
    for (size_t i = 0; i < drawingItems.size(); ++i) drawingItems[i]->Render(pass, frameRenderer, cull);
    if (pushed) frameRenderer->PopClipRect();
}

}  // namespace kelo
