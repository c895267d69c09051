#include "engine/tree_item.h"

#include "lua/lua_object.h"

namespace kelo {

TreeItem::TreeItem(TreeItem* parent_item, TreeItemMovieClip* owner_clip)
    : parent(parent_item), owner(owner_clip), movie(parent_item ? parent_item->movie : nullptr) {}

// Whatever route deletes an item, no script reaches it afterwards: every box of it is zeroed and its objects lose
// `this`, wherever they are kept.
TreeItem::~TreeItem() { releaseThis(this); }

void TreeItem::Event(uint32_t, uint32_t, double) {}

}  // namespace kelo
