#pragma once
// Building blocks for scene-tree tests: timelines made in code, a context whose shapes get recording renderers, and
// a recording texture-reference table.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/movie_data.h"
#include "engine/render_state.h"
#include "engine/shape_renderer.h"
#include "engine/texture_ref.h"
#include "tests/support/test_context.h"

namespace kelo {

// A fresh holder of the tag's default element, extra bytes empty. The caller owns it (or hands it to a keyframe).
ElementHolder* MakeHolder(uint32_t tag);
ElementHolder* MakeRect(float x, float y, float width, float height);

// A keyframe taking ownership of the holders.
FrameData* MakeKeyframe(uint32_t duration, uint32_t tweenType, std::initializer_list<ElementHolder*> elements);
// A keyframe of `count` 10 x 10 rectangles at x = 0, 1, 2, ...
FrameData* MakeKeyframe(uint32_t duration, uint32_t tweenType, size_t count);
LayerData* MakeLayer(std::initializer_list<FrameData*> keyframes);
// The timeline owns the layers.
Timeline* MakeTimeline(std::initializer_list<LayerData*> layers);

// A Symbol element holder placing the symbol (null allowed).
ElementHolder* MakeSymbolHolder(ISymbol* symbol);

// One recording renderer per shape.
class RecordingShapeRenderer : public IShapeRenderer {
public:
    struct Draw {
        uint32_t clipStateId;
        uint32_t stateId;
        int32_t pass;
        int32_t span;
    };
    explicit RecordingShapeRenderer(Rect bounds_value) : bounds(bounds_value) {}
    void Release() override { delete this; }
    Rect GetBounds(ElementHolder*) override { return bounds; }
    void Update(ElementHolder*) override { ++updates; }
    void Reset() override { ++resets; }
    void Render(const RenderState& clip_state, const RenderState& state, ElementHolder*, IRenderer*, int32_t pass,
                int32_t span) override {
        draws.push_back(Draw{clip_state.id, state.id, pass, span});
    }

    Rect bounds;
    int updates = 0;
    int resets = 0;
    std::vector<Draw> draws;
};

class TreeTestContext : public TestContext {
public:
    IShapeRenderer* NewShapeRenderer(ElementHolder*) override {
        ++renderersMade;
        return giveRenderers ? new RecordingShapeRenderer(Rect{}) : nullptr;
    }
    bool giveRenderers = true;
    int renderersMade = 0;
};

class RecordingTextureReferences : public ITextureReferences {
public:
    void Acquire(uint64_t handle) override { acquired.push_back(handle); }
    void Release(uint64_t handle) override { released.push_back(handle); }
    std::vector<uint64_t> acquired;
    std::vector<uint64_t> released;
};

}  // namespace kelo
