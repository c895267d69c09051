#pragma once
// The top of a player's tree: the root movie clip, through which every item reaches the Lua state and the time
// of the current update. The player's queues and input state join it with the player.
#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/input_events.h"
#include "engine/movie_clip.h"
#include "engine/player_records.h"

struct lua_State;

namespace kelo {

class TreeItemRoot : public TreeItemMovie {
public:
    // No parent, no owner; its own root; mouse-capture count 1.
    TreeItemRoot(const ElementHolder* source, lua_State* L);
    ~TreeItemRoot() override;

    // Calls the global function named by each queued command as name(_G, a, b, c); commands added meanwhile
    // wait for the next dispatch.
    void DispatchCommands();
    // Calls the global onInputText(_G, id, text) for each queued result.
    void DispatchTextInput();

    // Inserts before the first entry of lower or equal priority. A clip holds at most one entry: locking it again
    // replaces its entry.
    void SetMouseLock(TreeItemMovieClip* clip, int32_t priority);
    // Removes the clip's entry, if any.
    void ReleaseMouseLock(TreeItemMovieClip* clip);
    // The clip of the first entry, or null when the list is empty.
    TreeItemMovieClip* MouseLockHolder() const;

    // Copies of the pointer table entry and key map flag under their mutexes; out-of-range numbers read as up
    // and empty.
    PointerState ReadPointer(int64_t slot);
    bool ReadKeyDown(int64_t key);

    lua_State* luaState;
    PointerState pointers[kPointerTableSize];  // slots 0-3 in use; touchMutex
    uint8_t keyMap[kKeyMapSize] = {};          // down flag per key code; keyMutex
    AccelEvent lastAccel;
    EngineVector<kelo::KeyEvent> keyQueue;
    std::mutex keyMutex;
    EngineVector<TouchEvent> touchQueue;
    std::mutex touchMutex;
    EngineVector<AccelEvent> accelQueue;  // main thread only, no mutex
    EngineVector<TextInputEvent> textQueue;
    std::mutex textMutex;
    std::vector<PlayerCommand> commandQueue;  // general heap: filled from any thread
    std::mutex commandMutex;
    EngineVector<MouseLockEntry> mouseLocks;  // descending priority
    Rect canvasRect;
    double deltaTime = 0.0;  // seconds of the current advance
};

// The Lua state an item reaches through its movie's root; null when the item is not under a root. Inline: every
// method that runs a tree operation asks it.
inline lua_State* GetItemLuaState(const TreeItem* item) {
    if (!item || !item->movie || !item->movie->root) return nullptr;
    return item->movie->root->luaState;
}

}  // namespace kelo
