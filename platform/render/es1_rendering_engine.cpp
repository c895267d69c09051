/*
 * Draws with the OpenGL ES 1 fixed-function pipeline. Initialize enables the vertex, colour and
 * texture-coordinate arrays and texturing that the textured draws rely on, and resolves the OES
 * matrix-palette entry points that skinning needs. view_ keeps the view matrix, which
 * ApplyModelView combines with each model matrix, while the projection is loaded directly. Most
 * draws point the arrays at client memory after unbinding buffers. DrawSkinned instead reads
 * offsets into the buffers already bound.
 */
#include "platform/render/es1_rendering_engine.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstring>

namespace ES1 {

namespace {

// These are filled by Initialize and called only from DrawSkinned, which returns early unless all
// four resolved.
PFNGLCURRENTPALETTEMATRIXOESPROC g_currentPaletteMatrix = nullptr;
PFNGLLOADPALETTEFROMMODELVIEWMATRIXOESPROC g_loadPaletteFromModelView = nullptr;
PFNGLMATRIXINDEXPOINTEROESPROC g_matrixIndexPointer = nullptr;
PFNGLWEIGHTPOINTEROESPROC g_weightPointer = nullptr;

bool HasExtension(const char* name) {
    const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (list == nullptr) {
        return false;
    }
    const size_t length = std::strlen(name);
    // strstr can match inside a longer extension name, so a hit counts only when a space or the
    // list's start and end surround it.
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + length, name)) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == '\0' || p[length] == ' ';
        if (startOk && endOk) {
            return true;
        }
    }
    return false;
}

// Skinned vertex: position, 4 weights, 4 matrix indices, normal, colour, texture coordinates.
constexpr GLsizei kSkinnedStride = 56;

}  // namespace

RenderingEngine* RenderingEngine::Create() { return new RenderingEngine(); }

RenderingEngine::RenderingEngine() {
    std::memset(view_, 0, sizeof(view_));
    // The view starts as identity, so ApplyModelView before any SetView applies the model matrix
    // alone.
    view_[0] = view_[5] = view_[10] = view_[15] = 1.0f;
}

RenderingEngine::~RenderingEngine() = default;

void RenderingEngine::Initialize() {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);

    // The flag is reset before probing, so a later Initialize on a context without the extension
    // turns skinning off.
    hasMatrixPalette_ = false;
    if (HasExtension("GL_OES_matrix_palette")) {
        g_currentPaletteMatrix =
            reinterpret_cast<PFNGLCURRENTPALETTEMATRIXOESPROC>(eglGetProcAddress("glCurrentPaletteMatrixOES"));
        g_loadPaletteFromModelView = reinterpret_cast<PFNGLLOADPALETTEFROMMODELVIEWMATRIXOESPROC>(
            eglGetProcAddress("glLoadPaletteFromModelViewMatrixOES"));
        g_matrixIndexPointer =
            reinterpret_cast<PFNGLMATRIXINDEXPOINTEROESPROC>(eglGetProcAddress("glMatrixIndexPointerOES"));
        g_weightPointer = reinterpret_cast<PFNGLWEIGHTPOINTEROESPROC>(eglGetProcAddress("glWeightPointerOES"));
        hasMatrixPalette_ = g_currentPaletteMatrix != nullptr && g_loadPaletteFromModelView != nullptr &&
                            g_matrixIndexPointer != nullptr && g_weightPointer != nullptr;
    }
}

void RenderingEngine::ApplyModelView(const float* model) {
    glMatrixMode(GL_MODELVIEW);
    // Loading the view and then multiplying gives modelview = view × model, in the column-major
    // layout glLoadMatrixf takes.
    glLoadMatrixf(view_);
    glMultMatrixf(model);
}

void RenderingEngine::SetView(const float* view) { std::memcpy(view_, view, sizeof(view_)); }

void RenderingEngine::SetProjection(const float* projection) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    // Leaves the modelview matrix current, the mode the other methods expect.
    glMatrixMode(GL_MODELVIEW);
}

void RenderingEngine::SetOrtho2D() {
    float w = 0.0f;
    float h = 0.0f;
    GetScreenSize(&w, &h);
    if (!(w > 0.0f) || !(h > 0.0f)) {
        return;  // glOrthof rejects an empty box
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Puts the origin at the bottom left, one unit per unit of GetScreenSize.
    glOrthof(0.0f, w, 0.0f, h, -1.0f, 1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void RenderingEngine::SetRenderMode(uint32_t) {}

void RenderingEngine::DrawColored(const ColorVertex* vertices, uint32_t mode, int32_t vertexCount) {
    if (vertices == nullptr || vertexCount <= 0) {
        return;
    }
    // With no array buffer bound, the pointers below are client memory addresses.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices);
    // The texture-coordinate array would still point at the last textured draw's (possibly freed) vertices.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glVertexPointer(3, GL_FLOAT, sizeof(ColorVertex), base);
    // The colour offset 12 matches the ColorVertex layout its static_assert fixes.
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ColorVertex), base + 12);
    glDrawArrays(mode, 0, vertexCount);
    // Restores the texturing state that DrawTexturedTriangles and the other textured draws take
    // for granted.
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
}

void RenderingEngine::DrawLines(const ColorVertex* vertices, int32_t lineCount) {
    // The bound keeps lineCount * 2 from overflowing: 1073741823 lines at most.
    if (lineCount > 0 && lineCount <= INT32_MAX / 2) {
        DrawColored(vertices, GL_LINES, lineCount * 2);
    }
}

void RenderingEngine::DrawTriangles(const ColorVertex* vertices, int32_t triangleCount) {
    if (triangleCount > 0 && triangleCount <= INT32_MAX / 3) {
        DrawColored(vertices, GL_TRIANGLES, triangleCount * 3);
    }
}

void RenderingEngine::DrawTexturedTriangles(const void* vertices, int32_t triangleCount) {
    if (vertices == nullptr || triangleCount <= 0 || triangleCount > INT32_MAX / 3) {
        return;
    }
    // Textured vertex layout: position at 0, RGBA bytes at 12, texture coordinates at 16, 24 bytes
    // in all.
    constexpr GLsizei stride = 24;
    const uint8_t* base = static_cast<const uint8_t*>(vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(3, GL_FLOAT, stride, base);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + 12);
    glTexCoordPointer(2, GL_FLOAT, stride, base + 16);
    glDrawArrays(GL_TRIANGLES, 0, triangleCount * 3);
}

void RenderingEngine::DrawIndexedTexturedTriangles(const spine::SkeletonBatch::Vertex* vertices,
                                                   const uint16_t* indices, int32_t vertexCount, int32_t firstIndex,
                                                   int32_t triangleCount) {
    if (vertices == nullptr || indices == nullptr || vertexCount <= 0 || firstIndex < 0 || triangleCount <= 0 ||
        triangleCount > INT32_MAX / 3) {
        return;
    }
    // The stride comes from the spine vertex type; texture coordinates are read at 20, so bytes 16
    // to 19 are skipped.
    constexpr GLsizei stride = sizeof(spine::SkeletonBatch::Vertex);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // With no element buffer bound, indices + firstIndex is a client pointer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glVertexPointer(3, GL_FLOAT, stride, base);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, base + 12);
    glTexCoordPointer(2, GL_FLOAT, stride, base + 20);
    glDrawElements(GL_TRIANGLES, triangleCount * 3, GL_UNSIGNED_SHORT, indices + firstIndex);
}

void RenderingEngine::DrawSkinned(const float* const* matrices, int32_t matrixCount, int32_t, int32_t firstIndex,
                                  int32_t triangleCount) {
    if (!hasMatrixPalette_ || matrices == nullptr || matrixCount <= 0 || firstIndex < 0 || triangleCount <= 0 ||
        triangleCount > INT32_MAX / 3) {
        return;
    }
    GLint maxPalette = 0;
    // matrixCount is clamped to the implementation's palette size.
    glGetIntegerv(GL_MAX_PALETTE_MATRICES_OES, &maxPalette);
    if (matrixCount > maxPalette) {
        matrixCount = maxPalette;
    }
    // Skinned layout: position at 0, four weights at 12, four byte indices at 28, normal at 32,
    // colour at 44, texture coordinates at 48, which ends at the 56-byte stride.
    const uint8_t* base = nullptr;  // offsets into the bound vertex buffer
    glEnable(GL_MATRIX_PALETTE_OES);
    glEnableClientState(GL_WEIGHT_ARRAY_OES);
    glEnableClientState(GL_MATRIX_INDEX_ARRAY_OES);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, kSkinnedStride, base);
    g_weightPointer(4, GL_FLOAT, kSkinnedStride, base + 12);
    g_matrixIndexPointer(4, GL_UNSIGNED_BYTE, kSkinnedStride, base + 28);
    glNormalPointer(GL_FLOAT, kSkinnedStride, base + 32);
    glColorPointer(4, GL_UNSIGNED_BYTE, kSkinnedStride, base + 44);
    glTexCoordPointer(2, GL_FLOAT, kSkinnedStride, base + 48);
    glMatrixMode(GL_MATRIX_PALETTE_OES);
    for (int32_t i = 0; i < matrixCount; ++i) {
        g_currentPaletteMatrix(static_cast<GLuint>(i));
        // Each palette matrix is the current modelview times its bone matrix; a null bone leaves
        // the modelview alone.
        g_loadPaletteFromModelView();
        if (matrices[i] != nullptr) {
            glMultMatrixf(matrices[i]);
        }
    }
    glDrawElements(GL_TRIANGLES, triangleCount * 3, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * 2));
    // Modelview mode is restored and the skinning arrays and palette are turned off, so later
    // draws see the state Initialize set.
    glMatrixMode(GL_MODELVIEW);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_MATRIX_INDEX_ARRAY_OES);
    glDisableClientState(GL_WEIGHT_ARRAY_OES);
    glDisable(GL_MATRIX_PALETTE_OES);
}

}  // namespace ES1
