// The root's script-bound queues: native command replies and text-input results, each moved out under its mutex
// and delivered to global functions outside it, so a handler may queue more (delivered by the next dispatch). The
// handlers hold a tree walk, as the tree's own handlers do (TreeWalk).
#include <mutex>
#include <utility>

#include "engine/tree_root.h"
#include "lua/lua_call.h"

namespace kelo {

namespace {

// With the globals table at `globals` and the function above it: fn(_G, ...pushed by `args`) protected, one
// result discarded. The stack ends as it began.
template <class PushArgs>
void CallGlobalFunction(lua_State* L, int globals, int function, int argCount, PushArgs pushArgs) {
    LuaTraceback handler(L);
    lua_pushvalue(L, function);
    lua_pushvalue(L, globals);
    pushArgs();
    lua_pcall(L, argCount + 1, 1, handler.index());
    lua_pop(L, 1);  // the result or the handler's value
}

}  // namespace

void TreeItemRoot::DispatchCommands() {
    std::vector<PlayerCommand> commands;
    {
        std::lock_guard<std::mutex> lock(commandMutex);
        if (commandQueue.empty()) return;
        commands.swap(commandQueue);
    }
    lua_State* L = luaState;
    if (!L) return;
    // Handlers run outside the tree's walk: what they remove is freed once the last of them returned, so no
    // method of theirs (an argument's metamethod removing its item, say) is left holding a freed item.
    TreeWalk walk;
    for (const PlayerCommand& command : commands) {
        const int top = lua_gettop(L);
        lua_checkstack(L, 8);
        lua_pushglobaltable(L);
        if (lua_getfield(L, top + 1, command.name.c_str()) == LUA_TFUNCTION) {
            CallGlobalFunction(L, top + 1, top + 2, 3, [&] {
                lua_pushlstring(L, command.a.data(), command.a.size());
                lua_pushlstring(L, command.b.data(), command.b.size());
                lua_pushlstring(L, command.c.data(), command.c.size());
            });
        }
        lua_settop(L, top);
    }
}

void TreeItemRoot::DispatchTextInput() {
    EngineVector<TextInputEvent> results;
    {
        std::lock_guard<std::mutex> lock(textMutex);
        if (textQueue.empty()) return;
        results.swap(textQueue);
    }
    lua_State* L = luaState;
    if (!L) return;
    TreeWalk walk;  // as for the commands
    for (const TextInputEvent& result : results) {
        const int top = lua_gettop(L);
        lua_checkstack(L, 8);
        lua_pushglobaltable(L);
        if (lua_getfield(L, top + 1, "onInputText") == LUA_TFUNCTION) {
            CallGlobalFunction(L, top + 1, top + 2, 2, [&] {
                lua_pushinteger(L, result.id);
                lua_pushlstring(L, result.text.data(), result.text.size());
            });
        }
        lua_settop(L, top);
    }
}

PointerState TreeItemRoot::ReadPointer(int64_t slot) {
    if (slot < 0 || slot >= kPointerTableSize) return PointerState();
    std::lock_guard<std::mutex> lock(touchMutex);
    return pointers[slot];
}

bool TreeItemRoot::ReadKeyDown(int64_t key) {
    if (key < 0 || key >= kKeyMapSize) return false;
    std::lock_guard<std::mutex> lock(keyMutex);
    return (keyMap[key] & 1) != 0;
}

}  // namespace kelo
