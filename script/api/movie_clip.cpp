// Methods of movie clips and movies: run-time children, drawing, removal and depth, shape queries.
#include <lua.hpp>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

// After an operation run with the clip's table on the top of the stack: replaces it with its field for the
// item's light userdata (nil without item or object) and returns that one value.
int ReturnChild(lua_State* L, const void* item) {
    if (item && lua_istable(L, -1)) {
        lua_pushlightuserdata(L, const_cast<void*>(item));
        lua_rawget(L, -2);
    } else {
        lua_pushnil(L);
    }
    lua_remove(L, -2);
    return 1;
}

// The clip's table on the top of the stack, where the operations register the objects of new children.
void PushSelf(lua_State* L) {
    lua_checkstack(L, 8);
    lua_pushvalue(L, 1);
}

int CreateEmptyMovieClip(lua_State* L, TreeItemMovieClip& clip) {
    const char* name = luaL_optstring(L, 2, "");
    PushSelf(L);
    return ReturnChild(L, clip.CreateEmptyMovieClip(name));
}

int AddShapeImage(lua_State* L, TreeItemMovieClip& clip) {
    const char* name = luaL_checkstring(L, 2);
    PushSelf(L);
    return ReturnChild(L, static_cast<TreeItem*>(clip.AddShapeImage(name)));
}

int CreateObject(lua_State* L, TreeItemMovieClip& clip) {
    const char* name = luaL_checkstring(L, 3);
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    PushSelf(L);
    return ReturnChild(L, static_cast<TreeItem*>(clip.CreateObject(ref, name)));
}

// Enter, the optional `arg`, then Load: onLoad already sees arg.
int EnterAdded(lua_State* L, TreeItemMovieClip& clip, TreeItem* child, int argIndex) {
    PushSelf(L);
    if (child) {
        TreeWalk walk;
        child->Event(kEventEnter, clip.messageFilter, 0.0);
        if (!lua_isnone(L, argIndex)) {
            lua_pushlightuserdata(L, child);
            if (lua_rawget(L, -2) == LUA_TTABLE) {
                lua_pushvalue(L, argIndex);
                lua_setfield(L, -2, "arg");
            }
            lua_pop(L, 1);
        }
        child->Event(kEventLoad, clip.messageFilter, 0.0);
    }
    return ReturnChild(L, child);
}

int AddSymbol(lua_State* L, TreeItemMovieClip& clip) {
    const char* symbolName = luaL_checkstring(L, 2);
    const char* name = luaL_optstring(L, 3, "");
    TreeItem* child = clip.AddSymbol(TreeItemMovieClip::FindSymbol(&clip, symbolName), name);
    return EnterAdded(L, clip, child, 4);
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
    PushSelf(L);
    return ReturnChild(L, static_cast<TreeItem*>(clip.AddMovie(file, name, unique)));
}

int AddLabel(lua_State* L, TreeItemMovieClip& clip) {
    const float width = static_cast<float>(luaL_checknumber(L, 2));
    const float height = static_cast<float>(luaL_checknumber(L, 3));
    const char* font = luaL_checkstring(L, 4);
    const char* text = luaL_checkstring(L, 5);
    const int32_t size = saturateToInt32(static_cast<double>(luaL_checkinteger(L, 6)));
    const auto align = static_cast<uint8_t>(luaL_checkinteger(L, 7));
    const char* name = luaL_checkstring(L, 8);
    PushSelf(L);
    return ReturnChild(L, static_cast<TreeItem*>(clip.AddLabel(font, text, size, align, name, width, height)));
}

int AddChild(lua_State* L, TreeItemMovieClip& clip) {
    // Values that cannot hold an object give none rather than an indexing error.
    const int type = lua_type(L, 2);
    TreeItemShape* item = type == LUA_TTABLE || type == LUA_TUSERDATA ? Self<TreeItemShape>(L, 2) : nullptr;
    if (!item || item->removed) return 0;
    // The root cannot move, and a clip under itself or its own descendant would make a cycle.
    auto* moving = dynamic_cast<TreeItemMovieClip*>(item);
    if (!item->owner || (moving && clip.IsSelfOrOwner(moving))) return 0;
    lua_checkstack(L, 8);
    GetParentField(L, 2);
    DetachFromOwner(item, clip.messageFilter);
    lua_pop(L, 1);
    PushSelf(L);
    clip.AttachChild(item);
    return ReturnChild(L, static_cast<TreeItem*>(item));
}

int ChangeSymbolAll(lua_State* L, TreeItemMovieClip& clip) {
    const char* from = luaL_checkstring(L, 2);
    const char* to = luaL_checkstring(L, 3);
    PushSelf(L);
    clip.ChangeSymbolAll(from, to);
    lua_pop(L, 1);
    return 0;
}

int Remove(lua_State* L, TreeItemMovieClip& clip) {
    lua_checkstack(L, 8);
    GetParentField(L, 1);
    clip.Remove();
    lua_pop(L, 1);
    return 0;
}

int Clear(lua_State* L, TreeItemMovieClip& clip) {
    lua_checkstack(L, 8);
    GetParentField(L, 1);
    clip.Clear();
    lua_pop(L, 1);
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

int LineTo(lua_State* L, TreeItemMovieClip& clip) {
    clip.LineTo(getStackRef(L, 2));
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

int GetShapeData(lua_State* L, TreeItemMovieClip& clip) {
    const char* layer = luaL_checkstring(L, 2);
    const int32_t frame = saturateToInt32(static_cast<double>(luaL_checkinteger(L, 3)));
    lua_newtable(L);
    clip.GetShapeData(L, layer, frame);
    return 1;
}

int GetShapeList(lua_State* L, TreeItemMovieClip& clip) {
    lua_newtable(L);
    clip.GetShapeList(L, 1);
    return 1;
}

template <int (*Fn)(lua_State*, TreeItemMovieClip&)>
constexpr lua_CFunction M = Method<TreeItemMovieClip, Fn>;

}  // namespace

const luaL_Reg kMovieClipMethods[] = {
    {"AddSymbol", M<AddSymbol>},
    {"AddSymbolWithKey", M<AddSymbolWithKey>},
    {"AddMovie", M<AddMovie>},
    {"AddLabel", M<AddLabel>},
    {"ChangeSymbolAll", M<ChangeSymbolAll>},
    {"CreateEmptyMovieClip", M<CreateEmptyMovieClip>},
    {"AddShapeImage", M<AddShapeImage>},
    {"CreateObject", M<CreateObject>},
    {"ClearCanvas", M<ClearCanvas>},
    {"Clear", M<Clear>},
    {"SetLineStyle", M<SetLineStyle>},
    {"SetLineStyleRGBA", M<SetLineStyleRGBA>},
    {"MoveTo", M<MoveTo>},
    {"LineTo", M<LineTo>},
    {"Circle", M<Circle>},
    {"Triangle", M<Triangle>},
    {"Rectangle", M<Rectangle>},
    {"SetSpriteMode", M<SetSpriteMode>},
    {"IsSpriteMode", M<IsSpriteMode>},
    {"Remove", M<Remove>},
    {"GetShapeData", M<GetShapeData>},
    {"GetShapeList", M<GetShapeList>},
    {"SetZOrder", M<SetZOrder>},
    {"AddChild", M<AddChild>},
    {nullptr, nullptr},
};

}  // namespace kelo
