#include "engine/tree_root.h"

namespace kelo {

TreeItemRoot::TreeItemRoot(const ElementHolder* source, lua_State* L)
    : TreeItemMovie(nullptr, nullptr, source), luaState(L) {
    root = this;
    mouseCaptureCount = 1;
}

TreeItemRoot::~TreeItemRoot() {}

lua_State* GetItemLuaState(const TreeItem* item) {
    if (!item || !item->movie || !item->movie->root) return nullptr;
    return item->movie->root->luaState;
}

}  // namespace kelo
