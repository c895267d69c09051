/*
 * Draws through OpenGL ES 2 with six shader programs. Initialize compiles and links them all, ends
 * the process on any failure, and records each program's attribute and uniform locations in a
 * ProgramRecord. SetRenderMode points current_ at one of five textured programs, which the
 * textured draws bind; the line and triangle draws always use the colour program. SetView and
 * SetProjection only store their matrices: ApplyModelView multiplies projection, view and model
 * into mvp_, and SetOrtho2D replaces mvp_ with a pixel projection, so one of these must follow a
 * view or projection change before it reaches a draw. Every draw reads its vertices from client
 * memory and uploads mvp_.
 */
#include "platform/render/es2_rendering_engine.h"

#include <GLES2/gl2.h>
#include <GLES3/gl3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/context.h"

namespace ES2 {

// Colour bytes arrive unnormalised, since the draws pass GL_FALSE for the byte attributes, so the
// shader divides by 255: a byte of 255 gives 1.0 and one of 128 gives about 0.5.
const char* const kColorVertexShader =
    "uniform lowp mat4 a_projection; attribute lowp vec4 a_position; attribute lowp vec4 a_color; "
    "varying lowp vec4 v_fragmentColor; "
    "void main() { gl_Position = a_projection*a_position; v_fragmentColor = a_color/255.0; }";

// Shared by the five textured programs: the position goes through the same matrix as in the colour
// program, both sets of colour bytes are scaled to 0..1, and the texture coordinates pass through
// unchanged.
const char* const kTexturedVertexShader =
    "uniform lowp mat4 a_projection; attribute lowp vec4 a_position; attribute lowp vec4 a_color; "
    "attribute lowp vec4 a_color2; attribute lowp vec2 a_texCoord; varying lowp vec4 v_fragmentColor; "
    "varying lowp vec4 v_dark; varying lowp vec2 v_texCoord; "
    "void main() { gl_Position = a_projection*a_position; v_fragmentColor = a_color/255.0; "
    "v_dark = a_color2/255.0; v_texCoord = a_texCoord; }";

const char* const kColorFragmentShader =
    "varying lowp vec4 v_fragmentColor; void main() { gl_FragColor = v_fragmentColor; }";

// Alpha is texture alpha times vertex alpha, and each colour channel adds a dark term to the
// texture colour tinted by the vertex colour. With texture rgb 0.25, texture alpha 1, dark rgb
// 0.5, dark alpha 1 and vertex colour 1, the result is ((1 - 1) * 1 + 1 - 0.25) * 0.5 + 0.25 =
// 0.625.
const char* const kTwoColorFragmentShader =
    "varying lowp vec4 v_fragmentColor; varying lowp vec4 v_dark; varying lowp vec2 v_texCoord; "
    "uniform lowp sampler2D u_texture; "
    "void main() { lowp vec4 texColor = texture2D(u_texture, v_texCoord); "
    "lowp float alpha = texColor.a * v_fragmentColor.a; gl_FragColor.a = alpha; "
    "gl_FragColor.rgb = ((texColor.a - 1.0) * v_dark.a + 1.0 - texColor.rgb) * v_dark.rgb + "
    "texColor.rgb * v_fragmentColor.rgb; }";

const char* const kTexturedFragmentShader =
    "varying lowp vec4 v_fragmentColor; varying lowp vec2 v_texCoord; uniform lowp sampler2D u_texture; "
    "void main() { gl_FragColor = v_fragmentColor * texture2D(u_texture, v_texCoord); }";

// Alpha is computed as in the two-colour shader. The rgb ignores the vertex colour and moves the
// texture colour toward 1 by the dark colour scaled by texture alpha: rgb 0.5, alpha 1 and dark
// 0.5 give 0.5 + 0.5 * 0.5 = 0.75.
const char* const kLightenFragmentShader =
    "varying lowp vec4 v_fragmentColor; varying lowp vec4 v_dark; varying lowp vec2 v_texCoord; "
    "uniform lowp sampler2D u_texture; "
    "void main() { lowp vec4 texColor = texture2D(u_texture, v_texCoord); "
    "lowp float alpha = texColor.a * v_fragmentColor.a; gl_FragColor.a = texColor.a * v_fragmentColor.a; "
    "gl_FragColor.rgb = (texColor.rgb + (1.0-texColor.rgb)*v_dark.rgb*texColor.a); }";

// Multiplies the vertex colour by the texel as the textured shader does, then writes the dot
// product of that colour with W into all three channels and keeps the alpha.
const char* const kGrayscaleFragmentShader =
    "varying lowp vec4 v_fragmentColor; varying lowp vec2 v_texCoord; uniform lowp sampler2D u_texture; "
    "const lowp vec3 W = vec3(0.2125, 0.7154, 0.0721); "
    "void main() { lowp vec4 color = v_fragmentColor * texture2D(u_texture, v_texCoord); "
    "lowp float luminance = dot(color.rgb, W); gl_FragColor = vec4(vec3(luminance), color.w); }";

// Takes rgb from the sampled texel with alpha set to 1, and scales all four channels by the red
// channel of the texel 0.5 further along t. The result is then tinted by the vertex colour.
const char* const kMaskFragmentShader =
    "varying lowp vec4 v_fragmentColor; varying lowp vec2 v_texCoord; uniform lowp sampler2D u_texture; "
    "void main() { lowp vec4 color = vec4(texture2D(u_texture, v_texCoord).rgb, 1)*"
    "texture2D(u_texture, v_texCoord + vec2(0,0.5)).r; gl_FragColor = v_fragmentColor * color; }";

namespace {

// Size in bytes of the buffers that receive shader and program info logs, terminator included; a
// longer log is cut.
constexpr GLsizei kInfoLogMax = 256;

void SetIdentity(float* m) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// out = a x b, column-major; out may not alias a or b.
void MultiplyMatrix4(float* out, const float* a, const float* b) {
    // Element (r, c) of out sums row r of a times column c of b, and each element is stored at
    // index c * 4 + r.
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + r] * b[c * 4 + k];
            }
            out[c * 4 + r] = sum;
        }
    }
}

// Returns the shader name, or 0 with the reason in log. A shader that fails to compile is deleted
// before the return.
GLuint CompileShader(GLenum type, const char* source, std::string* log) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) {
        *log = "glCreateShader failed";
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char text[kInfoLogMax] = {0};
        GLsizei length = 0;
        glGetShaderInfoLog(shader, kInfoLogMax, &length, text);
        // The reported length is used when it lies inside the buffer. Otherwise strlen of the
        // zero-filled buffer bounds the copy, so no byte past what the driver wrote is read.
        log->assign(text, length > 0 && length < kInfoLogMax ? static_cast<size_t>(length) : std::strlen(text));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

bool BuildShaderProgram(const char* vertexSource, const char* fragmentSource, ProgramRecord* out, std::string* log) {
    log->clear();
    GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, log);
    if (vertex == 0) {
        return false;
    }
    GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char text[kInfoLogMax] = {0};
        GLsizei length = 0;
        glGetProgramInfoLog(program, kInfoLogMax, &length, text);
        log->assign(text, length > 0 && length < kInfoLogMax ? static_cast<size_t>(length) : std::strlen(text));
        // A failed link can come back with an empty log; the fixed text keeps log non-empty for
        // the caller to print.
        if (log->empty()) {
            *log = "link failed";
        }
        glDeleteProgram(program);
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return false;
    }
    // The shaders stay attached for the program's life.
    out->program = static_cast<int32_t>(program);
    // GL gives -1 for a name the linked program does not use. The colour program has no
    // a_texCoord, for example, and none of the sources here declares the bone or animation names.
    // The draws skip negative attribute locations, and GL ignores an upload to uniform location
    // -1.
    out->aPosition = glGetAttribLocation(program, "a_position");
    out->aColor = glGetAttribLocation(program, "a_color");
    out->aColor2 = glGetAttribLocation(program, "a_color2");
    out->aTexCoord = glGetAttribLocation(program, "a_texCoord");
    out->aBoneWeights = glGetAttribLocation(program, "a_boneWeights");
    out->aBoneIndices = glGetAttribLocation(program, "a_boneIndices");
    // The uniform named a_projection receives mvp_, the full product, not the projection alone.
    out->uProjection = glGetUniformLocation(program, "a_projection");
    out->uModelview = glGetUniformLocation(program, "a_modelview");
    out->uTexAnim = glGetUniformLocation(program, "a_texAnim");
    out->uColAnim = glGetUniformLocation(program, "a_colAnim");
    return true;
}

void BuildShaderProgramOrExit(const char* vertexSource, const char* fragmentSource, ProgramRecord* out) {
    std::string log;
    if (!BuildShaderProgram(vertexSource, fragmentSource, out, &log)) {
        // The driver's text is data, never a format.
        if (kelo::IContext* context = kelo::GetContext()) {
            context->Log("%s", log.c_str());
        } else {
            std::fprintf(stderr, "%s\n", log.c_str());
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(1);
    }
}

RenderingEngine* RenderingEngine::Create() { return new RenderingEngine(); }

// Every matrix starts as identity, so a draw made before any Set call or ApplyModelView uploads an
// identity mvp_.
RenderingEngine::RenderingEngine() {
    SetIdentity(projection_);
    SetIdentity(view_);
    SetIdentity(model_);
    SetIdentity(viewModel_);
    SetIdentity(mvp_);
}

RenderingEngine::~RenderingEngine() = default;

void RenderingEngine::Initialize() {
    // Each build fills the slot its ProgramIndex names. Any failure ends the process, so once
    // these calls return, every slot holds a linked program.
    BuildShaderProgramOrExit(kColorVertexShader, kColorFragmentShader, &programs_[kColor]);
    BuildShaderProgramOrExit(kTexturedVertexShader, kTwoColorFragmentShader, &programs_[kTwoColor]);
    BuildShaderProgramOrExit(kTexturedVertexShader, kTexturedFragmentShader, &programs_[kTextured]);
    BuildShaderProgramOrExit(kTexturedVertexShader, kGrayscaleFragmentShader, &programs_[kGrayscale]);
    BuildShaderProgramOrExit(kTexturedVertexShader, kMaskFragmentShader, &programs_[kMask]);
    BuildShaderProgramOrExit(kTexturedVertexShader, kLightenFragmentShader, &programs_[kLighten]);
    // Two-colour stays current until SetRenderMode chooses otherwise. Before Initialize, current_
    // is null and the textured draws return early.
    current_ = &programs_[kTwoColor];
    // An ES 2 request is often answered with a later version, whose entry points the context then serves.
    int major = 0;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // The string begins with "OpenGL ES " and then the version. "OpenGL ES 3.0 ..." gives major 3
    // and turns range draws on; "OpenGL ES 2.0 ...", a null string or one that does not parse
    // leaves them off.
    rangeDraws_ = version != nullptr && std::sscanf(version, "OpenGL ES %d.", &major) == 1 && major >= 3;
}

// Stores model, then recomputes viewModel_ = view_ x model_ and mvp_ = projection_ x viewModel_
// from the view and projection set last.
void RenderingEngine::ApplyModelView(const float* model) {
    std::memcpy(model_, model, sizeof(model_));
    MultiplyMatrix4(viewModel_, view_, model_);
    MultiplyMatrix4(mvp_, projection_, viewModel_);
}

// Stores only: mvp_ keeps the old view until the next ApplyModelView.
void RenderingEngine::SetView(const float* view) { std::memcpy(view_, view, sizeof(view_)); }

void RenderingEngine::SetProjection(const float* projection) {
    std::memcpy(projection_, projection, sizeof(projection_));
}

// Maps pixel coordinates to clip space. On an 800 x 600 screen, x = 0 maps to -1 and x = 800 to
// 2/800 * 800 - 1 = 1; y runs the same way from 0 to 600, and z is negated. view_ and model_ are
// left out: mvp_ and viewModel_ both become this projection until the next ApplyModelView.
void RenderingEngine::SetOrtho2D() {
    float w = 0.0f;
    float h = 0.0f;
    GetScreenSize(&w, &h);
    if (!(w > 0.0f) || !(h > 0.0f)) {
        return;  // no drawable yet: keep the previous projection rather than divide by zero
    }
    std::memset(projection_, 0, sizeof(projection_));
    projection_[0] = 2.0f / w;
    projection_[5] = 2.0f / h;
    projection_[10] = -1.0f;
    projection_[12] = -1.0f;
    projection_[13] = -1.0f;
    projection_[15] = 1.0f;
    std::memcpy(mvp_, projection_, sizeof(mvp_));
    std::memcpy(viewModel_, projection_, sizeof(viewModel_));
}

// Bits are tested in a fixed priority: 0x2 selects grayscale whatever else is set, then 0x2000
// selects mask, 0x10 lighten and 0x800 plain textured. A word with none of these bits selects
// two-colour. So 0x2002 gives grayscale and 0x0810 gives lighten.
void RenderingEngine::SetRenderMode(uint32_t state) {
    if (state & 0x2) {
        current_ = &programs_[kGrayscale];
    } else if (state & 0x2000) {
        current_ = &programs_[kMask];
    } else if (state & 0x10) {
        current_ = &programs_[kLighten];
    } else if (state & 0x800) {
        current_ = &programs_[kTextured];
    } else {
        current_ = &programs_[kTwoColor];
    }
}

// Always uses the colour program, whatever current_ is. mode is a GL primitive type, and
// vertexCount counts vertices, not primitives.
void RenderingEngine::DrawColored(const ColorVertex* vertices, uint32_t mode, int32_t vertexCount) {
    if (vertices == nullptr || vertexCount <= 0) {
        return;
    }
    const ProgramRecord& p = programs_[kColor];
    if (p.program == 0) {
        return;  // not initialised
    }
    glUseProgram(static_cast<GLuint>(p.program));
    // With no array buffer bound, the pointers given to glVertexAttribPointer are client memory
    // addresses rather than buffer offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(vertices);
    if (p.aPosition >= 0) {
        glEnableVertexAttribArray(p.aPosition);
        glVertexAttribPointer(p.aPosition, 3, GL_FLOAT, GL_FALSE, sizeof(ColorVertex), base);
    }
    if (p.aColor >= 0) {
        glEnableVertexAttribArray(p.aColor);
        // The colour is 4 bytes at offset 12 of each ColorVertex, right after the 3-float
        // position.
        glVertexAttribPointer(p.aColor, 4, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(ColorVertex), base + 12);
    }
    glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, mvp_);
    glDrawArrays(mode, 0, vertexCount);
    // The arrays are disabled again so that no enabled attribute still points into the caller's
    // vertices after the draw.
    if (p.aPosition >= 0) {
        glDisableVertexAttribArray(p.aPosition);
    }
    if (p.aColor >= 0) {
        glDisableVertexAttribArray(p.aColor);
    }
}

void RenderingEngine::DrawLines(const ColorVertex* vertices, int32_t lineCount) {
    // The upper bound keeps lineCount * 2 within int32_t.
    if (lineCount > 0 && lineCount <= INT32_MAX / 2) {
        DrawColored(vertices, GL_LINES, lineCount * 2);
    }
}

void RenderingEngine::DrawTriangles(const ColorVertex* vertices, int32_t triangleCount) {
    if (triangleCount > 0 && triangleCount <= INT32_MAX / 3) {
        DrawColored(vertices, GL_TRIANGLES, triangleCount * 3);
    }
}

// Binds current_ and points its attributes into one interleaved layout: position as 3 floats at 0,
// colour bytes at 12, second colour bytes at 16, and texture coordinates as 2 floats at 20.
// Vertices are sizeof(spine::SkeletonBatch::Vertex) apart, and client memory is used as in
// DrawColored.
void RenderingEngine::BindTextured(const void* vertices) {
    const ProgramRecord& p = *current_;
    glUseProgram(static_cast<GLuint>(p.program));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const uint8_t* base = static_cast<const uint8_t*>(vertices);
    constexpr GLsizei stride = sizeof(spine::SkeletonBatch::Vertex);
    if (p.aPosition >= 0) {
        glEnableVertexAttribArray(p.aPosition);
        glVertexAttribPointer(p.aPosition, 3, GL_FLOAT, GL_FALSE, stride, base);
    }
    if (p.aColor >= 0) {
        glEnableVertexAttribArray(p.aColor);
        glVertexAttribPointer(p.aColor, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + 12);
    }
    if (p.aColor2 >= 0) {
        glEnableVertexAttribArray(p.aColor2);
        glVertexAttribPointer(p.aColor2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, base + 16);
    }
    if (p.aTexCoord >= 0) {
        glEnableVertexAttribArray(p.aTexCoord);
        glVertexAttribPointer(p.aTexCoord, 2, GL_FLOAT, GL_FALSE, stride, base + 20);
    }
    glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, mvp_);
}

// Disables the arrays of current_, so current_ must not change between BindTextured and this call;
// otherwise another program's locations would be disabled instead.
void RenderingEngine::UnbindTextured() {
    const ProgramRecord& p = *current_;
    for (int32_t location : {p.aPosition, p.aColor, p.aColor2, p.aTexCoord}) {
        if (location >= 0) {
            glDisableVertexAttribArray(location);
        }
    }
}

void RenderingEngine::DrawTexturedTriangles(const void* vertices, int32_t triangleCount) {
    if (current_ == nullptr || current_->program == 0 || vertices == nullptr || triangleCount <= 0 ||
        triangleCount > INT32_MAX / 3) {
        return;
    }
    BindTextured(vertices);
    // triangleCount was checked against INT32_MAX / 3 above, so the vertex count cannot overflow.
    glDrawArrays(GL_TRIANGLES, 0, triangleCount * 3);
    UnbindTextured();
}

void RenderingEngine::DrawIndexedTexturedTriangles(const spine::SkeletonBatch::Vertex* vertices,
                                                   const uint16_t* indices, int32_t vertexCount, int32_t firstIndex,
                                                   int32_t triangleCount) {
    if (current_ == nullptr || current_->program == 0 || vertices == nullptr || indices == nullptr ||
        vertexCount <= 0 || firstIndex < 0 || triangleCount <= 0 || triangleCount > INT32_MAX / 3) {
        return;
    }
    BindTextured(vertices);
    // With the element buffer unbound, indices + firstIndex is a client pointer; firstIndex counts
    // indices, not bytes.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (rangeDraws_) {
        // The range 0..vertexCount - 1 tells the driver which vertices the indices may reach, so
        // every index in the drawn span must lie inside it. With vertexCount 4 and triangleCount
        // 2, six indices are read from firstIndex, each expected to be in 0..3.
        glDrawRangeElements(GL_TRIANGLES, 0, static_cast<GLuint>(vertexCount - 1), triangleCount * 3,
                            GL_UNSIGNED_SHORT, indices + firstIndex);
    } else {
        glDrawElements(GL_TRIANGLES, triangleCount * 3, GL_UNSIGNED_SHORT, indices + firstIndex);
    }
    UnbindTextured();
}

void RenderingEngine::DrawSkinned(const float* const*, int32_t, int32_t, int32_t, int32_t) {}

}  // namespace ES2
