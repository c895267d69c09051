#include "engine/tree_root.h"

namespace kelo {

TreeItemRoot::TreeItemRoot(const ElementHolder* source, lua_State* L)
    : TreeItemMovie(nullptr, nullptr, source), luaState(L) {
    root = this;
    mouseCaptureCount = 1;
}

TreeItemRoot::~TreeItemRoot() {}

}  // namespace kelo
