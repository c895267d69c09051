#pragma once
// The base of every item of the scene tree and the one event entry items talk through.
#include <atomic>
#include <cstdint>

#include "engine/engine_alloc.h"
#include "lua/script_class.h"

namespace kelo {

class TreeItemMovieClip;
class TreeItemMovie;
class TreeItemShape;

// Event types of TreeItem::Event.
enum TreeEvent : uint32_t {
    kEventEnter = 1,  // time: frames from the start of the item's span
    kEventLeave = 2,
    kEventAdvance = 3,  // time: frames since the start of the receiving frame item
    kEventLoad = 4,
    kEventAlign = 5,
};

// Event flags travel down unchanged; every movie clip ORs its message filter into them.
enum TreeEventFlags : uint32_t {
    kFlagNoOnLoad = 1,
    kFlagNoOnUnload = 2,
    kFlagNoOnEnterFrame = 4,
    kFlagNoOnEndScene = 16,
    kFlagFixedBounds = 32,  // message-filter bit: the clip's rectangle never grows
};

class TreeItem : public KeloObject {
public:
    // movie = the parent's movie; null without a parent (a movie instance sets itself).
    TreeItem(TreeItem* parent, TreeItemMovieClip* owner);
    virtual ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    // Slot 2: does nothing here.
    virtual void Event(uint32_t type, uint32_t flags, double time);

    TreeItem* parent;
    TreeItemMovieClip* owner;
    TreeItemMovie* movie;
    uint8_t removed = 0;  // 1 = removed by a script, deleted by its owner's next advance
    // 1 = taken for deletion by an operation under way (TakeForDeletion): no operation links, enters or removes it
    // again, whatever its handlers do before the operation ends; 2 = handed to DestroyTreeItem.
    uint8_t dying = 0;
    // A display item between its Enter and its Leave (clips keep `live`): a second Enter does nothing, so an item
    // sits in its owner's lists once, whatever handlers re-enter its frame meanwhile.
    uint8_t entered = 0;
    // This item as a display item (set by TreeItemShape), null for scenes, layers, frames and sounds: the script
    // methods of display objects reach their item without a run-time type check on every call.
    TreeItemShape* shape = nullptr;
};

// Moves on whenever an item's local matrix or owner link changes, or an item is made or deleted: a world matrix
// cached at one value is still current while the counter holds it. A tree lives on one thread, which always sees
// its own moves, so a plain load and store suffice (no read-modify-write on every setter call).
extern std::atomic<uint64_t> geometryGeneration;

inline uint64_t GeometryGeneration() { return geometryGeneration.load(std::memory_order_relaxed); }
inline void TouchGeometry() {
    geometryGeneration.store(geometryGeneration.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Every item reaches Lua through a TreeItem pointer; methods check the exact class.
template <class T>
struct ScriptBase<T, std::enable_if_t<std::is_base_of_v<TreeItem, T>>> {
    using type = TreeItem;
};

}  // namespace kelo
