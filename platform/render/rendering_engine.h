#pragma once
// The thin layer between the batches and OpenGL ES: projection, coloured lines and triangles, and the textured
// batch's indexed triangles. One process-wide instance, ES2 or ES1 by the current context's API.

#include <cstdint>

#include "engine/singleton.h"
#include "platform/render/color_vertex.h"
#include "platform/render/skeleton_batch.h"

class IRenderingEngine : public zelk::CSingleton<IRenderingEngine> {
public:
    virtual ~IRenderingEngine();
    virtual void Initialize() = 0;
    virtual void ApplyModelView(const float* model) = 0;  // 16 floats, column-major
    virtual void SetView(const float* view) = 0;
    virtual void SetProjection(const float* projection) = 0;
    virtual void SetOrtho2D() = 0;
    virtual void SetRenderMode(uint32_t state) = 0;
    virtual void DrawLines(const ColorVertex* vertices, int32_t lineCount) = 0;
    virtual void DrawTriangles(const ColorVertex* vertices, int32_t triangleCount) = 0;
    virtual void DrawTexturedTriangles(const void* vertices, int32_t triangleCount) = 0;
    // Every index drawn is below vertexCount (the batch checks each command's indices against its vertices).
    virtual void DrawIndexedTexturedTriangles(const spine::SkeletonBatch::Vertex* vertices, const uint16_t* indices,
                                              int32_t vertexCount, int32_t firstIndex, int32_t triangleCount) = 0;
    virtual void DrawSkinned(const float* const* matrices, int32_t matrixCount, int32_t vertexCount, int32_t firstIndex,
                             int32_t triangleCount) = 0;

    // Screen size in pixels from the platform context; the current GL viewport's when no context is set.
    static void GetScreenSize(float* width, float* height);

protected:
    IRenderingEngine() = default;  // the new engine becomes the singleton; its destructor clears it
};

// API of the current GL context: 2 for OpenGL ES 2 and later, 1 for ES 1.x, 0 without a context.
int32_t CurrentContextApi();

// ES2::RenderingEngine when the current context speaks ES 2 or later, else ES1::RenderingEngine; the caller then
// calls Initialize.
IRenderingEngine* CreateRenderingEngine();
