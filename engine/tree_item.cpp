#include "engine/tree_item.h"

#include "lua/lua_object.h"

namespace kelo {

// Starts above 0, the value of a cache never filled.
std::atomic<uint64_t> geometryGeneration{1};

TreeItem::TreeItem(TreeItem* parent_item, TreeItemMovieClip* owner_clip)
    : parent(parent_item), owner(owner_clip), movie(parent_item ? parent_item->movie : nullptr) {
    TouchGeometry();
}

// Whatever route deletes an item, no script reaches it afterwards: every box of it is zeroed and its objects lose
// `this`, wherever they are kept. A new item may take its address, so cached world matrices start over.
TreeItem::~TreeItem() {
    releaseThis(this);
    TouchGeometry();
}

void TreeItem::Event(uint32_t, uint32_t, double) {}

}  // namespace kelo
