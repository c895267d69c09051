#include <lua.hpp>

#include "engine/rect_math.h"
#include "engine/shape_drawn_extent.h"
#include "engine/shape_renderer.h"
#include "engine/tree_shape.h"

namespace kelo {

namespace {

ElementObject* ObjectElement(ElementHolder& holder) {
    Element* e = holder.element;
    if (!e || e->tag != kTagObject || e->length < sizeof(ElementObject)) return nullptr;
    return static_cast<ElementObject*>(e);
}

// Finalises the native object of the value's `this` at once. Only that one object is kept from being finalised
// again (its own metatable is dropped): the class's shared metatable keeps its __gc for every other object.
void FinaliseShownValue(lua_State* L) {
    if (!lua_istable(L, -1)) return;
    const int table = lua_gettop(L);
    lua_pushliteral(L, "this");
    lua_rawget(L, table);
    const int self = lua_gettop(L);
    const int kind = lua_type(L, self);
    if ((kind == LUA_TUSERDATA || kind == LUA_TTABLE) && lua_getmetatable(L, self)) {
        lua_pushliteral(L, "__gc");
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1)) {
            lua_pushvalue(L, self);
            if (lua_pcall(L, 1, 0, 0) != LUA_OK) lua_pop(L, 1);
        } else {
            lua_pop(L, 1);
        }
        lua_pop(L, 1);  // the metatable
        lua_pushnil(L);
        lua_setmetatable(L, self);
        lua_pushliteral(L, "this");
        lua_pushnil(L);
        lua_rawset(L, table);
    }
    lua_settop(L, table);
}

}  // namespace

TreeItemShapeObject::TreeItemShapeObject(TreeItem* parent_item, TreeItemMovieClip* owner_clip,
                                         const ElementHolder* source)
    : TreeItemShape(parent_item, owner_clip, source) {}

TreeItemShapeObject::~TreeItemShapeObject() {
    ElementObject* e = ObjectElement(working);
    if (!e) return;
    lua_State* L = e->state;
    const uint32_t ref = e->ref;
    if (L && ref != 0) luaL_unref(L, LUA_REGISTRYINDEX, static_cast<int>(ref));
}

void TreeItemShapeObject::Event(uint32_t type, uint32_t flags, double time) {
    if (type == kEventLeave) {
        ElementObject* e = ObjectElement(working);
        lua_State* L = e ? e->state : nullptr;
        const uint32_t ref = e ? e->ref : 0;
        if (L && ref != 0) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(ref));
            FinaliseShownValue(L);
            lua_pop(L, 1);
            luaL_unref(L, LUA_REGISTRYINDEX, static_cast<int>(ref));
            e->ref = 0;
            // The reference is gone: restoring the working copy must not bring it back.
            ElementObject* o = ObjectElement(original);
            if (o && o->state == L && o->ref == ref) o->ref = 0;
        }
    }
    TreeItemShape::Event(type, flags, time);
}

bool TreeItemShapeObject::GrowDrawnExtent(Rect& extent) {
    auto* source = dynamic_cast<IShapeDrawnExtent*>(renderer);
    if (!source || !working.element) return false;
    Rect drawn = source->DrawnExtent(&working);
    if (!(drawn.width > 0 || drawn.height > 0)) return false;
    if (localRect.width > 0 || localRect.height > 0) UnionRect(drawn, localRect);
    extent = TransformRect(localState.matrix, drawn);
    if (owner && working.element->display != kDisplayNoBounds) GrowClipDrawnExtent(owner, extent);
    return true;
}

void TreeItemShapeObject::UpdateTransform() {
    const bool moving = transformDirty && working.element;
    TreeItemShape::UpdateTransform();
    Rect extent;
    if (moving) GrowDrawnExtent(extent);
}

void TreeItemShapeObject::Render(uint32_t pass, IRenderer* frameRenderer, const Rect& view) {
    if (!working.element || working.element->display == kDisplayHidden) return;
    Rect extent;
    if (GrowDrawnExtent(extent)) {
        RenderWith(frameRenderer, view, 0, 0, &extent);
        return;
    }
    TreeItemShape::Render(pass, frameRenderer, view);
}

TreeItemShape* TreeItemShapeObject::Clone() {
    TreeItemShapeObject* clone = new TreeItemShapeObject(parent, owner, &working);
    ElementObject* e = ObjectElement(clone->working);
    lua_State* L = e ? e->state : nullptr;
    const uint32_t ref = e ? e->ref : 0;
    if (L && ref != 0) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<int>(ref));
        const int own = luaL_ref(L, LUA_REGISTRYINDEX);
        const uint32_t owned = own == LUA_REFNIL ? 0 : static_cast<uint32_t>(own);
        e->ref = owned;
        if (ElementObject* o = ObjectElement(clone->original)) o->ref = owned;
    }
    return clone;
}

}  // namespace kelo
