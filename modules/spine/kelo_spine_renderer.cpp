#include "modules/spine/kelo_spine_renderer.h"

#include <lua.hpp>

#include "engine/movie_data.h"
#include "modules/spine/skeleton.h"
#include "lua/lua_object.h"

void KeloSpineRenderer::Release() { delete this; }

spine::Skeleton* KeloSpineRenderer::Lookup(kelo::ElementHolder* holder) {
    kelo::Element* element = holder ? holder->element : nullptr;
    if (!element || element->tag != kelo::kTagObject || element->length < sizeof(kelo::ElementObject)) return nullptr;
    auto* object = static_cast<kelo::ElementObject*>(element);
    lua_State* L = object->state;
    if (!L || object->ref == 0 || !lua_checkstack(L, 2)) return nullptr;
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<lua_Integer>(object->ref));
    spine::Skeleton* skeleton = nullptr;
    // Raw reads only: nothing a script put in a metatable runs while the frame is drawn.
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "this");
        lua_rawget(L, -2);
        skeleton = static_cast<spine::Skeleton*>(kelo::toThisBox(L, -1, kelo::ScriptTag<spine::Skeleton>()));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return skeleton;
}

void KeloSpineRenderer::Update(kelo::ElementHolder* holder) {
    if (!bound_) bound_ = Lookup(holder);
}

void KeloSpineRenderer::Render(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                               kelo::ElementHolder* holder, kelo::IRenderer* renderer, int32_t, int32_t) {
    // Checked again at every draw: the script may have released the skeleton since it was bound.
    bound_ = Lookup(holder);
    if (bound_) bound_->Draw(parentState, ownState, renderer);
}

kelo::Rect KeloSpineRenderer::DrawnExtent(kelo::ElementHolder* holder) {
    spine::Skeleton* skeleton = Lookup(holder);
    if (!skeleton) return kelo::Rect{};
    const kelo::Rect r = skeleton->GetBounds();
    return r.width >= 0 && r.height >= 0 ? r : kelo::Rect{};
}

kelo::IShapeRenderer* NewKeloSpineRenderer(kelo::ElementHolder*) { return new KeloSpineRenderer; }
