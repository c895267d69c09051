// Methods of items placed from a library symbol: symbol shapes, movie clips and movies.
#include <cstring>
#include <lua.hpp>

#include "engine/context.h"
#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/symbol.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

ElementSymbol* SymbolElement(TreeItemShapeSymbol& item) {
    Element* e = item.working.element;
    if (!e || e->tag != kTagSymbol || e->length < sizeof(ElementSymbol)) return nullptr;
    return static_cast<ElementSymbol*>(e);
}

// The rectangle is read at the next draw: nothing is updated here.
int SetClipRect(lua_State*, TreeItemShapeSymbol& item, const Rect& r) {
    if (ElementSymbol* e = SymbolElement(item)) {
        e->clipX = r.x;
        e->clipY = r.y;
        e->clipWidth = r.width;
        e->clipHeight = r.height;
    }
    return 0;
}

int GetClipRect(lua_State* L, TreeItemShapeSymbol& item) {
    const ElementSymbol* e = SymbolElement(item);
    if (!e) return pushFloat4(L, 0.0f, 0.0f, 0.0f, 0.0f);
    return pushFloat4(L, e->clipX, e->clipY, e->clipWidth, e->clipHeight);
}

int ChangeSymbol(lua_State* L, TreeItemShapeSymbol& item) {
    const char* name = luaL_checkstring(L, 2);
    // A misspelt name changes nothing; the verbose log says why.
    if (!TreeItemMovieClip::FindSymbol(&item, name))
        if (IContext* context = GetContext()) context->Log("ChangeSymbol:%s: no symbol of that name", name);
    // A clip's new scenes find the clip's object through its owner's, on the engine's stack.
    lua_State* E = EngineThreadOf(L, &item);
    lua_checkstack(E, 8);
    PushParentOnto(L, 1, E);
    TreeItemMovieClip::ChangeSymbol(&item, name);
    lua_pop(E, 1);
    return 0;
}

// The name field holds up to 64 bytes without a terminator when full.
int GetSymbolName(lua_State* L, TreeItemShapeSymbol& item) {
    const ElementSymbol* e = SymbolElement(item);
    const ISymbol* symbol = e ? e->symbol : nullptr;
    if (!symbol) return pushString(L, "");
    const char* name = symbol->record.name;
    lua_pushlstring(L, name, strnlen(name, sizeof(symbol->record.name)));
    return 1;
}

template <int (*Fn)(lua_State*, TreeItemShapeSymbol&)>
constexpr lua_CFunction SymbolM = Method<TreeItemShapeSymbol, Fn>;

}  // namespace

const luaL_Reg kSymbolMethods[] = {
    {"SetClipRect", MethodReadFirst<TreeItemShapeSymbol, Rect, ReadArgument<Rect, getRectF, 2>, SetClipRect>},
    {"GetClipRect", SymbolM<GetClipRect>},
    {"ChangeSymbol", MethodStringsFirst<TreeItemShapeSymbol, ChangeSymbol, 2>},
    {"GetSymbolName", SymbolM<GetSymbolName>},
    {nullptr, nullptr},
};

}  // namespace kelo
