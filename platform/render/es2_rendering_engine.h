#pragma once
// Rendering engine of OpenGL ES 2: six shader programs, chosen per batch run by the state word.

#include <cstdint>
#include <string>

#include "platform/render/rendering_engine.h"

namespace ES2 {

struct ProgramRecord {
    int32_t program = 0;
    int32_t aPosition = -1;
    int32_t aColor = -1;
    int32_t aColor2 = -1;
    int32_t aTexCoord = -1;
    int32_t aBoneWeights = -1;
    int32_t aBoneIndices = -1;
    int32_t uProjection = -1;
    int32_t uModelview = -1;
    int32_t uTexAnim = -1;
    int32_t uColAnim = -1;
};

// Shader sources of the six programs.
extern const char* const kColorVertexShader;
extern const char* const kTexturedVertexShader;
extern const char* const kColorFragmentShader;
extern const char* const kTwoColorFragmentShader;
extern const char* const kTexturedFragmentShader;
extern const char* const kLightenFragmentShader;
extern const char* const kGrayscaleFragmentShader;
extern const char* const kMaskFragmentShader;

// Compiles and links one program and looks up its locations. On failure returns false with at most 256 bytes of
// the shader's or program's info log in log; the GL objects made so far are deleted.
bool BuildShaderProgram(const char* vertexSource, const char* fragmentSource, ProgramRecord* out, std::string* log);

// As BuildShaderProgram; a failure goes to the log and ends the process with status 1.
void BuildShaderProgramOrExit(const char* vertexSource, const char* fragmentSource, ProgramRecord* out);

class RenderingEngine : public IRenderingEngine {
public:
    enum ProgramIndex { kColor = 0, kTwoColor, kTextured, kLighten, kGrayscale, kMask, kProgramCount };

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
    void DrawTexturedTriangles(const void* vertices, int32_t triangleCount) override;
    void DrawIndexedTexturedTriangles(const spine::SkeletonBatch::Vertex* vertices, const uint16_t* indices,
                                      int32_t vertexCount, int32_t firstIndex, int32_t triangleCount) override;
    void DrawSkinned(const float* const* matrices, int32_t matrixCount, int32_t vertexCount, int32_t firstIndex,
                     int32_t triangleCount) override;

    const ProgramRecord& Program(ProgramIndex i) const { return programs_[i]; }
    const ProgramRecord* CurrentProgram() const { return current_; }
    const float* UploadedMatrix() const { return mvp_; }

private:
    RenderingEngine();
    void DrawColored(const ColorVertex* vertices, uint32_t mode, int32_t vertexCount);
    void BindTextured(const void* vertices);
    void UnbindTextured();

    ProgramRecord programs_[kProgramCount];
    const ProgramRecord* current_ = nullptr;
    float projection_[16];
    float view_[16];
    float model_[16];
    float viewModel_[16];
    float mvp_[16];
    // The context has glDrawRangeElements (OpenGL ES 3 and later): a draw from client arrays then names the range of
    // vertices it reads, which the driver would otherwise find by scanning every index.
    bool rangeDraws_ = false;
};

}  // namespace ES2
