#pragma once
// A rendering engine that forwards to the real one of the current context and logs every draw call, for render
// tests and the render benchmark.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/rendering_engine.h"

namespace kelo {

class CountingEngine : public IRenderingEngine {
public:
    enum Kind : char { kLines = 'L', kTriangles = 'T', kTextured = 'X' };
    struct Call {
        Kind kind;
        int32_t count;   // lines, triangles or indexed triangles
        uint32_t state;  // render mode of textured draws
    };

    // Creates and initialises the real engine of the current context; this one becomes the engine singleton.
    static CountingEngine* Create();
    ~CountingEngine() override;

    void Initialize() override;
    void ApplyModelView(const float* model) override;
    void SetView(const float* view) override;
    void SetProjection(const float* projection) override;
    void SetOrtho2D() override;
    void SetRenderMode(uint32_t state) override;
    void DrawLines(const ColorVertex* vertices, int32_t lineCount) override;
    void DrawTriangles(const ColorVertex* vertices, int32_t triangleCount) override;
    void DrawTexturedTriangles(const void* vertices, int32_t triangleCount) override;
    void DrawIndexedTexturedTriangles(const spine::SkeletonBatch::Vertex* vertices, const uint16_t* indices,
                                      int32_t vertexCount, int32_t firstIndex, int32_t triangleCount) override;
    void DrawSkinned(const float* const* matrices, int32_t matrixCount, int32_t vertexCount, int32_t firstIndex,
                     int32_t triangleCount) override;

    std::vector<Call> calls;
    bool forward = true;  // false: count only (benchmarks of the CPU side)

private:
    explicit CountingEngine(IRenderingEngine* inner) : inner_(inner) {}
    std::unique_ptr<IRenderingEngine> inner_;
    uint32_t state_ = 0;
};

}  // namespace kelo
