// The parts of a movie clip that the tree builder and the display items use: scene building and the depth-ordered
// display and input lists.
#include <algorithm>

#include "engine/movie_clip.h"
#include "engine/tree_scene.h"

namespace kelo {

namespace {

// The lists are kept in ascending depth, so the place is found by binary search: building a clip of many items
// would otherwise scan the list once per insert.
template <class List, class Item>
void InsertAfterLowerOrEqual(List& list, Item* item) {
    auto it = std::upper_bound(list.begin(), list.end(), item->depth,
                               [](const auto& depth, const auto* other) { return depth < other->depth; });
    list.insert(it, item);
}

template <class List, class Item>
void EraseItem(List& list, Item* item) {
    auto it = std::find(list.begin(), list.end(), item);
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
    auto it = std::find_if(inputList.begin(), inputList.end(),
                           [item](TreeItemMovieClip* clip) { return static_cast<TreeItemShape*>(clip) == item; });
    if (it != inputList.end()) inputList.erase(it);
}

}  // namespace kelo
