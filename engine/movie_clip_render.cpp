// Plain drawing of a movie clip: its children in depth order, then its drawing items. Clip rectangles and tile-map
// interleaving are not drawn here yet.
#include <algorithm>

#include "engine/movie_clip.h"
#include "engine/rect_math.h"

namespace kelo {

void TreeItemMovieClip::Render(uint32_t pass, IRenderer* frameRenderer, const Rect& view) {
    if (!working.element || working.element->display == kDisplayHidden || removed) return;
    worldClip = (worldParent || !owner) ? this : (owner->worldClip ? owner->worldClip : this);
    const uint32_t id = concatState.id;
    ConcatRenderState(owner ? &owner->concatState : nullptr, localState, concatState);
    concatState.id = id;
    // The view in the clip's own space.
    const Rect local = TransformBox(inverseMatrix, view.x, view.y, view.x + view.width, view.y + view.height);
    TreeWalk walk;
    const EngineVector<TreeItemShape*> items(displayList);
    for (TreeItemShape* item : items) {
        if (std::find(displayList.begin(), displayList.end(), item) != displayList.end()) {
            item->Render(pass, frameRenderer, local);
        }
    }
    for (size_t i = 0; i < drawingItems.size(); ++i) drawingItems[i]->Render(pass, frameRenderer, local);
}

}  // namespace kelo
