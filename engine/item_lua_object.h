#pragma once
// The Lua objects of scene items: a table with `this` (the item) and `parent` (its owner clip's object), stored in
// the owner's object under the item's light userdata and its instance name. The operations work on the table on
// the top of the stack, which must be the owner clip's object.
#include <cstddef>
#include <cstdint>

struct lua_State;

namespace kelo {

struct Element;
class TreeItem;
class TreeItemMovieClip;

// Instance names are a 32-byte field that need not be terminated.
constexpr size_t kInstanceNameSize = 32;
// The element's instance name as a terminated string (empty without an element).
void CopyInstanceName(const Element* element, char (&out)[kInstanceNameSize + 1]);
// Writes the name into the field, zero-filled, at most 31 characters so that the field stays terminated. Null
// writes an empty name.
void WriteInstanceName(Element* element, const char* name);

// Pushes T: with `reuse` the table still stored under the item's key in the owner's object P (the table on the
// top of the stack), else a new one; its metatable is registry[className] (none when absent), T.this = a new box
// holding the item; with an owner: P[item] = T, P[name] = T when the name is not empty, T.parent = P.
void PushLuaObject(lua_State* L, TreeItemMovieClip* owner, TreeItem* item, const char* name, const char* className,
                   bool reuse);
// T = new table with metatable registry[className] (none when absent), T.this = a new box holding the item; with
// an owner: P[item] = T, P[name] = T when the name is not empty, T.parent = P. The stack is left as it was, or with
// `keep`, when P is a table on the top of the stack, T is left on its top; a kept object's name key is then the
// string at nameIndex when that is not 0 (a string equal to the name, which the caller has checked). Whether T was
// left.
bool CreateLuaObject(lua_State* L, TreeItemMovieClip* owner, TreeItem* item, const char* name, const char* className,
                     bool keep = false, int nameIndex = 0);
// P = the value at the index, T = P[item]: T.this and T.parent cleared, every box of the item zeroed wherever a
// script keeps one, P[name] and P[otherName] dropped when they still refer to T, then P[item] dropped. The object
// is found by the item's key, not by its name: a tween may have changed the working name since the object was made
// (the name it was keyed under is then the original's, which callers pass as otherName).
void RemoveLuaObject(lua_State* L, int index, TreeItem* item, const char* name, const char* otherName = nullptr);
// The same, keeping P[item]: a script's removal unbinds the object at once, the key stays until the item leaves
// (so that the clip's Leave still finds its object for onUnload).
void UnbindLuaObject(lua_State* L, int index, TreeItem* item, const char* name, const char* otherName = nullptr);
// Moves the name key of the item's object in the table on the top of the stack.
void RenameLuaObject(lua_State* L, TreeItem* item, const char* oldName, const char* newName);
// Pushes the field `parent` of the value at the index.
void GetParentField(lua_State* L, int index);

// The engine keeps one thread of its state, the main thread, and the operations above work on that thread's stack.
// A method called from a coroutine (thread L) hands the operation its tables there and takes the result back; the
// coroutine may end and be collected while the objects live on. EngineThreadOf: the thread the item's operations
// use (L itself when the item reaches no state, where they touch no stack). L is the thread of the calling method,
// which has room for the few values pushed here; E's stack is checked when it is another thread.
lua_State* EngineThreadOf(lua_State* L, const TreeItem* item);
// Pushes a copy of the value at L's index onto E's stack.
void PushOnto(lua_State* L, int index, lua_State* E);
// Pushes the field `parent` of the value at L's index onto E's stack.
void PushParentOnto(lua_State* L, int index, lua_State* E);
// Pops the value on the top of E's stack and pushes it onto L's.
void MoveTopTo(lua_State* E, lua_State* L);
// After an operation run with the owner's table on the top of E's stack: pushes onto L its field for the item's
// light userdata (nil without item or object) and takes the table off E's stack, or leaves it under the result when
// E is L. Returns 1, the count of results: a method returns it at once.
int ReturnChildObject(lua_State* L, lua_State* E, const void* item);
// The same with the item's object already on the top of E's stack, above the owner's table.
int ReturnKeptObject(lua_State* L, lua_State* E);

// Pushes the old `this`, the old `parent` and the clip's object (now on top); sets the globals. The object is
// P[clip] of the table P on the top of the stack, or the global of an ownerless clip's name ("game" for the root).
// False, with nothing pushed, when the clip reaches no Lua state.
bool PushHandlerContext(TreeItemMovieClip* clip);
// Pops the object and restores the globals `parent` and `this`.
void PopHandlerContext(TreeItemMovieClip* clip);

// Handler calls on the object at the index (always -1, the object pushed by the handler context), protected with
// the script message handler. A missing method calls nothing; a missing method or a failing call counts as false,
// otherwise the truth of the first result decides.
void CallHandler(lua_State* L, int index, const char* method);
void CallHandlerWithNumber(lua_State* L, int index, const char* method, double number);
bool CallMouseHandler(lua_State* L, int index, const char* method, float x, float y, int64_t pointer, bool phase);
bool CallWheelHandler(lua_State* L, int index, const char* method, float x, float y, int64_t pointer, bool phase,
                      float delta);
bool CallKeyHandler(lua_State* L, int index, const char* method, int32_t key, bool phase);
bool CallAccelerateHandler(lua_State* L, int index, const char* method, float x, float y, float z, bool phase);
// The global function named by the class name, called with the object (protected); an empty name or a global that
// is not a function calls nothing. Raises the Lua error "call_setclass failed. is not a table." when the value at
// the index is not a table: callers outside a Lua call check first.
void CallClassFunction(lua_State* L, int index, const char* className);

}  // namespace kelo
