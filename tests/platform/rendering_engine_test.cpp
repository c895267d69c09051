// Rendering engines drawn headless and read back.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/render/es1_rendering_engine.h"
#include "platform/render/es2_rendering_engine.h"
#include "platform/render/rendering_engine.h"
#include "tests/support/gl_test_context.h"

namespace kelo {
namespace {

using Vertex = spine::SkeletonBatch::Vertex;

// Parameterised by GlApi through GlApiTest, and instantiated below for ES2 and ES1, so each test
// body runs once per API against an engine built for that context.
class RenderingEngineTest : public GlApiTest {
protected:
    void SetUp() override {
        GlApiTest::SetUp();
        // When the base fixture has skipped the test, no engine is created and the body does not
        // run, so engine_ stays null.
        if (IsSkipped()) {
            return;
        }
        // CreateRenderingEngine picks the engine class from the current context's API, as the
        // first test checks; Initialize and then SetOrtho2D give the pixel-to-clip mapping that
        // the drawing tests rely on.
        engine_.reset(CreateRenderingEngine());
        engine_->Initialize();
        engine_->SetOrtho2D();
    }
    void TearDown() override {
        // The engine is reset before the base fixture's own teardown runs.
        engine_.reset();
        GlApiTest::TearDown();
    }

    // The colour bytes are copied in r, g, b, a order, and the ortho test checks that they reach
    // the framebuffer in that order.
    ColorVertex At(float x, float y, Rgba c) {
        ColorVertex v;
        v.x = x;
        v.y = y;
        v.colour[0] = c.r;
        v.colour[1] = c.g;
        v.colour[2] = c.b;
        v.colour[3] = c.a;
        return v;
    }

    // A quad over (x0, y0)-(x1, y1) with uv 0..u1 x 0..v1, drawn as two indexed triangles.
    void DrawTexturedQuad(float x0, float y0, float x1, float y1, float u1, float v1, Rgba colour, Rgba dark) {
        // Corners run from (x0, y0) to (x1, y0), then (x1, y1) and (x0, y1); corner 0 gets uv (0,
        // 0) and corner 2 gets (u1, v1).
        Vertex q[4];
        const float xs[4] = {x0, x1, x1, x0};
        const float ys[4] = {y0, y0, y1, y1};
        const float us[4] = {0, u1, u1, 0};
        const float vs[4] = {0, 0, v1, v1};
        for (int i = 0; i < 4; ++i) {
            q[i].x = xs[i];
            q[i].y = ys[i];
            q[i].u = us[i];
            q[i].v = vs[i];
            // Every corner carries the same colour and dark bytes, so a one-texel texture shades
            // the whole quad uniformly and any interior pixel can be read.
            const uint8_t c[4] = {colour.r, colour.g, colour.b, colour.a};
            const uint8_t d[4] = {dark.r, dark.g, dark.b, dark.a};
            std::copy(c, c + 4, q[i].colour);
            std::copy(d, d + 4, q[i].dark);
        }
        // The two triangles are 0-1-2 and 2-3-0, which split the quad along the diagonal from
        // corner 0 to corner 2.
        const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
        engine_->DrawIndexedTexturedTriangles(q, idx, 4, 0, 2);
    }

    // While this object is alive, IRenderingEngine::GetInstance returns it; after reset it returns
    // null.
    std::unique_ptr<IRenderingEngine> engine_;
};

// CurrentContextApi returns 2 under ES2 and 1 under ES1, and the dynamic_casts check that the
// factory built the engine class matching that API.
TEST_P(RenderingEngineTest, TheContextApiPicksTheEngineAndTheEngineIsTheSingleton) {
    const bool es2 = GetParam() == GlApi::kES2;
    EXPECT_EQ(CurrentContextApi(), es2 ? 2 : 1);
    EXPECT_EQ(dynamic_cast<ES2::RenderingEngine*>(engine_.get()) != nullptr, es2);
    EXPECT_EQ(dynamic_cast<ES1::RenderingEngine*>(engine_.get()) != nullptr, !es2);
    EXPECT_EQ(IRenderingEngine::GetInstance(), engine_.get());
    engine_.reset();
    EXPECT_EQ(IRenderingEngine::GetInstance(), nullptr);
}

TEST_P(RenderingEngineTest, OrthoMapsPixelsBottomLeftUpAndKeepsColourBytesInOrder) {
    gl_.Clear({0, 0, 0, 255});
    // GL_ONE, GL_ZERO writes the source colour unchanged, so each read pixel must equal the vertex
    // colour with zero tolerance.
    glBlendFunc(GL_ONE, GL_ZERO);
    const Rgba c{200, 90, 20, 255};
    // Lower-left quarter of the window, in pixels.
    ColorVertex tri[6] = {At(0, 0, c), At(32, 0, c), At(32, 32, c), At(32, 32, c), At(0, 32, c), At(0, 0, c)};
    engine_->DrawTriangles(tri, 2);
    // The quad spans 0..32 in x and y, so it covers pixels 0..31: (31, 31) is the last pixel
    // inside and (32, 32) the first outside.
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(0, 0), c, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(31, 31), c, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(32, 32), {0, 0, 0, 255}, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(63, 63), {0, 0, 0, 255}, 0));
    // (0, 40) lies above the quad in the same column, so it stays black only if y grows upward
    // from the bottom-left corner.
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(0, 40), {0, 0, 0, 255}, 0));
}

TEST_P(RenderingEngineTest, LinesDrawOnePixelInTheirColour) {
    gl_.Clear({0, 0, 0, 255});
    glBlendFunc(GL_ONE, GL_ZERO);
    const Rgba c{10, 220, 130, 255};
    // At y = 20.5 the line runs through the centres of row 20, so only that row lights up; row 22
    // stays at the clear colour.
    ColorVertex line[2] = {At(0, 20.5f, c), At(64, 20.5f, c)};
    engine_->DrawLines(line, 1);
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(30, 20), c, 0));
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(30, 22), {0, 0, 0, 255}, 0));
}

// One texel T drawn with vertex colour C and dark colour D, blending off, compared with each program's formula.
struct ModeCase {
    const char* name;
    uint32_t state;
    Rgba colour;
    Rgba dark;
    // This takes texel, vertex colour and dark colour as four floats in 0..1 and writes the
    // expected RGBA.
    std::function<void(const float* t, const float* c, const float* d, float* out)> es2;
};

void Modulate(const float* t, const float* c, const float*, float* o) {
    for (int i = 0; i < 4; ++i) o[i] = t[i] * c[i];
}

void TwoColour(const float* t, const float* c, const float* d, float* o) {
    // With dark rgb at 0 the first term vanishes and leaves t*c, which is why the black-dark row
    // expects Modulate; for the two-colour row, red is (-0.292 + 1 - 0.784) * 0.157 + 0.784 *
    // 0.902, about 0.695, or byte 177.
    for (int i = 0; i < 3; ++i) o[i] = ((t[3] - 1.0f) * d[3] + 1.0f - t[i]) * d[i] + t[i] * c[i];
    o[3] = t[3] * c[3];
}

void Lighten(const float* t, const float* c, const float* d, float* o) {
    // The dark colour, scaled by texel alpha, fills the headroom 1 - t; for example red is 0.784 +
    // 0.216 * 0.157 * 0.627, about 0.806, or byte 205.
    for (int i = 0; i < 3; ++i) o[i] = t[i] + (1.0f - t[i]) * d[i] * t[3];
    o[3] = t[3] * c[3];
}

void Grayscale(const float* t, const float* c, const float*, float* o) {
    float m[4];
    Modulate(t, c, nullptr, m);
    // The weights sum to 1.0, so a white modulated colour stays white; alpha passes through from
    // the modulated result.
    const float l = m[0] * 0.2125f + m[1] * 0.7154f + m[2] * 0.0721f;
    o[0] = o[1] = o[2] = l;
    o[3] = m[3];
}

// Each row is drawn on both APIs; under ES2 its formula must match the program that
// RenderModeFirstMatchWins expects for the same state, for example 0x2 | 0x800 gives grayscale
// rather than textured.
const ModeCase kModeCases[] = {
    {"two-colour tint", 0x0, {230, 180, 120, 255}, {40, 80, 160, 200}, TwoColour},
    {"tint with black dark = textured", 0x0, {230, 180, 120, 200}, {0, 0, 0, 255}, Modulate},
    {"textured", 0x800, {230, 180, 120, 200}, {40, 80, 160, 200}, Modulate},
    {"grayscale wins over single tint", 0x2 | 0x800, {230, 180, 120, 255}, {40, 80, 160, 200}, Grayscale},
    {"lighten", 0x10, {230, 180, 120, 255}, {40, 80, 160, 200}, Lighten},
    {"nearest and repeat bits keep the tint program", 0x40 | 0x1000, {255, 255, 255, 255}, {0, 0, 0, 0}, Modulate},
};

TEST_P(RenderingEngineTest, EachRenderModeShadesByItsProgram) {
    const Rgba texel{200, 120, 40, 160};
    TestTexture tex = MakeTestTexture(1, 1, {texel}, false);
    // These are the texture's bytes as floats; they must stay equal to texel or the expected
    // colour drifts.
    const float t[4] = {200 / 255.0f, 120 / 255.0f, 40 / 255.0f, 160 / 255.0f};
    for (const ModeCase& m : kModeCases) {
        SCOPED_TRACE(m.name);
        // The clear is transparent black and blending is off, so the pixel holds the program's raw
        // output, alpha included; blending is turned back on after the draw.
        gl_.Clear({0, 0, 0, 0});
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_2D, tex.texture->Name());
        engine_->SetRenderMode(m.state);
        DrawTexturedQuad(0, 0, kSize, kSize, 1, 1, m.colour, m.dark);
        glEnable(GL_BLEND);
        const float c[4] = {m.colour.r / 255.0f, m.colour.g / 255.0f, m.colour.b / 255.0f, m.colour.a / 255.0f};
        const float d[4] = {m.dark.r / 255.0f, m.dark.g / 255.0f, m.dark.b / 255.0f, m.dark.a / 255.0f};
        float o[4];
        // ES1 has no shader modes: every state draws the texel modulated by the vertex colour.
        (GetParam() == GlApi::kES2 ? m.es2 : Modulate)(t, c, d, o);
        // The value is clamped to 0..1 before rounding: 0.695 gives 177, and a negative result
        // gives 0.
        auto byte = [](float f) {
            return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(f, 0.0f), 1.0f) * 255));
        };
        // (20, 20) is inside the quad, and the tolerance of 2 absorbs the differences between the
        // shader's precision and the float reference.
        EXPECT_TRUE(NearRgba(gl_.ReadPixel(20, 20), {byte(o[0]), byte(o[1]), byte(o[2]), byte(o[3])}, 2));
    }
}

TEST_P(RenderingEngineTest, MaskTakesTheImageColourTimesTheRedOfTheTexelHalfATextureBelow) {
    // Column of two texels: the image at t < 0.5, its mask at t >= 0.5.
    TestTexture tex = MakeTestTexture(1, 2, {{200, 100, 50, 30}, {128, 0, 255, 255}}, false);
    gl_.Clear({0, 0, 0, 0});
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, tex.texture->Name());
    // Nearest filtering keeps the image texel and the mask texel from mixing across the 0.5
    // boundary.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    engine_->SetRenderMode(0x10 | 0x2000);  // mask wins over lighten
    // v runs from 0 to 0.5, so the quad samples only the image texel; on ES2 the mask comes from
    // half a texture below.
    DrawTexturedQuad(0, 0, kSize, kSize, 1, 0.5f, {255, 255, 255, 255}, {0, 0, 0, 0});
    glEnable(GL_BLEND);
    if (GetParam() == GlApi::kES2) {
        // (rgb, 1) x 128/255, alpha replaced by 1 before the product.
        EXPECT_TRUE(NearRgba(gl_.ReadPixel(20, 20), {100, 50, 25, 128}, 2));
    } else {
        // ES1 has no mask program, so the image texel is drawn modulated by white and comes out
        // unchanged.
        EXPECT_TRUE(NearRgba(gl_.ReadPixel(20, 20), {200, 100, 50, 30}, 2));
    }
}

TEST_P(RenderingEngineTest, SkinnedDrawingDrawsNothingWithoutTheMatrixPalette) {
    // The clear colour is distinctive, so any drawing by DrawSkinned would show at (10, 10).
    gl_.Clear({1, 2, 3, 255});
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* matrices[1] = {identity};
    engine_->DrawSkinned(matrices, 1, 3, 0, 1);
    if (auto* es1 = dynamic_cast<ES1::RenderingEngine*>(engine_.get())) {
        EXPECT_FALSE(es1->HasMatrixPalette());  // Mesa's ES 1.1 lacks it
    }
    EXPECT_TRUE(NearRgba(gl_.ReadPixel(10, 10), {1, 2, 3, 255}, 0));
    // On both APIs the call must also leave no GL error pending.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GlApiName supplies the suffix that each instantiated test name carries.
INSTANTIATE_TEST_SUITE_P(Api, RenderingEngineTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

// ES2 only: programs and their selection.
class Es2ProgramTest : public GlApiTest {};

// Each record needs a linked program plus position and projection locations; -1 for bone weights
// and modelview means none of these programs declares them; only kColor has no texture coordinate
// attribute.
TEST_P(Es2ProgramTest, InitializeBuildsSixProgramsAndStartsWithTheTwoColourTint) {
    std::unique_ptr<ES2::RenderingEngine> engine(ES2::RenderingEngine::Create());
    engine->Initialize();
    for (int i = 0; i < ES2::RenderingEngine::kProgramCount; ++i) {
        const ES2::ProgramRecord& p = engine->Program(static_cast<ES2::RenderingEngine::ProgramIndex>(i));
        EXPECT_NE(p.program, 0) << i;
        EXPECT_GE(p.aPosition, 0) << i;
        EXPECT_GE(p.uProjection, 0) << i;
        EXPECT_EQ(p.aBoneWeights, -1) << i;
        EXPECT_EQ(p.uModelview, -1) << i;
        EXPECT_EQ(p.aTexCoord >= 0, i != ES2::RenderingEngine::kColor) << i;
    }
    // State 0x0 also maps to kTwoColor, so a fresh engine already matches SetRenderMode(0).
    EXPECT_EQ(engine->CurrentProgram(), &engine->Program(ES2::RenderingEngine::kTwoColor));
}

TEST_P(Es2ProgramTest, RenderModeFirstMatchWins) {
    std::unique_ptr<ES2::RenderingEngine> engine(ES2::RenderingEngine::Create());
    engine->Initialize();
    using E = ES2::RenderingEngine;
    // When bits compete, the expected program follows a fixed precedence: 0x2 | 0x2000 expects
    // grayscale while 0x10 | 0x2000 expects mask, and 0x1 | 0x40 | 0x1000 still expects the
    // two-colour program.
    const struct {
        uint32_t state;
        E::ProgramIndex program;
    } cases[] = {
        {0x2 | 0x800, E::kGrayscale},
        {0x10 | 0x2000, E::kMask},
        {0x0, E::kTwoColor},
        {0x800, E::kTextured},
        {0x10 | 0x800, E::kLighten},
        {0x2 | 0x2000, E::kGrayscale},
        {0x1 | 0x40 | 0x1000, E::kTwoColor},
    };
    for (const auto& c : cases) {
        engine->SetRenderMode(c.state);
        EXPECT_EQ(engine->CurrentProgram(), &engine->Program(c.program)) << std::hex << c.state;
    }
}

TEST_P(Es2ProgramTest, OrthoProjectionIsTheOrthographicBoxOfTheScreen) {
    // The screen size is set before Create and SetOrtho2D, which read it.
    platform_.screenWidth = 200;
    platform_.screenHeight = 100;
    std::unique_ptr<ES2::RenderingEngine> engine(ES2::RenderingEngine::Create());
    engine->Initialize();
    engine->SetOrtho2D();
    // The matrix is column-major: x scales by 2/200 and y by 2/100, and the -1, -1 translation
    // maps pixel (0, 0) to clip (-1, -1).
    const float expected[16] = {2.0f / 200, 0, 0, 0, 0, 2.0f / 100, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(engine->UploadedMatrix()[i], expected[i]) << i;
    }
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 50, 25, 0, 1};
    engine->ApplyModelView(translate);
    // A translation of (50, 25) pixels gives -1 + 50 * 0.01 = -0.5 and -1 + 25 * 0.02 = -0.5, so
    // the uploaded matrix is the projection times the model-view.
    EXPECT_FLOAT_EQ(engine->UploadedMatrix()[12], -0.5f);
    EXPECT_FLOAT_EQ(engine->UploadedMatrix()[13], -0.5f);
}

TEST_P(Es2ProgramTest, AFailedCompileReturnsTheDriverLogAndLeavesTheRecord) {
    ES2::ProgramRecord record;
    std::string log;
    EXPECT_FALSE(
        ES2::BuildShaderProgram(ES2::kTexturedVertexShader, "void main() { gl_FragColor = x; }", &record, &log));
    // The driver's log is returned and is at most 256 bytes; program stays 0 after the failure.
    EXPECT_FALSE(log.empty());
    EXPECT_LE(log.size(), 256u);
    EXPECT_EQ(record.program, 0);
    // A link failure: the fragment shader reads a varying the vertex shader does not write.
    EXPECT_FALSE(ES2::BuildShaderProgram(ES2::kColorVertexShader,
                                         "varying lowp vec2 v_missing; void main() { gl_FragColor = "
                                         "vec4(v_missing, 0.0, 1.0); }",
                                         &record, &log));
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(record.program, 0);
}

TEST_P(Es2ProgramTest, AFailedBuildLogsTheDriverTextAsDataAndExitsWithStatusOne) {
    // The threadsafe style runs the death-test child by re-executing the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The driver quotes the #error line, conversion specifiers included.
    const char* bad = "#error 100%s%n%s\nvoid main() { gl_FragColor = vec4(1.0); }";
    // With no platform context set, the text must reach stderr another way; the matcher sees
    // %s%n%s literally only if the driver text is printed as data rather than used as a format.
    EXPECT_EXIT(
        {
            SetContext(nullptr);
            ES2::ProgramRecord record;
            ES2::BuildShaderProgramOrExit(ES2::kColorVertexShader, bad, &record);
        },
        ::testing::ExitedWithCode(1), "#error 100%s%n%s");
}

TEST_P(Es2ProgramTest, AFailedBuildGoesToThePlatformLogVerbatim) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* bad = "#error 100%s%n%s\nvoid main() { gl_FragColor = vec4(1.0); }";
    // With a context set, the failure goes through its Log.
    EXPECT_EXIT(
        {
            ES2::ProgramRecord record;
            // The platform context's log line is echoed so the parent can see it.
            struct Echo : TestContext {
                void Log(const char* format, ...) override {
                    // The prefix marks calls whose format is exactly "%s", so the matcher proves
                    // that the driver text arrived as an argument and not as the format.
                    if (std::strcmp(format, "%s") == 0) {
                        std::fputs("logged as data: ", stderr);
                    }
                    va_list args;
                    va_start(args, format);
                    std::vfprintf(stderr, format, args);
                    va_end(args);
                }
            } echo;
            SetContext(&echo);
            ES2::BuildShaderProgramOrExit(ES2::kColorVertexShader, bad, &record);
        },
        ::testing::ExitedWithCode(1), "logged as data: [^\n]*#error 100%s%n%s");
}

// These program tests are instantiated for ES2 alone.
INSTANTIATE_TEST_SUITE_P(Api, Es2ProgramTest, ::testing::Values(GlApi::kES2),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
