#include <gtest/gtest.h>

#include "engine/context.h"
#include "engine/shape_renderer.h"

namespace {

// Read during static initialisation, before anything can have set a context.
kelo::IContext* const g_context_at_start = kelo::GetContext();

TEST(Context, NullBeforeSetContext) { EXPECT_EQ(g_context_at_start, nullptr); }

class DrawNothing : public kelo::CBaseShapeRenderer {
public:
    void Render(const kelo::RenderState&, const kelo::RenderState&, kelo::ElementHolder*, kelo::IRenderer*, int32_t,
                int32_t) override {}
};

TEST(CBaseShapeRenderer, DefaultsDoNothingAndBoundsAreZero) {
    DrawNothing renderer;
    const kelo::Rect r = renderer.GetBounds(nullptr);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.width, 0.0f);
    EXPECT_EQ(r.height, 0.0f);
    renderer.Update(nullptr);
    renderer.Reset();
    renderer.Release();  // the default belongs to a shared renderer: the object stays
}

}  // namespace
