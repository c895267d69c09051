#pragma once
// Rendering engine of OpenGL ES 1.1: fixed function, no dark colour and no shader modes.

#include <cstdint>

#include "platform/render/rendering_engine.h"

namespace ES1 {

class RenderingEngine : public IRenderingEngine {
public:
    static RenderingEngine* Create();
    ~RenderingEngine() override;

    void Initialize() override;
    void ApplyModelView(const float* model) override;
    void SetView(const float* view) override;
    void SetProjection(const float* projection) override;
    void SetOrtho2D() override;
    void SetRenderMode(uint32_t state) override;
    void DrawLines(const ColorVertex* vertices, int32_t lineCount) override;
    void DrawTriangles(const ColorVertex* vertices, int32_t triangleCount) override;
    // Vertices of 24 bytes: position 3 floats at 0, colour 4 bytes at 12, texture coordinates 2 floats at 16.
    void DrawTexturedTriangles(const void* vertices, int32_t triangleCount) override;
    void DrawIndexedTexturedTriangles(const spine::SkeletonBatch::Vertex* vertices, const uint16_t* indices,
                                      int32_t vertexCount, int32_t firstIndex, int32_t triangleCount) override;
    // Matrix-palette skinning from the bound vertex buffer (56-byte vertices); draws nothing when the context
    // lacks GL_OES_matrix_palette.
    void DrawSkinned(const float* const* matrices, int32_t matrixCount, int32_t vertexCount, int32_t firstIndex,
                     int32_t triangleCount) override;

    bool HasMatrixPalette() const { return hasMatrixPalette_; }

private:
    RenderingEngine();
    void DrawColored(const ColorVertex* vertices, uint32_t mode, int32_t vertexCount);

    float view_[16];
    bool hasMatrixPalette_ = false;
};

}  // namespace ES1
