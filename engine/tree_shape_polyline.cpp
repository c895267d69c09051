#include "engine/tree_shape.h"

namespace kelo {

TreeItemShapePolyLine::TreeItemShapePolyLine(TreeItem* parent_item, TreeItemMovieClip* owner_clip,
                                             const ElementHolder* source)
    : TreeItemShape(parent_item, owner_clip, source) {}

TreeItemShapePolyLine::~TreeItemShapePolyLine() {}

TreeItemShape* TreeItemShapePolyLine::Clone() { return new TreeItemShapePolyLine(parent, owner, &working); }

}  // namespace kelo
