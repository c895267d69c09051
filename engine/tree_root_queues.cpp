// The root's script-bound queues: native command replies and text-input results, each moved out under its mutex
// and delivered to global functions outside it, so a handler may queue more (delivered by the next dispatch). The
// handlers hold a tree walk, as the tree's own handlers do (TreeWalk); the lookup of each handler is protected as
// its call is.
#include <mutex>
#include <utility>

#include "engine/tree_root.h"
#include "lua/lua_call.h"

namespace kelo {

namespace {

// One delivery: the global named `name`, when it is a function, called as name(_G, ...what pushArgs pushes).
struct GlobalCall {
    const char* name;
    int (*pushArgs)(lua_State* L, const void* what);
    const void* what;
};

// Runs inside lua_pcall: the global is read with an ordinary read, so a strict globals table that raises for a
// handler the game did not define is reported as a script error like one the handler raises, never thrown into
// the host. Arguments are made here too (an allocation may raise). One result, discarded.
int callGlobalBody(lua_State* L) {
    const auto* call = static_cast<const GlobalCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_pushglobaltable(L);
    if (lua_getfield(L, 1, call->name) != LUA_TFUNCTION) return 0;
    lua_insert(L, 1);  // function, _G
    const int count = call->pushArgs(L, call->what);
    lua_call(L, count + 1, 1);
    return 0;
}

// The call, protected under the script message handler. The stack ends as it began.
void CallGlobal(lua_State* L, const GlobalCall& call) {
    const int top = lua_gettop(L);
    if (!lua_checkstack(L, 8)) return;
    {
        LuaTraceback handler(L);
        lua_pushcfunction(L, callGlobalBody);
        lua_pushlightuserdata(L, const_cast<GlobalCall*>(&call));
        if (lua_pcall(L, 1, 0, handler.index()) != LUA_OK) lua_pop(L, 1);  // the handler's value
    }
    lua_settop(L, top);
}

int pushCommandArgs(lua_State* L, const void* what) {
    const auto& command = *static_cast<const PlayerCommand*>(what);
    lua_pushlstring(L, command.a.data(), command.a.size());
    lua_pushlstring(L, command.b.data(), command.b.size());
    lua_pushlstring(L, command.c.data(), command.c.size());
    return 3;
}

int pushTextInputArgs(lua_State* L, const void* what) {
    const auto& result = *static_cast<const TextInputEvent*>(what);
    lua_pushinteger(L, result.id);
    lua_pushlstring(L, result.text.data(), result.text.size());
    return 2;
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
    // method of theirs (an argument's metamethod removing its item, say) is left holding a freed item. No Lua
    // error crosses this frame: each delivery is protected.
    TreeWalk walk;
    for (const PlayerCommand& command : commands) {
        CallGlobal(L, GlobalCall{command.name.c_str(), pushCommandArgs, &command});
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
    for (const TextInputEvent& result : results) CallGlobal(L, GlobalCall{"onInputText", pushTextInputArgs, &result});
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
