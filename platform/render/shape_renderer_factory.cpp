/*
 * Chooses the shape renderer for an element holder. Object elements are told apart by comparing
 * their Lua value's metatable with named registry tables, labels use the installed label maker,
 * and the rest share CMyShapeRenderer. The makers live in one global that SetShapeRendererMakers
 * replaces as a whole.
 */
#include "platform/render/shape_renderer_factory.h"

#include <lua.hpp>

#include "engine/movie_data.h"
#include "platform/render/my_shape_renderer.h"

namespace {

ShapeRendererMakers g_makers;

// True when the value on top of the stack has the registry's table of that name as its metatable.
bool HasMetatable(lua_State* L, const char* name) {
    // lua_getmetatable pushes nothing when it fails, so only the success path has two values to
    // pop, leaving the object itself in place.
    if (!lua_getmetatable(L, -1)) return false;
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    // Raw equality compares table identity without invoking __eq.
    const bool same = !lua_isnil(L, -1) && lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same;
}

kelo::IShapeRenderer* ObjectRenderer(kelo::ElementHolder* holder, const kelo::ElementObject& e) {
    // No Lua state, or a zero reference, counts as a plain shape.
    if (!e.state || e.ref == 0) return CMyShapeRenderer::Shared();
    lua_State* L = e.state;
    // Three slots are needed: the object, its metatable and the registry entry.
    if (!lua_checkstack(L, 3)) return nullptr;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<lua_Integer>(e.ref));
    kelo::IShapeRenderer* renderer = nullptr;
    if (HasMetatable(L, "spine.skeleton")) {
        if (g_makers.skeleton) renderer = g_makers.skeleton(holder);
    } else if (HasMetatable(L, "spine.particle")) {
        if (g_makers.particle) renderer = g_makers.particle(holder);
    }
    // Restores the caller's stack, dropping the object pushed above. The result is null when
    // neither metatable matches or the matching maker is not installed.
    lua_settop(L, top);
    return renderer;
}

}  // namespace

void SetShapeRendererMakers(const ShapeRendererMakers& makers) { g_makers = makers; }
const ShapeRendererMakers& GetShapeRendererMakers() { return g_makers; }

kelo::IShapeRenderer* NewPlatformShapeRenderer(kelo::ElementHolder* holder) {
    const kelo::Element* element = holder ? holder->element : nullptr;
    if (element && element->tag == kelo::kTagObject) {
        return ObjectRenderer(holder, *static_cast<const kelo::ElementObject*>(element));
    }
    if (element && element->tag == kelo::kTagLabel && g_makers.label) return g_makers.label(holder);
    return CMyShapeRenderer::Shared();
}
