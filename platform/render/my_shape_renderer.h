#pragma once
// The shared drawer of elements that need no state of their own: circles, lines, triangles, rectangles, polylines,
// images and image symbols. Main thread only.

#include <cstdint>

#include "engine/shape_renderer.h"
#include "platform/render/texture_pack.h"
#include "engine/texture_record.h"

namespace kelo {
class ISymbol;
}

class CMyShapeRenderer : public kelo::CBaseShapeRenderer {
public:
    CMyShapeRenderer() = default;
    ~CMyShapeRenderer() override = default;

    // Draws the holder's element by its tag with the shape's concatenated state; other tags draw nothing.
    void Render(const kelo::RenderState& clip_state, const kelo::RenderState& state, kelo::ElementHolder* holder,
                kelo::IRenderer* renderer, int32_t pass, int32_t span) override;

    // The one instance of the process; never deleted by its users.
    static CMyShapeRenderer* Shared();
};

// The drawable record of a texture-manager handle and, for a pack frame, its place in the atlas (null otherwise).
// False when the handle draws nothing (0, stale, not loadable, or beyond 32 bits).
bool ResolveImageTexture(uint64_t handle, const TextureRecord** record, const PackFrameGeometry** frame);

// The texture handle of an image symbol. Image symbols belong to the media subsystem, which installs the lookup;
// without one, Symbol elements draw nothing.
using ImageSymbolTextureLookup = uint32_t (*)(kelo::ISymbol* symbol);
void SetImageSymbolTextureLookup(ImageSymbolTextureLookup lookup);
