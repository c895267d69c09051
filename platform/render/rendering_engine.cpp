/*
 * Picks the ES2 or ES1 rendering engine from the current context's GL_VERSION string. It answers
 * the screen size from the platform context or, without one, from the GL viewport.
 */
#include "platform/render/rendering_engine.h"

#include <GLES2/gl2.h>

#include <cstring>

#include "engine/context.h"
#include "platform/render/es1_rendering_engine.h"
#include "platform/render/es2_rendering_engine.h"

IRenderingEngine::~IRenderingEngine() = default;

void IRenderingEngine::GetScreenSize(float* width, float* height) {
    if (kelo::IContext* context = kelo::GetContext()) {
        context->GetScreenSize(*width, *height);
        return;
    }
    // Elements 2 and 3 of the viewport are its width and height.
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    *width = static_cast<float>(viewport[2]);
    *height = static_cast<float>(viewport[3]);
}

int32_t CurrentContextApi() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) {
        return 0;
    }
    // "OpenGL ES-CM 1.1 ..." / "OpenGL ES-CL 1.0 ..." for ES 1, "OpenGL ES 3.2 ..." for ES 2 and later.
    static const char kPrefix[] = "OpenGL ES";
    // A version string without the OpenGL ES prefix, such as a desktop GL one, also answers 0.
    if (std::strncmp(version, kPrefix, sizeof(kPrefix) - 1) != 0) {
        return 0;
    }
    const char* p = version + sizeof(kPrefix) - 1;
    if (*p == '-') {
        return 1;
    }
    while (*p == ' ') {
        ++p;
    }
    // The first digit after the prefix decides: "OpenGL ES 3.2" gives 2 and "OpenGL ES 1.1" gives
    // 1. A '-' right after the prefix marks an ES 1 profile.
    return (*p >= '2' && *p <= '9') ? 2 : 1;
}

IRenderingEngine* CreateRenderingEngine() {
    // An answer of 0 falls through to ES1 as well.
    if (CurrentContextApi() == 2) {
        return ES2::RenderingEngine::Create();
    }
    return ES1::RenderingEngine::Create();
}
