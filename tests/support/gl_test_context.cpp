/*
 * Provides off-screen OpenGL ES contexts for render tests, plus small helpers around them.
 * GlTestContext::Create keeps one window and context per API and size in a process-wide list and
 * reuses it later, resetting the GL state the render code relies on each time. GlApiTest binds
 * such a context to a ScopedContext for each test. MakeTestTexture builds texture inputs and
 * NearRgba compares read-back pixels.
 */
#include "tests/support/gl_test_context.h"

#include <SDL.h>
#include <GLES2/gl2.h>

#include <cstdlib>

namespace kelo {

const char* GlApiName(GlApi api) { return api == GlApi::kES2 ? "ES2" : "ES1"; }

namespace {

struct SharedContext {
    GlApi api;
    int width;
    int height;
    SDL_Window* window;
    SDL_GLContext context;
};

std::vector<SharedContext>& SharedContexts() {
    static std::vector<SharedContext> contexts;
    return contexts;
}

}  // namespace

bool GlTestContext::Create(GlApi api, int width, int height, std::string* reason) {
    SDL_GLContext context = nullptr;
    SDL_Window* window = nullptr;
    // The list holds at most one entry per api and size, because a new entry is added only when
    // none matched.
    for (const SharedContext& c : SharedContexts()) {
        if (c.api == api && c.width == width && c.height == height) {
            window = c.window;
            context = c.context;
        }
    }
    if (context == nullptr) {
        // The offscreen video driver lets contexts be made without a display.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *reason = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        // Attributes are reset first so settings from a context of the other API leave nothing
        // behind. ES1 asks for version 1.1 and ES2 for 2.0, both with 8-bit RGBA and no depth
        // buffer.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, api == GlApi::kES2 ? 2 : 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, api == GlApi::kES2 ? 0 : 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        window = SDL_CreateWindow("render test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            *reason = std::string("SDL window: ") + SDL_GetError();
            return false;
        }
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            *reason = std::string("no OpenGL ") + GlApiName(api) + " context: " + SDL_GetError();
            SDL_DestroyWindow(window);
            return false;
        }
        // Contexts are kept for the life of the process and never destroyed, so later tests of the
        // same api and size skip creation.
        SharedContexts().push_back({api, width, height, window, context});
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        *reason = std::string("cannot make the context current: ") + SDL_GetError();
        return false;
    }
    width_ = width;
    height_ = height;
    // Back to the state a new context starts with, as far as the render code relies on it.
    glViewport(0, 0, width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glDisable(GL_SCISSOR_TEST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_BLEND);
    return true;
}

Rgba GlTestContext::ReadPixel(int x, int y) const {
    uint8_t p[4] = {0, 0, 0, 0};
    // Coordinates are GL's, with y counted from the bottom row; the buffer stays zero if nothing
    // is written.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return Rgba{p[0], p[1], p[2], p[3]};
}

void GlTestContext::Clear(Rgba c) const {
    // Channels are scaled from 0..255 to 0..1, so 128 becomes about 0.502.
    glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

TestTexture MakeTestTexture(int width, int height, const std::vector<Rgba>& texels, bool premultiplied) {
    TestTexture t;
    t.texture.reset(new Texture2D());
    // A failed upload records a gtest failure but still returns the record, which points at that
    // texture.
    if (!t.texture->InitWithData(texels.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                 static_cast<float>(width), static_cast<float>(height), premultiplied)) {
        ADD_FAILURE() << "texture upload failed";
    }
    t.record.texture = t.texture.get();
    t.record.width = static_cast<float>(width);
    t.record.height = static_cast<float>(height);
    t.record.maxS = t.texture->MaxS();
    t.record.maxT = t.texture->MaxT();
    t.record.premultiplied = premultiplied ? 1 : 0;
    return t;
}

void GlApiTest::SetUp() {
    std::string reason;
    // Without a context the test is skipped instead of failed, so machines lacking ES1 or ES2
    // still pass.
    if (!gl_.Create(GetParam(), kSize, kSize, &reason)) {
        GTEST_SKIP() << reason;
    }
    platform_.screenWidth = kSize;
    platform_.screenHeight = kSize;
    scope_.reset(new ScopedContext(&platform_));
    glEnable(GL_BLEND);
    glDisable(GL_DITHER);
}

// Resetting scope_ ends the ScopedContext; the GL context stays in the shared list for the next
// test.
void GlApiTest::TearDown() { scope_.reset(); }

::testing::AssertionResult NearRgba(const Rgba& actual, const Rgba& expected, int tolerance) {
    const int d[4] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b, actual.a - expected.a};
    for (int v : d) {
        // Each channel is checked on its own: with tolerance 2, (10, 20, 30, 255) against (12, 20,
        // 30, 255) passes, and against (13, 20, 30, 255) it fails.
        if (std::abs(v) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ", "
                   << int(actual.a) << ") expected (" << int(expected.r) << ", " << int(expected.g) << ", "
                   << int(expected.b) << ", " << int(expected.a) << ") within " << tolerance;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kelo
