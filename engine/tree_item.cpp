#include "engine/tree_item.h"

namespace kelo {

// Starts above 0, the value of a cache never filled.
std::atomic<uint64_t> geometryGeneration{1};

TreeItem::TreeItem(TreeItem* parent_item, TreeItemMovieClip* owner_clip)
    : parent(parent_item), owner(owner_clip), movie(parent_item ? parent_item->movie : nullptr) {
    TouchGeometry();
}

// A new item may take a deleted one's address.
TreeItem::~TreeItem() { TouchGeometry(); }

void TreeItem::Event(uint32_t, uint32_t, double) {}

}  // namespace kelo
