#pragma once
// The top of a player's tree: the root movie clip, through which every item reaches the Lua state and the time
// of the current update. The player's queues and input state join it with the player.
#include <cstdint>

#include "engine/movie_clip.h"

struct lua_State;

namespace kelo {

class TreeItemRoot : public TreeItemMovie {
public:
    // No parent, no owner; its own root; mouse-capture count 1.
    TreeItemRoot(const ElementHolder* source, lua_State* L);
    ~TreeItemRoot() override;

    lua_State* luaState;
    double deltaTime = 0.0;  // seconds of the current advance
};

// The Lua state an item reaches through its movie's root; null when the item is not under a root.
lua_State* GetItemLuaState(const TreeItem* item);

}  // namespace kelo
