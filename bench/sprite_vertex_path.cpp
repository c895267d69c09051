// What buffer objects and compiling shader programs on first use would gain for the 10,000-sprite frame.
//
// Draw: the textured batch's one indexed draw of 10,000 32 x 32 sprites (40,000 vertices of 28 bytes, 60,000 16-bit
// indices, the batch's staged layout) through the ES 2 rendering engine, which reads them from client memory,
// against the same data handed to buffer objects (glBufferData with GL_STREAM_DRAW every frame, as changing
// sprites would need) and drawn from them with the engine's own program. Each is timed to glFinish, so Mesa's
// rasterising is in; with the sprites moved outside the viewport (off_screen) nearly only the vertex path is left.
// Iterations alternate which goes first; `buffer_over_client` is the median of the per-iteration ratios.
//
// Shaders: the rendering engine's Initialize (six programs) against the one program a sprite frame draws with.
// Mesa's shader cache answers repeated compiles; run with MESA_SHADER_CACHE_DISABLE=true for cold ones.
// LP_NUM_THREADS=0 makes Mesa rasterise on one thread.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/es2_rendering_engine.h"
#include "platform/render/skeleton_batch.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/test_context.h"

namespace {

using Vertex = spine::SkeletonBatch::Vertex;

constexpr int kSprites = 10000;
constexpr int kWidth = 1024, kHeight = 768, kSide = 32;
constexpr int kOffScreen = 4 * kWidth;  // x offset that puts every sprite outside the viewport

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F>
double Milliseconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The context, the engine and the sprites' staged vertices and indices, made once.
struct SpriteScene {
    kelo::GlTestContext gl;
    kelo::TestContext context;
    std::unique_ptr<kelo::ScopedContext> scope;
    kelo::TestTexture texture;
    std::unique_ptr<ES2::RenderingEngine> engine;
    std::vector<Vertex> vertices[2];  // on screen, off screen
    std::vector<uint16_t> indices;
    GLuint buffers[2] = {0, 0};  // vertices, indices
    std::string error;

    bool Build() {
        if (!gl.Create(kelo::GlApi::kES2, kWidth, kHeight, &error)) return false;
        context.screenWidth = kWidth;
        context.screenHeight = kHeight;
        scope.reset(new kelo::ScopedContext(&context));
        std::vector<kelo::Rgba> texels;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                texels.push_back({uint8_t(x * 255 / (kSide - 1)), uint8_t(y * 255 / (kSide - 1)), 128, 255});
        texture = kelo::MakeTestTexture(kSide, kSide, texels, true);
        engine.reset(ES2::RenderingEngine::Create());
        engine->Initialize();
        engine->SetOrtho2D();
        engine->SetRenderMode(0);  // the state word of a plain image: the two-colour program
        for (int shift : {0, 1}) {
            for (int i = 1; i <= kSprites; ++i) {
                const float x = float(i * 37 % (kWidth - kSide) + shift * kOffScreen);
                const float y = float(i * 91 % (kHeight - kSide));
                const float corners[4][4] = {{0, 0, 0, 0}, {kSide, 0, 1, 0}, {kSide, kSide, 1, 1}, {0, kSide, 0, 1}};
                for (const auto& c : corners) {
                    Vertex v;
                    v.x = x + c[0];
                    v.y = y + c[1];
                    v.u = c[2];
                    v.v = c[3];
                    std::fill(v.dark, v.dark + 3, 0);
                    vertices[shift].push_back(v);
                }
            }
        }
        for (int i = 0; i < kSprites; ++i) {
            const uint16_t b = uint16_t(i * 4);
            indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)});
        }
        glGenBuffers(2, buffers);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // As the batch sets them for a plain image.
        glBindTexture(GL_TEXTURE_2D, texture.texture->Name());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        if (glGetError() != GL_NO_ERROR) {
            error = "GL error while building";
            return false;
        }
        return SamePictureBothWays();
    }

    // Both ways must draw the sprites, and the same pixels.
    bool SamePictureBothWays() {
        std::vector<uint8_t> pictures[2];
        for (int k = 0; k < 2; ++k) {
            glClear(GL_COLOR_BUFFER_BIT);
            if (k == 0)
                DrawFromClientMemory(vertices[0]);
            else
                DrawFromBuffers(vertices[0]);
            pictures[k].resize(size_t(kWidth) * kHeight * 4);
            glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pictures[k].data());
        }
        if (std::count(pictures[0].begin(), pictures[0].end(), 0) == std::ptrdiff_t(pictures[0].size())) {
            error = "nothing was drawn";
            return false;
        }
        if (pictures[0] != pictures[1]) {
            error = "buffer objects drew other pixels than client memory";
            return false;
        }
        if (glGetError() != GL_NO_ERROR) {
            error = "GL error while drawing";
            return false;
        }
        return true;
    }

    // The engine's draw: vertices and indices read from client memory.
    void DrawFromClientMemory(const std::vector<Vertex>& v) {
        engine->DrawIndexedTexturedTriangles(v.data(), indices.data(), int32_t(v.size()), 0,
                                             int32_t(indices.size() / 3));
    }

    // The same draw with the data streamed into buffer objects first.
    void DrawFromBuffers(const std::vector<Vertex>& v) {
        const ES2::ProgramRecord& p = *engine->CurrentProgram();
        glUseProgram(GLuint(p.program));
        glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(Vertex)), v.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(),
                     GL_STREAM_DRAW);
        const struct {
            GLint location, size;
            GLenum type;
            size_t offset;
        } attributes[] = {{p.aPosition, 3, GL_FLOAT, 0},
                          {p.aColor, 4, GL_UNSIGNED_BYTE, 12},
                          {p.aColor2, 4, GL_UNSIGNED_BYTE, 16},
                          {p.aTexCoord, 2, GL_FLOAT, 20}};
        for (const auto& a : attributes) {
            if (a.location < 0) continue;
            glEnableVertexAttribArray(GLuint(a.location));
            glVertexAttribPointer(GLuint(a.location), a.size, a.type, GL_FALSE, sizeof(Vertex),
                                  reinterpret_cast<const void*>(a.offset));
        }
        glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, engine->UploadedMatrix());
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        for (const auto& a : attributes)
            if (a.location >= 0) glDisableVertexAttribArray(GLuint(a.location));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
};

SpriteScene* SharedScene(benchmark::State& state) {
    static SpriteScene* scene = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        scene = new SpriteScene;
        if (!scene->Build()) {
            state.SkipWithError(("no GL scene: " + scene->error).c_str());
            delete scene;
            scene = nullptr;
        }
    }
    return scene;
}

void BM_SpriteDrawClientArraysVsBuffers(benchmark::State& state, int offScreen) {
    SpriteScene* scene = SharedScene(state);
    if (!scene) return;
    const std::vector<Vertex>& vertices = scene->vertices[offScreen];
    std::vector<double> client, buffer, ratio;
    for (auto _ : state) {
        double ms[2] = {0, 0};  // client memory, buffer objects
        const bool buffersFirst = state.iterations() % 2 == 1;
        for (int k = 0; k < 2; ++k) {
            const bool buffers = (k == 0) == buffersFirst;
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
            ms[buffers ? 1 : 0] = Milliseconds([&] {
                if (buffers)
                    scene->DrawFromBuffers(vertices);
                else
                    scene->DrawFromClientMemory(vertices);
                glFinish();
            });
        }
        client.push_back(ms[0]);
        buffer.push_back(ms[1]);
        ratio.push_back(ms[1] / ms[0]);
        state.SetIterationTime(ms[0] / 1000.0);
    }
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error while drawing");
    state.counters["client_ms"] = Median(client);
    state.counters["buffer_ms"] = Median(buffer);
    state.counters["buffer_over_client"] = Median(ratio);
}
BENCHMARK_CAPTURE(BM_SpriteDrawClientArraysVsBuffers, on_screen, 0)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SpriteDrawClientArraysVsBuffers, off_screen, 1)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

void DeleteProgram(int32_t program) {
    GLuint shaders[2] = {0, 0};
    GLsizei count = 0;
    glGetAttachedShaders(GLuint(program), 2, &count, shaders);
    glDeleteProgram(GLuint(program));
    for (GLsizei i = 0; i < count; ++i) glDeleteShader(shaders[i]);
}

void BM_ShaderProgramsAtInitialize(benchmark::State& state) {
    if (!SharedScene(state)) return;
    std::vector<double> six, one, ratio;
    for (auto _ : state) {
        std::unique_ptr<ES2::RenderingEngine> engine(ES2::RenderingEngine::Create());
        ES2::ProgramRecord sprite;
        std::string log;
        bool built = true;
        double ms[2] = {0, 0};  // Initialize, the sprite program alone
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (state.iterations() % 2 == 1)) {
                ms[1] = Milliseconds([&] {
                    built = ES2::BuildShaderProgram(ES2::kTexturedVertexShader, ES2::kTwoColorFragmentShader, &sprite,
                                                    &log);
                });
            } else {
                ms[0] = Milliseconds([&] { engine->Initialize(); });
            }
        }
        if (!built) {
            state.SkipWithError(("the sprite program did not build: " + log).c_str());
            return;
        }
        DeleteProgram(sprite.program);
        for (int i = 0; i < ES2::RenderingEngine::kProgramCount; ++i)
            DeleteProgram(engine->Program(ES2::RenderingEngine::ProgramIndex(i)).program);
        six.push_back(ms[0]);
        one.push_back(ms[1]);
        ratio.push_back(ms[1] / ms[0]);
        state.SetIterationTime(ms[0] / 1000.0);
    }
    state.counters["six_programs_ms"] = Median(six);
    state.counters["sprite_program_ms"] = Median(one);
    state.counters["one_over_six"] = Median(ratio);
}
BENCHMARK(BM_ShaderProgramsAtInitialize)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
