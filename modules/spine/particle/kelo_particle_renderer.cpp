#include "modules/spine/particle/kelo_particle_renderer.h"

#include <lua.hpp>

#include "engine/movie_data.h"
#include "modules/spine/particle/emitter.h"
#include "lua/lua_object.h"

void KeloParticleRenderer::Release() { delete this; }

void KeloParticleRenderer::Reset() {}

spine::BaseEmitter* KeloParticleRenderer::Lookup(kelo::ElementHolder* holder) {
    const kelo::Element* element = holder ? holder->element : nullptr;
    if (!element || element->tag != kelo::kTagObject || element->length < sizeof(kelo::ElementObject)) return nullptr;
    const auto* object = static_cast<const kelo::ElementObject*>(element);
    lua_State* L = object->state;
    if (!L || object->ref == 0 || !lua_checkstack(L, 3)) return nullptr;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, static_cast<lua_Integer>(object->ref));
    spine::BaseEmitter* found = nullptr;
    // The draw's own read, so raw: a class whose __index raises (a strict class) must not raise through the draw.
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "this");
        lua_rawget(L, -2);
    }
    found = static_cast<spine::Emitter*>(kelo::toThisBox(L, -1, kelo::ScriptTag<spine::Emitter>()));
    lua_settop(L, top);
    return found;
}

void KeloParticleRenderer::Update(kelo::ElementHolder* holder) {
    if (!emitter_) emitter_ = Lookup(holder);
}

void KeloParticleRenderer::Render(const kelo::RenderState& clipState, const kelo::RenderState& state,
                                  kelo::ElementHolder* holder, kelo::IRenderer* renderer, int32_t, int32_t) {
    if (!emitter_) return;
    // A script may have released the emitter while the element stays: never draw through a stale pointer.
    if (Lookup(holder) != emitter_) {
        emitter_ = nullptr;
        return;
    }
    emitter_->Visit(clipState, state, renderer, 0, 0);
}
