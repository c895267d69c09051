#pragma once
// Draws the particle emitter a "spine.particle" object shown by an Object element holds, with the element's
// transform. It binds to the emitter at its first Update that finds one and lets go when the object is released.
#include "engine/engine_alloc.h"
#include "engine/shape_renderer.h"

namespace spine {
class BaseEmitter;
}

class KeloParticleRenderer : public kelo::CBaseShapeRenderer, public kelo::KeloObject {
public:
    KeloParticleRenderer() = default;
    ~KeloParticleRenderer() override = default;

    void Release() override;
    void Update(kelo::ElementHolder* holder) override;
    void Reset() override;
    void Render(const kelo::RenderState& clipState, const kelo::RenderState& state, kelo::ElementHolder* holder,
                kelo::IRenderer* renderer, int32_t pass, int32_t span) override;

    spine::BaseEmitter* Bound() const { return emitter_; }

private:
    // The emitter behind the element's Lua value now; null when there is none (or it was released).
    static spine::BaseEmitter* Lookup(kelo::ElementHolder* holder);

    spine::BaseEmitter* emitter_ = nullptr;
};
