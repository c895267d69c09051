// The parts of a movie clip that the tree builder and the display items use: scene building and the depth-ordered
// display and input lists.
#include <algorithm>

#include "engine/movie_clip.h"
#include "engine/tree_scene.h"

namespace kelo {

namespace {

// The lists are kept in ascending depth, so the place is found by binary search: building a clip of many items
// would otherwise scan the list once per insert. A keyframe's items enter in depth order, after the last one.
template <class List, class Item>
void InsertAfterLowerOrEqual(List& list, Item* item) {
    if (list.empty() || list[list.size() - 1]->depth <= item->depth) {
        list.push_back(item);
        return;
    }
    auto it = std::upper_bound(list.begin(), list.end(), item->depth,
                               [](const auto& depth, const auto* other) { return depth < other->depth; });
    list.insert(it, item);
}

// Items mostly leave from the ends (a keyframe's items in depth order); otherwise the item is looked for among the
// entries of its depth, and an entry whose depth changed without a reorder yet is still found by a scan.
template <class List>
void EraseItem(List& list, const TreeItemShape* item) {
    if (list.empty()) return;
    if (list[0] == item) {
        list.erase(list.begin());
        return;
    }
    if (list[list.size() - 1] == item) {
        list.erase(list.end() - 1);
        return;
    }
    auto same = [item](const TreeItemShape* entry) { return entry == item; };
    const auto range =
        std::equal_range(list.begin(), list.end(), item,
                         [](const TreeItemShape* a, const TreeItemShape* b) { return a->depth < b->depth; });
    auto it = std::find_if(range.first, range.second, same);
    if (it == range.second) it = std::find_if(list.begin(), list.end(), same);
    if (it != list.end()) list.erase(it);
}

}  // namespace

void TreeItemMovieClip::BuildScenes(Timeline* const* timelines, size_t count) {
    playState->Reset();
    for (size_t i = 0; i < count; ++i) {
        if (timelines[i]) scenes.push_back(new TreeItemScene(this, timelines[i]));
    }
}

TreeItemScene* TreeItemMovieClip::CurrentScene() const {
    if (scenes.empty()) return nullptr;
    int64_t index = playState ? playState->sceneIndex : 0;
    int64_t n = static_cast<int64_t>(scenes.size());
    index %= n;
    if (index < 0) index += n;
    return scenes[static_cast<size_t>(index)];
}

void TreeItemMovieClip::InsertByDepth(TreeItemShape* item) { InsertAfterLowerOrEqual(displayList, item); }

void TreeItemMovieClip::InsertChildClip(TreeItemMovieClip* child) {
    InsertAfterLowerOrEqual(displayList, static_cast<TreeItemShape*>(child));
    InsertAfterLowerOrEqual(inputList, child);
}

void TreeItemMovieClip::RemoveFromDisplayList(TreeItemShape* item) {
    EraseItem(displayList, item);
    EraseItem(inputList, item);
}

}  // namespace kelo
