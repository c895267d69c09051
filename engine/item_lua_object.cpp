#include "engine/item_lua_object.h"

#include "engine/log_problem.h"

#include <cstring>
#include <lua.hpp>

#include "engine/log_problem.h"
#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "lua/lua_call.h"
#include "lua/lua_object.h"
#include "lua/script_log.h"

namespace kelo {

namespace {

// True when the index names a value on the stack (relative indices included).
bool onStack(lua_State* L, int index) {
    const int top = lua_gettop(L);
    return index > 0 ? index <= top : index < 0 && -index <= top;
}

// Globals are read and written raw: this runs outside any protected call, where a script's metamethods on the
// globals table (a strict mode, say) would raise into the engine.
void rawGetGlobal(lua_State* L, const char* name) {
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

// Pops the value on the top into the global.
void rawSetGlobal(lua_State* L, const char* name) {
    lua_pushglobaltable(L);
    lua_pushstring(L, name);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
}

// Pushes t[key] of the table at the (absolute) index, nil for anything that is not a table.
void rawGetField(lua_State* L, int index, const char* key) {
    if (lua_istable(L, index)) {
        lua_pushstring(L, key);
        lua_rawget(L, index);
    } else {
        lua_pushnil(L);
    }
}

void rawGetItem(lua_State* L, int index, const void* item) {
    if (lua_istable(L, index)) {
        lua_rawgetp(L, index, item);
    } else {
        lua_pushnil(L);
    }
}

// Pushes an item's name. Names come from reused buffers: Lua's cache of C strings, keyed by the string's address,
// would compare each with the last text at that address and miss.
void pushName(lua_State* L, const char* name) { lua_pushlstring(L, name, std::strlen(name)); }

// The name of an ownerless clip's global; the player names its root "game".
void ownerlessName(const TreeItemMovieClip* clip, char (&out)[kInstanceNameSize + 1]) {
    CopyInstanceName(clip->working.element, out);
    if (!out[0]) std::strcpy(out, "game");
}

// The protected part of a handler call, arguments (object, method name, args...). The method is looked up with an
// ordinary read, so metamethods run (and may fail) only under the protected call. Returns (called, first result).
int handlerTrampoline(lua_State* L) {
    const int argc = lua_gettop(L) - 2;
    lua_pushvalue(L, 2);
    lua_gettable(L, 1);
    if (!lua_isfunction(L, -1)) {
        lua_pushboolean(L, 0);
        lua_pushnil(L);
        return 2;
    }
    lua_replace(L, 2);  // object, function, args...
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_replace(L, 1);
    lua_replace(L, 2);  // function, object, args...
    lua_call(L, argc + 1, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, -2);
    return 2;
}

// Arguments (object, class function name): calls the global of that name with the object when it is a function.
int classTrampoline(lua_State* L) {
    lua_getglobal(L, lua_tostring(L, 2));
    if (!lua_isfunction(L, -1)) {
        // Allowed, but a mistyped class (or one defined after the clip was built) is otherwise silent.
        LogNoteOnce("class %s: no global function of that name when the clip was built; not called",
                    lua_tostring(L, 2));
        return 0;
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
    return 0;
}

// One argument value of a handler call.
struct HandlerArg {
    enum Kind { kNumber, kInteger, kBoolean } kind;
    double number;
    int64_t integer;
};

// Whether an ordinary read of object[method] could give a function, decided with raw reads only: the lookup
// follows __index tables as Lua does and answers "maybe" as soon as a function or a metamethod other than a table
// takes part. Most clips have no handler for most events; they are then skipped without a protected call.
bool mayHaveHandler(lua_State* L, int object, const char* method) {
    lua_pushvalue(L, object);
    bool maybe = false;
    for (int hops = 0; hops < 100; ++hops) {  // Lua gives up on longer __index chains too
        lua_pushstring(L, method);
        const int type = lua_rawget(L, -2);
        if (type != LUA_TNIL) {
            maybe = type == LUA_TFUNCTION;
            lua_pop(L, 1);
            break;
        }
        lua_pop(L, 1);
        if (!lua_getmetatable(L, -1)) break;  // no metatable: absent
        lua_pushliteral(L, "__index");
        const int index = lua_rawget(L, -2);
        lua_remove(L, -2);  // the metatable
        if (index == LUA_TNIL) {
            lua_pop(L, 1);
            break;
        }
        lua_remove(L, -2);  // the table just searched
        if (index != LUA_TTABLE) {
            maybe = true;  // a function or another object decides
            break;
        }
        if (hops == 99) maybe = true;
    }
    lua_pop(L, 1);
    return maybe;
}

// A failing handler counts as not handled, whatever a script's own `traceback` message handler returns.
bool callHandler(lua_State* L, int index, const char* method, const HandlerArg* args, int argc) {
    if (!L || !method || !onStack(L, index)) return false;
    const int object = lua_absindex(L, index);
    if (!lua_istable(L, object)) return false;
    lua_checkstack(L, argc + 8);
    if (!mayHaveHandler(L, object, method)) return false;
    LuaTraceback guard(L);
    lua_pushcfunction(L, handlerTrampoline);
    lua_pushvalue(L, object);
    lua_pushstring(L, method);
    for (int i = 0; i < argc; ++i) {
        switch (args[i].kind) {
            case HandlerArg::kNumber:
                lua_pushnumber(L, args[i].number);
                break;
            case HandlerArg::kInteger:
                lua_pushinteger(L, args[i].integer);
                break;
            case HandlerArg::kBoolean:
                lua_pushboolean(L, args[i].integer != 0);
                break;
        }
    }
    if (lua_pcall(L, argc + 2, 2, guard.index()) != LUA_OK) {
        lua_pop(L, 1);
        return false;
    }
    const bool handled = lua_toboolean(L, -2) && lua_toboolean(L, -1);
    lua_pop(L, 2);
    return handled;
}

HandlerArg Number(double value) { return HandlerArg{HandlerArg::kNumber, value, 0}; }
HandlerArg Float(float value) { return HandlerArg{HandlerArg::kNumber, static_cast<double>(value), 0}; }
HandlerArg Integer(int64_t value) { return HandlerArg{HandlerArg::kInteger, 0.0, value}; }
HandlerArg Boolean(bool value) { return HandlerArg{HandlerArg::kBoolean, 0.0, value ? 1 : 0}; }

}  // namespace

void CopyInstanceName(const Element* element, char (&out)[kInstanceNameSize + 1]) {
    out[0] = 0;
    if (!element) return;
    const size_t n = strnlen(element->name, kInstanceNameSize);
    std::memcpy(out, element->name, n);
    out[n] = 0;
}

namespace {

// Gives the table on top the class's metatable; with clear, a class that is not there takes its metatable away.
void setClassMetatable(lua_State* L, const char* className, bool clear) {
    if (luaL_getmetatable(L, className ? className : "") == LUA_TTABLE) {
        lua_setmetatable(L, -2);
        return;
    }
    lua_pop(L, 1);
    if (clear) {
        lua_pushnil(L);
        lua_setmetatable(L, -2);
    }
}

// The object on top's field `parent`: the parent's table at the index.
void setParentField(lua_State* L, int parentIndex) {
    pushParentName(L);
    lua_pushvalue(L, parentIndex);
    lua_rawset(L, -3);
}

}  // namespace

void PushLuaObject(lua_State* L, TreeItemMovieClip* owner, TreeItem* item, const char* name, const char* className,
                   bool reuse) {
    lua_checkstack(L, 6);
    const int parentIndex = lua_gettop(L);
    const bool hasParent = owner && parentIndex > 0 && lua_istable(L, parentIndex);
    bool reused = false;
    if (reuse && hasParent) {
        rawGetItem(L, parentIndex, item);
        reused = lua_istable(L, -1);
        if (!reused) lua_pop(L, 1);
    }
    // Every allocation (the name, the table, the box) comes before the first set into the parent: a finaliser the
    // collector runs meanwhile finds no trace of the object, and the caller reads the item again afterwards.
    const bool named = hasParent && name && name[0];
    if (named) {
        pushName(L, name);
        if (reused) lua_insert(L, -2);
    }
    // Room for `this` and `parent` at once: two growths of its hash part saved on every object made.
    if (!reused) lua_createtable(L, 0, 2);
    setClassMetatable(L, className, reused);
    setThis(L, -1, item);
    if (hasParent) {
        lua_pushvalue(L, -1);
        lua_rawsetp(L, parentIndex, item);
        if (named) {
            lua_pushvalue(L, -2);
            lua_pushvalue(L, -2);
            lua_rawset(L, parentIndex);
            lua_remove(L, -2);
        }
        setParentField(L, parentIndex);
    }
}

bool CreateLuaObject(lua_State* L, TreeItemMovieClip* owner, TreeItem* item, const char* name, const char* className,
                     bool keep, int nameIndex) {
    if (!L || !item) return false;
    lua_checkstack(L, 6);
    const int parentIndex = lua_gettop(L);
    if (!owner || parentIndex == 0 || !lua_istable(L, parentIndex)) {
        PushLuaObject(L, owner, item, name, className, false);
        lua_pop(L, 1);
        return false;
    }
    // A name made as a string goes under the table, so that the last set takes both off the stack, and so that the
    // string is made (and the collector may step, running finalisers) before the owner holds the table. The sets are
    // those of PushLuaObject, the parent's keys in the same order.
    const bool named = name && name[0];
    const bool nameUnder = named && !(keep && nameIndex);
    if (nameUnder) pushName(L, name);
    lua_createtable(L, 0, 2);
    setClassMetatable(L, className, false);
    setThis(L, parentIndex + 1 + nameUnder, item);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, parentIndex, item);
    setParentField(L, parentIndex);
    if (!keep) {
        if (named) {
            lua_rawset(L, parentIndex);
        } else {
            lua_pop(L, 1);
        }
        return false;
    }
    if (named) {
        lua_pushvalue(L, nameUnder ? -2 : nameIndex);
        lua_pushvalue(L, -2);
        lua_rawset(L, parentIndex);
        if (nameUnder) lua_remove(L, -2);
    }
    return true;
}

namespace {

// Names are a few characters: compared in line, where the library's comparison spends more on its setup.
bool SameName(const char* a, const char* b) {
    for (; *a == *b; ++a, ++b) {
        if (!*a) return true;
    }
    return false;
}

// Pushes the name as a key to drop, or nothing for an empty name; whether it pushed.
bool pushNameKey(lua_State* L, const char* name) {
    if (!name || !name[0]) return false;
    pushName(L, name);
    return true;
}

// Drops the parent's key at the index when it still names the object (a table, told by its address). Leaves the
// value it read on the stack, which the caller clears with the rest.
void dropNameKey(lua_State* L, int parentIndex, int key, const void* object) {
    lua_pushvalue(L, key);
    if (lua_rawget(L, parentIndex) == LUA_TTABLE && lua_topointer(L, -1) == object) {
        lua_pushvalue(L, key);
        lua_pushnil(L);
        lua_rawset(L, parentIndex);
    }
}

void dropLuaObject(lua_State* L, int index, TreeItem* item, const char* name, const char* otherName, bool keepKey) {
    if (!item) return;
    const void* released = nullptr;
    const int top = L ? lua_gettop(L) : 0;
    // The parent's table, by a relative index (the callers' -1) or an absolute one.
    const int parentIndex = index < 0 && -index <= top ? top + 1 + index : index > 0 && index <= top ? index : 0;
    if (parentIndex && lua_istable(L, parentIndex)) {
        lua_checkstack(L, 8);
        // An item whose entry is not a table (it never had an object) only loses its light-userdata key.
        if (lua_rawgetp(L, parentIndex, item) == LUA_TTABLE) {
            const int object = top + 1;
            // Every key is pushed first: from the release on nothing allocates, so no finaliser can box the item
            // again before the end. `parent` goes last, to be taken off the top as the object's field is cleared.
            int keys = 0;
            const int nameKey = pushNameKey(L, name) ? object + ++keys : 0;
            const bool other = otherName && (!name || !SameName(name, otherName));
            const int otherKey = other && pushNameKey(L, otherName) ? object + ++keys : 0;
            pushParentName(L);
            const void* table = lua_topointer(L, object);
            released = clearThisOfTable(L, object, table, ScriptTag<TreeItem>());
            lua_pushnil(L);
            lua_rawset(L, object);
            if (nameKey || otherKey) {
                if (nameKey) dropNameKey(L, parentIndex, nameKey, table);
                if (otherKey) dropNameKey(L, parentIndex, otherKey, table);
            }
        }
        lua_settop(L, top);
        if (!keepKey) {
            lua_pushnil(L);
            lua_rawsetp(L, parentIndex, item);
        }
    }
    // Boxes a script took out of the object (or an object no longer in this table) die with it as well; when the
    // object's own box named the item, its release has done that.
    if (released != static_cast<const ScriptBaseOf<TreeItem>*>(item)) releaseThis(item);
}

}  // namespace

void RemoveLuaObject(lua_State* L, int index, TreeItem* item, const char* name, const char* otherName) {
    dropLuaObject(L, index, item, name, otherName, false);
}

void UnbindLuaObject(lua_State* L, int index, TreeItem* item, const char* name, const char* otherName) {
    dropLuaObject(L, index, item, name, otherName, true);
}

void RenameLuaObject(lua_State* L, TreeItem* item, const char* oldName, const char* newName) {
    if (!L || !item) return;
    const int parentIndex = lua_gettop(L);
    if (parentIndex == 0 || !lua_istable(L, parentIndex)) return;
    lua_checkstack(L, 6);
    // Both names are made before the object is read: from the read on nothing allocates, so no finaliser can remove
    // the item between the read and the sets.
    const bool hasOld = oldName && oldName[0];
    const bool hasNew = newName && newName[0];
    if (hasOld) pushName(L, oldName);
    if (hasNew) pushName(L, newName);
    const int oldKey = parentIndex + 1;
    const int newKey = parentIndex + 1 + (hasOld ? 1 : 0);
    rawGetItem(L, parentIndex, item);
    if (hasOld) {
        lua_pushvalue(L, oldKey);
        lua_rawget(L, parentIndex);
        const bool same = lua_rawequal(L, -1, -2) || (lua_isnil(L, -1) && lua_isnil(L, -2));
        lua_pop(L, 1);
        if (same) {
            lua_pushvalue(L, oldKey);
            lua_pushnil(L);
            lua_rawset(L, parentIndex);
        }
    }
    if (hasNew) {
        lua_pushvalue(L, newKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, parentIndex);
    }
    lua_settop(L, parentIndex);
}

void GetParentField(lua_State* L, int index) {
    // A positive index that names a table is on the stack (past the top it names none).
    if (lua_type(L, index) != LUA_TTABLE || (index < 0 && !onStack(L, index))) {
        lua_pushnil(L);
        return;
    }
    const int object = index > 0 ? index : lua_absindex(L, index);
    pushParentName(L);
    lua_rawget(L, object);
}

lua_State* EngineThreadOf(lua_State* L, const TreeItem* item) {
    lua_State* engine = GetItemLuaState(item);
    return engine ? engine : L;
}

// L is a method's thread, with room for the few values a method pushes (Lua gives a C function LUA_MINSTACK): only
// another thread's stack is checked.
void PushOnto(lua_State* L, int index, lua_State* E) {
    if (E == L) {
        lua_pushvalue(L, index);
        return;
    }
    lua_checkstack(E, 4);
    lua_pushvalue(L, index);
    lua_xmove(L, E, 1);
}

void PushParentOnto(lua_State* L, int index, lua_State* E) {
    if (E != L) lua_checkstack(E, 4);
    GetParentField(L, index);
    if (E != L) lua_xmove(L, E, 1);
}

void MoveTopTo(lua_State* E, lua_State* L) {
    if (E == L) return;
    lua_checkstack(L, 2);
    lua_xmove(E, L, 1);
}

int ReturnChildObject(lua_State* L, lua_State* E, const void* item) {
    if (item && lua_type(E, -1) == LUA_TTABLE) {
        lua_rawgetp(E, -1, item);
    } else {
        lua_pushnil(E);
    }
    return ReturnKeptObject(L, E);
}

int ReturnKeptObject(lua_State* L, lua_State* E) {
    // On the method's own thread the owner's table stays under the result, which alone is returned.
    if (E == L) return 1;
    lua_xmove(E, L, 1);
    lua_pop(E, 1);
    return 1;
}

bool PushHandlerContext(TreeItemMovieClip* clip) {
    lua_State* L = GetItemLuaState(clip);
    if (!L) return false;
    lua_checkstack(L, 8);
    const int parentIndex = lua_gettop(L);
    rawGetGlobal(L, "this");
    rawGetGlobal(L, "parent");
    if (clip->parent) {
        if (parentIndex > 0) {
            rawGetItem(L, parentIndex, clip);
        } else {
            lua_pushnil(L);
        }
    } else {
        char name[kInstanceNameSize + 1];
        ownerlessName(clip, name);
        rawGetGlobal(L, name);
    }
    lua_pushvalue(L, -1);
    rawSetGlobal(L, "this");
    rawGetField(L, lua_gettop(L), "parent");
    rawSetGlobal(L, "parent");
    return true;
}

void PopHandlerContext(TreeItemMovieClip* clip) {
    lua_State* L = GetItemLuaState(clip);
    if (!L || lua_gettop(L) < 3) return;
    lua_pop(L, 1);
    rawSetGlobal(L, "parent");
    rawSetGlobal(L, "this");
}

void CallHandler(lua_State* L, int index, const char* method) { callHandler(L, index, method, nullptr, 0); }

void CallHandlerWithNumber(lua_State* L, int index, const char* method, double number) {
    const HandlerArg args[] = {Number(number)};
    callHandler(L, index, method, args, 1);
}

bool CallMouseHandler(lua_State* L, int index, const char* method, float x, float y, int64_t pointer, bool phase) {
    const HandlerArg args[] = {Float(x), Float(y), Integer(pointer), Boolean(phase)};
    return callHandler(L, index, method, args, 4);
}

bool CallWheelHandler(lua_State* L, int index, const char* method, float x, float y, int64_t pointer, bool phase,
                      float delta) {
    const HandlerArg args[] = {Float(x), Float(y), Integer(pointer), Boolean(phase), Float(delta)};
    return callHandler(L, index, method, args, 5);
}

bool CallKeyHandler(lua_State* L, int index, const char* method, int32_t key, bool phase) {
    const HandlerArg args[] = {Integer(key), Boolean(phase)};
    return callHandler(L, index, method, args, 2);
}

bool CallAccelerateHandler(lua_State* L, int index, const char* method, float x, float y, float z, bool phase) {
    const HandlerArg args[] = {Float(x), Float(y), Float(z), Boolean(phase)};
    return callHandler(L, index, method, args, 4);
}

void CallClassFunction(lua_State* L, int index, const char* className) {
    if (!L) return;
    const int object = onStack(L, index) ? lua_absindex(L, index) : 0;
    if (!object || !lua_istable(L, object)) {
        LuaErrorHandler(L);
        luaL_error(L, "call_setclass failed. is not a table.");
        return;
    }
    if (!className || !className[0]) return;
    lua_checkstack(L, 6);
    LuaTraceback guard(L);
    lua_pushcfunction(L, classTrampoline);
    lua_pushvalue(L, object);
    lua_pushstring(L, className);
    if (lua_pcall(L, 2, 0, guard.index()) != LUA_OK) lua_pop(L, 1);
}

}  // namespace kelo
