#include "engine/tree_item.h"

namespace kelo {

TreeItem::TreeItem(TreeItem* parent_item, TreeItemMovieClip* owner_clip)
    : parent(parent_item), owner(owner_clip), movie(parent_item ? parent_item->movie : nullptr) {}

TreeItem::~TreeItem() {}

void TreeItem::Event(uint32_t, uint32_t, double) {}

}  // namespace kelo
