#include "engine/exact_cast.h"
#include "engine/movie_clip.h"
#include "engine/tree_scene.h"
#include "engine/tree_shape.h"

namespace kelo {

TreeItemShapeSymbol::TreeItemShapeSymbol(TreeItem* parent_item, TreeItemMovieClip* owner_clip,
                                         const ElementHolder* source)
    : TreeItemShape(parent_item, owner_clip, source) {}

TreeItemShapeSymbol::~TreeItemShapeSymbol() {}

void TreeItemShapeSymbol::Event(uint32_t type, uint32_t flags, double time) { TreeItemShape::Event(type, flags, time); }

TreeItemShape* TreeItemShapeSymbol::Clone() { return new TreeItemShapeSymbol(parent, owner, &working); }

void TreeItemShapeSymbol::Render(uint32_t pass, IRenderer* frameRenderer, const Rect& view) {
    // Symbols placed at run time have no frame (their parent is their owner clip): their span reads as 0.
    const TreeItemFrame* frame = parent != owner ? ExactOrDynamicCast<const TreeItemFrame>(parent) : nullptr;
    const int32_t span = frame ? frame->end - frame->start : 0;
    RenderWith(frameRenderer, view, static_cast<int32_t>(pass), span);
}

}  // namespace kelo
