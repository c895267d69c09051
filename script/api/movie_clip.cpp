// Methods of movie clips and movies: playback, input, run-time children, drawing, camera and viewport, flags,
// removal and depth, shape queries and the tile map.
#include <cstring>
#include <lua.hpp>
#include <typeinfo>
#include <vector>

#include "engine/item_lua_object.h"
#include "engine/context.h"
#include "engine/movie_clip.h"
#include "engine/tile_map.h"
#include "engine/tree_root.h"
#include "engine/tree_scene.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

// The clip's table on the top of the engine's stack, where the operations register the objects of new children
// (also when the method runs in a coroutine); returns that stack's thread.
lua_State* PushSelf(lua_State* L, const TreeItemMovieClip& clip) {
    lua_State* E = EngineThreadOf(L, &clip);
    if (E != L) lua_checkstack(E, 8);
    PushOnto(L, 1, E);
    return E;
}

int CreateEmptyMovieClip(lua_State* L, TreeItemMovieClip& clip) {
    const char* name = luaL_optstring(L, 2, "");
    lua_State* E = PushSelf(L, clip);
    return ReturnChildObject(L, E, clip.CreateEmptyMovieClip(name));
}

int AddShapeImage(lua_State* L, TreeItemMovieClip& clip) {
    const char* name = luaL_checkstring(L, 2);
    lua_State* E = PushSelf(L, clip);
    return ReturnChildObject(L, E, static_cast<TreeItem*>(clip.AddShapeImage(name)));
}

int CreateObject(lua_State* L, TreeItemMovieClip& clip) {
    const char* name = luaL_checkstring(L, 3);
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_State* E = PushSelf(L, clip);
    return ReturnChildObject(L, E, static_cast<TreeItem*>(clip.CreateObject(ref, name)));
}

// object.arg = value, an ordinary set (a class's __newindex runs), under a protected call.
int setArgField(lua_State* L) {
    lua_setfield(L, 1, "arg");
    return 0;
}

// Raises the error value on the top of E (the engine's thread) on L, after taking the clip's table that PushSelf
// left on E under it.
[[noreturn]] void RaiseFromEngineThread(lua_State* L, lua_State* E) {
    if (E != L) {
        lua_xmove(E, L, 1);
        lua_pop(E, 1);
    }
    lua_error(L);
    __builtin_unreachable();
}

// Enter, the optional `arg`, then Load: onLoad already sees arg. nameIndex: the place of an argument string equal to
// the child's name (0: none).
int EnterAdded(lua_State* L, TreeItemMovieClip& clip, TreeItem* child, int argIndex, int nameIndex = 0) {
    // Asked before the clip's table goes on the stack, where it could take the place of a missing argument.
    const bool hasArg = lua_gettop(L) >= argIndex;
    lua_State* E = PushSelf(L, clip);
    // An image symbol's Load does nothing: without an `arg` to set no script runs between its Enter and the return,
    // so the object the Enter made is the one its owner's table holds, handed back without looking it up. On this
    // thread its name key is the argument itself, not a string made again from the item's copy.
    if (child && !hasArg && typeid(*child) == typeid(TreeItemShapeSymbol)) {
        bool kept;
        {
            TreeWalk walk;
            kept = static_cast<TreeItemShapeSymbol*>(child)->Enter(true, E == L ? nameIndex : 0);
        }
        return kept ? ReturnKeptObject(L, E) : ReturnChildObject(L, E, child);
    }
    if (child) {
        bool failed = false;
        {
            TreeWalk walk;
            child->Event(kEventEnter, clip.messageFilter, 0.0);
            if (hasArg) {
                lua_pushlightuserdata(E, child);
                if (lua_rawget(E, -2) == LUA_TTABLE) {
                    PushOnto(L, argIndex, E);
                    lua_pushcfunction(E, setArgField);
                    lua_insert(E, -3);
                    failed = lua_pcall(E, 2, 0, 0) != LUA_OK;  // leaves the error value when it fails
                } else {
                    lua_pop(E, 1);
                }
            }
            if (!failed) child->Event(kEventLoad, clip.messageFilter, 0.0);
        }
        // The set's error (a class __newindex that raises) is the method's, raised once the walk has ended: the
        // walk is engine state, which no Lua error may leave behind. The child stays entered, without its Load.
        if (failed) RaiseFromEngineThread(L, E);
    }
    return ReturnChildObject(L, E, child);
}

int AddSymbol(lua_State* L, TreeItemMovieClip& clip, int symbolType, int nameType) {
    // Strings, the usual names, are read as they are (luaL_checkstring's and luaL_optstring's checks cost as much
    // again); anything else as those read it.
    const char* symbolName = symbolType == LUA_TSTRING ? lua_tolstring(L, 2, nullptr) : luaL_checkstring(L, 2);
    size_t length = 0;
    const char* name = nameType == LUA_TSTRING ? lua_tolstring(L, 3, &length) : luaL_optstring(L, 3, "");
    ISymbol* symbol = TreeItemMovieClip::FindSymbol(&clip, symbolName);
    // The script gets no item back; the verbose log says why.
    if (!symbol)
        if (IContext* context = GetContext()) context->Log("AddSymbol:%s: no symbol of that name", symbolName);
    TreeItem* child = clip.AddSymbol(symbol, name);
    // The item keeps the name whole when it fits its field (31 bytes) and holds no zero byte.
    const bool whole = length && length < kInstanceNameSize && std::strlen(name) == length;
    return EnterAdded(L, clip, child, 4, whole ? 3 : 0);
}

// The adapter of AddSymbol, a game's most frequent maker: the two names' types are read once, before the clip is
// taken, and a number given for either is converted then (converting allocates, and an allocation may run a
// finaliser that removes the clip).
int AddSymbolMethod(lua_State* L) {
    const int symbolType = lua_type(L, 2), nameType = lua_type(L, 3);
    if (symbolType == LUA_TNUMBER) lua_tolstring(L, 2, nullptr);
    if (nameType == LUA_TNUMBER) lua_tolstring(L, 3, nullptr);
    TreeItemMovieClip* clip = Self<TreeItemMovieClip>(L);
    return clip ? AddSymbol(L, *clip, symbolType, nameType) : 0;
}

int AddSymbolWithKey(lua_State* L, TreeItemMovieClip& clip) {
    const double key = luaL_checknumber(L, 2);
    const char* name = luaL_checkstring(L, 3);
    TreeItem* child = clip.AddSymbolWithKey(static_cast<uint32_t>(saturateToInt64(key)), name);
    return EnterAdded(L, clip, child, 4);
}

int AddMovie(lua_State* L, TreeItemMovieClip& clip) {
    const char* file = luaL_checkstring(L, 2);
    const char* name = luaL_checkstring(L, 3);
    const bool unique = lua_toboolean(L, 4) != 0;
    lua_State* E = PushSelf(L, clip);
    return ReturnChildObject(L, E, static_cast<TreeItem*>(clip.AddMovie(file, name, unique)));
}

int AddLabel(lua_State* L, TreeItemMovieClip& clip) {
    const float width = static_cast<float>(luaL_checknumber(L, 2));
    const float height = static_cast<float>(luaL_checknumber(L, 3));
    const char* font = luaL_checkstring(L, 4);
    const char* text = luaL_checkstring(L, 5);
    const int32_t size = saturateToInt32(static_cast<double>(luaL_checkinteger(L, 6)));
    const auto align = static_cast<uint8_t>(luaL_checkinteger(L, 7));
    const char* name = luaL_checkstring(L, 8);
    lua_State* E = PushSelf(L, clip);
    return ReturnChildObject(L, E, static_cast<TreeItem*>(clip.AddLabel(font, text, size, align, name, width, height)));
}

// The item is read before the clip is taken: its `this` may come through a metamethod that moves or removes
// either of them.
void ReadChild(lua_State* L, TreeItemShape*& item) {
    // Values that cannot hold an object give none rather than an indexing error.
    const int type = lua_type(L, 2);
    item = type == LUA_TTABLE || type == LUA_TUSERDATA ? Self<TreeItemShape>(L, 2) : nullptr;
}

// Whether the method's own object (argument 1) still holds the clip, read raw: its `this` is cleared when the clip
// leaves, and no metamethod runs here.
bool StillBound(lua_State* L, const TreeItemMovieClip& clip) {
    const void* tag = ScriptTag<TreeItem>();
    bool set = false;
    void* native = lua_type(L, 1) == LUA_TTABLE ? setThisOf(L, 1, tag, set) : toThisBox(L, 1, tag);
    return native == static_cast<const TreeItem*>(&clip);
}

int AddChild(lua_State* L, TreeItemMovieClip& clip, TreeItemShape* const& item) {
    if (!item || item->removed || item->dying) return 0;
    // The root cannot move, and a clip under itself or its own descendant would make a cycle.
    auto* moving = dynamic_cast<TreeItemMovieClip*>(item);
    if (!item->owner || (moving && clip.IsSelfOrOwner(moving))) return 0;
    lua_State* E = EngineThreadOf(L, &clip);
    lua_checkstack(E, 8);
    PushParentOnto(L, 2, E);
    // The item's onUnload may clear or remove clips: nothing is deleted before the item is attached, and an item
    // (or clip) its handlers took for deletion is not attached.
    TreeWalk walk;
    const bool detached = DetachFromOwner(item, clip.messageFilter);
    lua_pop(E, 1);
    if (!detached) {
        // A handler of the Leave placed the item again: it stays there.
        lua_pushnil(L);
        return 1;
    }
    PushSelf(L, clip);
    // The Leave allocates and runs handlers: a clip moved meanwhile has another object, and the one on the stack is
    // dead, so the item would be registered where no script finds it.
    if (item->dying || clip.dying || !StillBound(L, clip)) {
        // Left and in no list: it goes with the operation.
        if (TakeForDeletion(item)) DestroyTreeItem(item);
        lua_pop(E, 1);
        lua_pushnil(L);
        return 1;
    }
    clip.AttachChild(item);
    return ReturnChildObject(L, E, static_cast<TreeItem*>(item));
}

int ChangeSymbolAll(lua_State* L, TreeItemMovieClip& clip) {
    const char* from = luaL_checkstring(L, 2);
    const char* to = luaL_checkstring(L, 3);
    lua_State* E = PushSelf(L, clip);
    clip.ChangeSymbolAll(from, to);
    lua_pop(E, 1);
    return 0;
}

int Remove(lua_State* L, TreeItemMovieClip& clip) {
    lua_State* E = EngineThreadOf(L, &clip);
    lua_checkstack(E, 8);
    PushParentOnto(L, 1, E);
    clip.Remove();
    lua_pop(E, 1);
    return 0;
}

int Clear(lua_State* L, TreeItemMovieClip& clip) {
    lua_State* E = EngineThreadOf(L, &clip);
    lua_checkstack(E, 8);
    PushParentOnto(L, 1, E);
    clip.Clear();
    lua_pop(E, 1);
    return 0;
}

int SetZOrder(lua_State* L, TreeItemMovieClip& clip) {
    clip.SetZOrder(getInt(L, 2));
    return 0;
}

// Drawing.

int ClearCanvas(lua_State*, TreeItemMovieClip& clip) {
    clip.ClearCanvas();
    return 0;
}

int SetLineStyle(lua_State* L, TreeItemMovieClip& clip) {
    clip.lineWidth = getFloat(L, 2);
    clip.lineColor = static_cast<uint32_t>(getInt(L, 3));
    return 0;
}

int SetLineStyleRGBA(lua_State* L, TreeItemMovieClip& clip) {
    clip.lineWidth = getFloat(L, 2);
    const uint32_t r = static_cast<uint32_t>(getInt(L, 3)), g = static_cast<uint32_t>(getInt(L, 4));
    const uint32_t b = static_cast<uint32_t>(getInt(L, 5)), a = static_cast<uint32_t>(getInt(L, 6));
    clip.lineColor = (a << 24) | (r << 16) | (g << 8) | b;
    return 0;
}

int MoveTo(lua_State* L, TreeItemMovieClip& clip) {
    clip.penPosition = Point{getFloat(L, 2), getFloat(L, 3)};
    return 0;
}

void ReadPoints(lua_State* L, std::vector<Point>& points) { points = ReadPointArray(getStackRef(L, 2)); }

int LineTo(lua_State*, TreeItemMovieClip& clip, const std::vector<Point>& points) {
    clip.LineTo(points);
    return 0;
}

int Circle(lua_State* L, TreeItemMovieClip& clip) {
    clip.Circle(getFloat(L, 2), getFloat(L, 3));
    return 0;
}

int Triangle(lua_State* L, TreeItemMovieClip& clip) {
    clip.Triangle(getFloat(L, 2), getFloat(L, 3), getFloat(L, 4), getFloat(L, 5));
    return 0;
}

int Rectangle(lua_State* L, TreeItemMovieClip& clip) {
    clip.Rectangle(getFloat(L, 2), getFloat(L, 3));
    return 0;
}

int SetSpriteMode(lua_State* L, TreeItemMovieClip& clip) {
    clip.spriteMode = getBool(L, 2) ? 1 : 0;
    return 0;
}

int IsSpriteMode(lua_State* L, TreeItemMovieClip& clip) { return pushBool(L, clip.spriteMode != 0); }

// Queries.

// The result table is made before the clip is read again: making it may run a finaliser that removes the clip.
int GetShapeData(lua_State* L, TreeItemMovieClip&) {
    const char* layer = luaL_checkstring(L, 2);
    const int32_t frame = saturateToInt32(static_cast<double>(luaL_checkinteger(L, 3)));
    lua_newtable(L);
    if (TreeItemMovieClip* clip = Self<TreeItemMovieClip>(L)) clip->GetShapeData(L, layer, frame);
    return 1;
}

int GetShapeList(lua_State* L, TreeItemMovieClip&) {
    lua_newtable(L);
    if (TreeItemMovieClip* clip = Self<TreeItemMovieClip>(L)) clip->GetShapeList(L, 1);
    return 1;
}

// Playback.

int Stop(lua_State*, TreeItemMovieClip& clip) {
    clip.playState->playing = 0;
    return 0;
}

int Play(lua_State*, TreeItemMovieClip& clip) {
    clip.playState->playing = 1;
    return 0;
}

int GetPlaying(lua_State* L, TreeItemMovieClip& clip) { return pushBool(L, clip.playState->playing != 0); }

// Only a real boolean runs the clip: a number there is not taken for true.
bool RunArgument(lua_State* L) { return lua_isboolean(L, 3) && lua_toboolean(L, 3); }

// A number or a numeric string is a 1-based frame; any other string a label; anything else does nothing.
template <bool kPlay>
int Goto(lua_State* L, TreeItemMovieClip& clip) {
    const bool run = RunArgument(L);
    // A clip that runs at once enters the new frame's children with its owner's object on the engine's stack.
    lua_State* E = EngineThreadOf(L, &clip);
    lua_checkstack(E, 8);
    PushParentOnto(L, 1, E);
    if (lua_isnumber(L, 2)) {
        const float frame = static_cast<float>(luaL_checknumber(L, 2));
        kPlay ? clip.GotoAndPlay(run, frame) : clip.GotoAndStop(run, frame);
    } else if (lua_type(L, 2) == LUA_TSTRING) {
        const char* label = lua_tostring(L, 2);
        kPlay ? clip.GotoAndPlayLabel(label, run) : clip.GotoAndStopLabel(label, run);
    }
    lua_pop(E, 1);
    return 0;
}

int GetCurrentFrame(lua_State* L, TreeItemMovieClip& clip) {
    return pushFloat(L, static_cast<float>(clip.playState->frame + 1.0));
}

int SetFrameSpeed(lua_State* L, TreeItemMovieClip& clip) {
    clip.playState->frameSpeed = getFloat(L, 2);
    return 0;
}

int GetFrameSpeed(lua_State* L, TreeItemMovieClip& clip) { return pushDouble(L, clip.playState->frameSpeed); }

int GetTotalFrame(lua_State* L, TreeItemMovieClip& clip) {
    const TreeItemScene* scene = clip.CurrentScene();
    return pushInt(L, scene ? scene->totalFrames : 0);
}

// Input.

int GetMousePos(lua_State* L, TreeItemMovieClip& clip) {
    const Point p = clip.GetMousePos(getInt(L, 2), getBool(L, 3) != 0);
    return pushFloat2(L, p.x, p.y);
}

int GetMouseDown(lua_State* L, TreeItemMovieClip& clip) { return pushBool(L, clip.GetMouseDown(getInt(L, 2))); }

int GetKeyDown(lua_State* L, TreeItemMovieClip& clip) {
    return pushBool(L, clip.GetKeyDown(static_cast<int64_t>(luaL_checkinteger(L, 2))));
}

int SetMouseCapture(lua_State* L, TreeItemMovieClip& clip) {
    clip.SetMouseCapture(getBool(L, 2) != 0);
    return 0;
}

int GetMouseCapture(lua_State* L, TreeItemMovieClip& clip) { return pushBool(L, clip.mouseCaptureCount > 0); }

TreeItemRoot* RootOf(TreeItemMovieClip& clip) { return clip.movie ? clip.movie->root : nullptr; }

int SetMouseLock(lua_State* L, TreeItemMovieClip& clip) {
    if (TreeItemRoot* root = RootOf(clip)) root->SetMouseLock(&clip, getInt(L, 2));
    return 0;
}

int ReleaseMouseLock(lua_State*, TreeItemMovieClip& clip) {
    if (TreeItemRoot* root = RootOf(clip)) root->ReleaseMouseLock(&clip);
    return 0;
}

// Camera and viewport: a changed value marks its matrix dirty and updates the transform.

void StorePoint(TreeItemMovieClip& clip, const Point& p, Point& field, uint8_t& dirty) {
    if (p.x == field.x && p.y == field.y) return;
    field = p;
    dirty = 1;
    clip.UpdateTransform();
}

void StoreAngle(lua_State* L, TreeItemMovieClip& clip, float& field, uint8_t& dirty) {
    const float v = getFloat(L, 2);
    if (v == field) return;
    field = v;
    dirty = 1;
    clip.UpdateTransform();
}

int SetCameraTranslation(lua_State*, TreeItemMovieClip& clip, const Point& p) {
    StorePoint(clip, p, clip.cameraTranslation, clip.cameraDirty);
    return 0;
}

int SetCameraScale(lua_State*, TreeItemMovieClip& clip, const Point& p) {
    StorePoint(clip, p, clip.cameraScale, clip.cameraDirty);
    return 0;
}

int SetCameraRotate(lua_State* L, TreeItemMovieClip& clip) {
    StoreAngle(L, clip, clip.cameraRotation, clip.cameraDirty);
    return 0;
}

int GetCameraTranslation(lua_State* L, TreeItemMovieClip& clip) {
    return pushFloat2(L, clip.cameraTranslation.x, clip.cameraTranslation.y);
}

int GetCameraScale(lua_State* L, TreeItemMovieClip& clip) {
    return pushFloat2(L, clip.cameraScale.x, clip.cameraScale.y);
}

int GetCameraRotate(lua_State* L, TreeItemMovieClip& clip) { return pushFloat(L, clip.cameraRotation); }

int SetViewportTranslation(lua_State*, TreeItemMovieClip& clip, const Point& p) {
    StorePoint(clip, p, clip.viewportTranslation, clip.viewportDirty);
    return 0;
}

int SetViewportScale(lua_State*, TreeItemMovieClip& clip, const Point& p) {
    StorePoint(clip, p, clip.viewportScale, clip.viewportDirty);
    return 0;
}

int SetViewportRotate(lua_State* L, TreeItemMovieClip& clip) {
    StoreAngle(L, clip, clip.viewportRotation, clip.viewportDirty);
    return 0;
}

int GetViewportTranslation(lua_State* L, TreeItemMovieClip& clip) {
    return pushFloat2(L, clip.viewportTranslation.x, clip.viewportTranslation.y);
}

int GetViewportScale(lua_State* L, TreeItemMovieClip& clip) {
    return pushFloat2(L, clip.viewportScale.x, clip.viewportScale.y);
}

int GetViewportRotate(lua_State* L, TreeItemMovieClip& clip) { return pushFloat(L, clip.viewportRotation); }

// Flags.

int SetSoundEnable(lua_State* L, TreeItemMovieClip& clip) {
    clip.soundEnableMask = static_cast<uint32_t>(getInt(L, 2));
    return 0;
}

int IsSoundEnable(lua_State* L, TreeItemMovieClip& clip) {
    return pushInt(L, static_cast<int32_t>(clip.soundEnableMask));
}

int SetInputEnable(lua_State* L, TreeItemMovieClip& clip) {
    clip.inputEnabled = getBool(L, 2) ? 1 : 0;
    return 0;
}

int IsInputEnable(lua_State* L, TreeItemMovieClip& clip) { return pushBool(L, clip.inputEnabled != 0); }

int SetMsgFilter(lua_State* L, TreeItemMovieClip& clip) {
    clip.messageFilter = static_cast<uint32_t>(getInt(L, 2));
    return 0;
}

int GetMsgFilter(lua_State* L, TreeItemMovieClip& clip) { return pushInt(L, static_cast<int32_t>(clip.messageFilter)); }

int SetWorldParent(lua_State* L, TreeItemMovieClip& clip) {
    clip.worldParent = getBool(L, 2) ? 1 : 0;
    return 0;
}

int IsWorldParent(lua_State* L, TreeItemMovieClip& clip) { return pushBool(L, clip.worldParent != 0); }

int SetEnableEventCapture(lua_State* L, TreeItemMovieClip& clip) {
    clip.eventCapture = getBool(L, 2) ? 1 : 0;
    return 0;
}

int IsEnableEventCapture(lua_State* L, TreeItemMovieClip& clip) { return pushBool(L, clip.eventCapture != 0); }

// Tile map: made on first use; every number is checked by the map before it sizes or indexes anything.

int64_t IntAt(lua_State* L, int index) { return getInt(L, index); }

// A point or size given as a table takes one argument, as two numbers two.
int NextIndex(lua_State* L, int index) { return index + (lua_istable(L, index) ? 1 : 2); }

int SetTileSet(lua_State* L, TreeItemMovieClip& clip) {
    const char* image = getString(L, 2);
    TileMap* map = clip.GetTileMap();
    const bool ok = map && image &&
                    map->SetTileSet(image, getInt(L, 3), getInt(L, 4), getInt(L, 5), getInt(L, 6), getInt(L, 7),
                                    IntAt(L, 8), IntAt(L, 9), getInt(L, 10) != 0);
    return pushBool(L, ok);
}

int SetTilePList(lua_State* L, TreeItemMovieClip& clip) {
    const char* pack = getString(L, 2);
    TileMap* map = clip.GetTileMap();
    return pushBool(L, map && pack && map->SetTilePList(pack, IntAt(L, 3), getInt(L, 4) != 0));
}

int AddDrawPass(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->AddDrawPass(IntAt(L, 2));
    return 0;
}

int AddTileLayer(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->AddTileLayer(IntAt(L, 2), IntAt(L, 3));
    return 0;
}

int SetTileLayerPalette(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->SetTileLayerPalette(IntAt(L, 2), IntAt(L, 3), IntAt(L, 4), IntAt(L, 5));
    return 0;
}

int SetTilePalette(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->SetTilePalette(IntAt(L, 2), IntAt(L, 3), IntAt(L, 4));
    return 0;
}

int SetTileOffset(lua_State*, TreeItemMovieClip& clip, const LuaPointI& p) {
    if (TileLayer* layer = clip.GetCurrentTileLayer()) layer->tileOffset = TilePoint{p.x, p.y};
    return 0;
}

int SetTileLayer(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->SetTileLayer(IntAt(L, 2), IntAt(L, 3));
    return 0;
}

int SetMapSize(lua_State* L, TreeItemMovieClip& clip) {
    clip.SetMapSize(IntAt(L, 2), IntAt(L, 3), getInt(L, 4), getInt(L, 5), getInt(L, 6), getInt(L, 7));
    return 0;
}

struct MapDrawArgs {
    LuaPointI origin;
    LuaSizeI column, row;
};

void ReadMapDraw(lua_State* L, MapDrawArgs& args) {
    const int second = NextIndex(L, 2);
    const int third = NextIndex(L, second);
    args.origin = getPointI(L, 2);
    args.column = getSizeI(L, second);
    args.row = getSizeI(L, third);
}

int SetMapDraw(lua_State*, TreeItemMovieClip& clip, const MapDrawArgs& a) {
    if (TileMap* map = clip.GetTileMap())
        map->SetMapDraw(TilePoint{a.origin.x, a.origin.y}, TilePoint{a.column.cx, a.column.cy},
                        TilePoint{a.row.cx, a.row.cy});
    return 0;
}

int SetVisibleTile(lua_State*, TreeItemMovieClip& clip, const LuaPointI& p) {
    if (TileMap* map = clip.GetTileMap()) map->SetVisibleTile(p.x, p.y);
    return 0;
}

int SetMapClip(lua_State*, TreeItemMovieClip& clip, const LuaRectI& r) {
    if (TileMap* map = clip.GetTileMap()) map->SetMapClip(r.x, r.y, r.w, r.h);
    return 0;
}

int SetMapData(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->SetMapData(IntAt(L, 2), IntAt(L, 3), IntAt(L, 4), IntAt(L, 5));
    return 0;
}

int SetMapInvisible(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->SetMapInvisible(getInt(L, 2));
    return 0;
}

int SetMapBlendType(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap()) map->SetMapBlendType(static_cast<uint32_t>(getInt(L, 2)));
    return 0;
}

int SetMapOffset(lua_State*, TreeItemMovieClip& clip, const LuaPointI& p) {
    if (TileMap* map = clip.GetTileMap()) map->SetMapOffset(p.x, p.y);
    return 0;
}

int SetMapColor(lua_State* L, TreeItemMovieClip& clip) {
    if (TileMap* map = clip.GetTileMap())
        map->SetMapColor(IntAt(L, 2), IntAt(L, 3), static_cast<uint32_t>(getInt(L, 4)));
    return 0;
}

int GetMapColor(lua_State* L, TreeItemMovieClip& clip) {
    TileMap* map = clip.GetTileMap();
    return pushUInt(L, map ? map->GetMapColor(IntAt(L, 2), IntAt(L, 3)) : 0u);
}

template <int (*Fn)(lua_State*, TreeItemMovieClip&)>
constexpr lua_CFunction ClipM = Method<TreeItemMovieClip, Fn>;

// Methods with string arguments at these places: a number given there is converted before the clip is taken.
template <int (*Fn)(lua_State*, TreeItemMovieClip&), int... kIndex>
constexpr lua_CFunction ClipS = MethodStringsFirst<TreeItemMovieClip, Fn, kIndex...>;

// Methods whose arguments run Lua as they are read (tables, objects): read before the clip is taken.
template <class Args, void (*Read)(lua_State*, Args&), int (*Fn)(lua_State*, TreeItemMovieClip&, const Args&)>
constexpr lua_CFunction ClipR = MethodReadFirst<TreeItemMovieClip, Args, Read, Fn>;

}  // namespace

const luaL_Reg kMovieClipMethods[] = {
    {"Stop", ClipM<Stop>},
    {"Play", ClipM<Play>},
    {"GetPlaying", ClipM<GetPlaying>},
    {"GotoAndPlay", ClipM<Goto<true>>},
    {"GotoAndStop", ClipM<Goto<false>>},
    {"GetCurrentFrame", ClipM<GetCurrentFrame>},
    {"SetFrameSpeed", ClipM<SetFrameSpeed>},
    {"GetFrameSpeed", ClipM<GetFrameSpeed>},
    {"GetTotalFrame", ClipM<GetTotalFrame>},
    {"GetMousePos", ClipM<GetMousePos>},
    {"GetMouseDown", ClipM<GetMouseDown>},
    {"GetKeyDown", ClipM<GetKeyDown>},
    {"AddSymbol", AddSymbolMethod},
    {"AddSymbolWithKey", ClipS<AddSymbolWithKey, 3>},
    {"AddMovie", ClipS<AddMovie, 2, 3>},
    {"AddLabel", ClipS<AddLabel, 4, 5, 8>},
    {"ChangeSymbolAll", ClipS<ChangeSymbolAll, 2, 3>},
    {"CreateEmptyMovieClip", ClipS<CreateEmptyMovieClip, 2>},
    {"AddShapeImage", ClipS<AddShapeImage, 2>},
    {"CreateObject", ClipS<CreateObject, 3>},
    {"ClearCanvas", ClipM<ClearCanvas>},
    {"Clear", ClipM<Clear>},
    {"SetLineStyle", ClipM<SetLineStyle>},
    {"SetLineStyleRGBA", ClipM<SetLineStyleRGBA>},
    {"MoveTo", ClipM<MoveTo>},
    {"LineTo", ClipR<std::vector<Point>, ReadPoints, LineTo>},
    {"Circle", ClipM<Circle>},
    {"Triangle", ClipM<Triangle>},
    {"Rectangle", ClipM<Rectangle>},
    {"SetMouseCapture", ClipM<SetMouseCapture>},
    {"GetMouseCapture", ClipM<GetMouseCapture>},
    {"SetMouseLock", ClipM<SetMouseLock>},
    {"ReleaseMouseLock", ClipM<ReleaseMouseLock>},
    {"SetCameraTranslation", ClipR<Point, ReadArgument<Point, getPointF, 2>, SetCameraTranslation>},
    {"SetCameraScale", ClipR<Point, ReadArgument<Point, getPointF, 2>, SetCameraScale>},
    {"SetCameraRotate", ClipM<SetCameraRotate>},
    {"GetCameraTranslation", ClipM<GetCameraTranslation>},
    {"GetCameraScale", ClipM<GetCameraScale>},
    {"GetCameraRotate", ClipM<GetCameraRotate>},
    {"SetViewportTranslation", ClipR<Point, ReadArgument<Point, getPointF, 2>, SetViewportTranslation>},
    {"SetViewportScale", ClipR<Point, ReadArgument<Point, getPointF, 2>, SetViewportScale>},
    {"SetViewportRotate", ClipM<SetViewportRotate>},
    {"GetViewportTranslation", ClipM<GetViewportTranslation>},
    {"GetViewportScale", ClipM<GetViewportScale>},
    {"GetViewportRotate", ClipM<GetViewportRotate>},
    {"SetSoundEnable", ClipM<SetSoundEnable>},
    {"IsSoundEnable", ClipM<IsSoundEnable>},
    {"SetInputEnable", ClipM<SetInputEnable>},
    {"IsInputEnable", ClipM<IsInputEnable>},
    {"SetMsgFilter", ClipM<SetMsgFilter>},
    {"GetMsgFilter", ClipM<GetMsgFilter>},
    {"SetSpriteMode", ClipM<SetSpriteMode>},
    {"IsSpriteMode", ClipM<IsSpriteMode>},
    {"SetWorldParent", ClipM<SetWorldParent>},
    {"IsWorldParent", ClipM<IsWorldParent>},
    {"SetEnableEventCapture", ClipM<SetEnableEventCapture>},
    {"IsEnableEventCapture", ClipM<IsEnableEventCapture>},
    {"Remove", ClipM<Remove>},
    {"GetShapeData", ClipS<GetShapeData, 2>},
    {"GetShapeList", ClipM<GetShapeList>},
    {"SetZOrder", ClipM<SetZOrder>},
    {"AddChild", ClipR<TreeItemShape*, ReadChild, AddChild>},
    {"SetTileSet", ClipS<SetTileSet, 2>},
    {"SetTilePList", ClipS<SetTilePList, 2>},
    {"AddDrawPass", ClipM<AddDrawPass>},
    {"AddTileLayer", ClipM<AddTileLayer>},
    {"SetTileLayerPalette", ClipM<SetTileLayerPalette>},
    {"SetTilePalette", ClipM<SetTilePalette>},
    {"SetTileOffset", ClipR<LuaPointI, ReadArgument<LuaPointI, getPointI, 2>, SetTileOffset>},
    {"SetTileLayer", ClipM<SetTileLayer>},
    {"SetMapSize", ClipM<SetMapSize>},
    {"SetMapDraw", ClipR<MapDrawArgs, ReadMapDraw, SetMapDraw>},
    {"SetVisibleTile", ClipR<LuaPointI, ReadArgument<LuaPointI, getPointI, 2>, SetVisibleTile>},
    {"SetMapClip", ClipR<LuaRectI, ReadArgument<LuaRectI, getRectI, 2>, SetMapClip>},
    {"SetMapData", ClipM<SetMapData>},
    {"SetMapInvisible", ClipM<SetMapInvisible>},
    {"SetMapBlendType", ClipM<SetMapBlendType>},
    {"SetMapOffset", ClipR<LuaPointI, ReadArgument<LuaPointI, getPointI, 2>, SetMapOffset>},
    {"SetMapColor", ClipM<SetMapColor>},
    {"GetMapColor", ClipM<GetMapColor>},
    {nullptr, nullptr},
};

}  // namespace kelo
