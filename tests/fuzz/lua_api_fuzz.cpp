// The whole Lua interface as a game's scripts reach it: the input is a program of API calls (see lua_api/driver.lua)
// run in a playing player, with frames, input, command replies and trips to the background in between (handlers that
// run outside the tree), on the objects of every class and module (display objects and clips, text and images,
// sound, physics, skeletons and particles, path finding and grids, dungeon). The movie (lua_api/movie.json) places
// one of each kind of item; media come from the built demo. Labels are laid out by the host's label renderer; image
// items get textures of a stand-in without GL.
// KELO_API_FUZZ_FAMILY (display, text, sound, physics, skeleton, nav, dungeon or draw) keeps the made objects and
// module tables to one family, to steer a run; KELO_API_FUZZ_LOG set writes every call made; KELO_API_FUZZ_SCRIPT
// names a Lua file run in the player before the program (for reproducers). KELO_API_FUZZ_DRAW set (not empty) draws
// as the host does instead, in an offscreen OpenGL ES 2 context: the host's services and shape renderers (labels
// rasterised into textures, images, tile maps, skeletons and emitters queued in the textured batch) and a
// KeloRenderer that flushes the batch at each frame's end, so that what a script frees while the draw holds it is met
// there.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "engine/image_textures.h"
#include "engine/movie_data.h"
#include "engine/renderer.h"
#include "platform/host/engine_services.h"
#include "platform/media/font_file.h"
#include "platform/media/font_manager.h"
#include "platform/media/json_manager.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/label_renderer.h"
#include "platform/render/texture_manager.h"
#include "tests/fuzz/fuzz_context.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/recording_player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tests/support/tree_fixtures.h"
#include "tools/kelo-movie/codec/movie_codec.h"

namespace {

constexpr int kMaxFrames = 120;
// Lua instructions one input may run (counted in steps of kHookStep): scripts may loop; only the engine may not hang.
constexpr int kHookStep = 10000;
constexpr int kBudgetSteps = 3000;

class NullRenderer : public kelo::IRenderer {
public:
    bool PushClipRect(const kelo::Rect&, bool) override { return true; }
    void PopClipRect() override {}
    void BeginFrame() override {}
    void EndFrame() override {}
};

// Textures of image items without GL: image files and blank textures have their size; pixels read back as a
// pattern. Sizes above what a GPU takes are refused, as the texture manager's would be.
class HeapImageTextures : public kelo::IImageTextures {
public:
    uint64_t AcquireImage(const char* path) override {
        if (!path || !*path) return 0;
        return Make(128, 128, path);
    }
    uint64_t NewBlank(int32_t width, int32_t height) override { return Make(width, height, ""); }
    bool HasName(uint64_t handle, const char* path) override {
        auto it = textures_.find(handle);
        return it != textures_.end() && path && it->second.name == path;
    }
    bool GetSize(uint64_t handle, float& width, float& height) override {
        auto it = textures_.find(handle);
        if (it == textures_.end()) return false;
        width = float(it->second.width);
        height = float(it->second.height);
        return true;
    }
    bool ReadPixels(uint64_t handle, void* out) override {
        auto it = textures_.find(handle);
        if (it == textures_.end()) return false;
        const size_t n = size_t(it->second.width) * size_t(it->second.height);
        for (size_t i = 0; i < n; ++i) static_cast<uint32_t*>(out)[i] = 0x80402010u + uint32_t(i);
        return true;
    }
    bool SetPixels(uint64_t handle, const void*) override { return textures_.count(handle) != 0; }

private:
    struct Texture {
        int32_t width, height;
        std::string name;
    };
    uint64_t Make(int32_t width, int32_t height, const char* name) {
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
        if (textures_.size() > 4096) textures_.clear();
        textures_[next_] = Texture{width, height, name};
        return next_++;
    }
    std::map<uint64_t, Texture> textures_;
    uint64_t next_ = 1;
};

// Labels are laid out by the host's label renderer, measuring only (no texture is made, so no GL is needed);
// other shapes get the test context's recording renderers.
class MeasuringLabelRenderer : public LabelRenderer {
public:
    void Update(kelo::ElementHolder* holder) override { Layout(holder, true); }
    void Render(const kelo::RenderState&, const kelo::RenderState&, kelo::ElementHolder*, kelo::IRenderer*, int32_t,
                int32_t) override {}
};

class ApiContext : public kelo::TreeTestContext {
public:
    kelo::IShapeRenderer* NewShapeRenderer(kelo::ElementHolder* holder) override {
        if (holder && holder->element && holder->element->tag == kelo::kTagLabel) return new MeasuringLabelRenderer;
        return TreeTestContext::NewShapeRenderer(holder);
    }
};

std::string ReadSource(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || text.str().empty()) std::abort();
    return text.str();
}

// The bundle: the movie built from its description, and the demo's media and second movie.
const kelo_test::TempDir& Bundle() {
    static kelo_test::TempDir dir;
    static const bool made = [] {
        std::vector<uint8_t> movie;
        std::string error;
        if (!kelo::movie_tool::BuildMovie(ReadSource(KELO_API_FUZZ_MOVIE), &movie, &error)) std::abort();
        dir.Write("app.kelo", std::string(movie.begin(), movie.end()));
        if (symlink(KELO_DEMO_DIR "/media", dir.Join("media").c_str()) != 0 ||
            symlink(KELO_DEMO_DIR "/movies", dir.Join("movies").c_str()) != 0)
            std::abort();
        return true;
    }();
    (void)made;
    return dir;
}

kelo::RecordingPlayer* g_player = nullptr;
int g_budget = 0;
bool g_background = false;
int g_draws = 0;         // draws of this input so far
bool g_drawing = false;  // inside player.Draw

constexpr float kScreenWidth = 320.0f, kScreenHeight = 240.0f;  // the movie's canvas

// The host's services over the bundle and a frame renderer in an offscreen ES 2 context, made once. (Mesa's no-op
// driver, GALLIUM_NOOP=1, is faster but never frees a texture's storage: a long run ends out of memory.)
KeloRenderer* HostRenderer() {
    static KeloRenderer* renderer = [] {
        static kelo::GlTestContext gl;
        std::string why;
        if (!gl.Create(kelo::GlApi::kES2, int(kScreenWidth), int(kScreenHeight), &why)) {
            fprintf(stderr, "api: %s\n", why.c_str());
            std::abort();
        }
        EngineServicesSetup setup;
        setup.resourcePath = Bundle().path();
        setup.screenWidth = kScreenWidth;
        setup.screenHeight = kScreenHeight;
        setup.verbose = false;
        ConfigureEngineServices(setup);
        CreateEngineServices();
        return new KeloRenderer;
    }();
    return renderer;
}

// input(kind, x, y): 0 pointer down, 1 move, 2 up, 3 wheel, 4 key down and up, 5 text field x's result, 6 the host
// going to the background (delivered before the next frame, outside any Lua call, as a host does).
// log(text): one line on standard error, when KELO_API_FUZZ_LOG is set (to see what an input does).
int Log(lua_State* L) {
    fprintf(stderr, "api: %s\n", luaL_checkstring(L, 1));
    return 0;
}

int Input(lua_State* L) {
    const int kind = int(luaL_checkinteger(L, 1));
    const float x = float(luaL_checknumber(L, 2)), y = float(luaL_checknumber(L, 3));
    if (!g_player) return 0;
    if (kind == 4) {
        g_player->OnKey(int(x) & 255, true);
        g_player->OnKey(int(x) & 255, false);
    } else if (kind == 5) {
        g_player->AddTextInputResult(int32_t(x), "typed");
    } else if (kind == 6) {
        g_background = true;
    } else {
        g_player->OnTouch(1, kind == 0 || kind == 1, x, y, kind == 3 ? 1.0f : 0.0f);
    }
    return 0;
}

// drawing(): the number of the draw under way (from 1), 0 outside the draw. fault(text): a fault the driver
// found (a frame that does not end), ended as a crash.
int Drawing(lua_State* L) {
    lua_pushinteger(L, g_drawing ? g_draws : 0);
    return 1;
}

int Fault(lua_State* L) {
    fprintf(stderr, "api fault: %s\n", luaL_checkstring(L, 1));
    std::abort();
}

void Budget(lua_State* L, lua_Debug*) {
    if (++g_budget < kBudgetSteps) return;
    // Spent: from now on any Lua code raises at its first instruction, so finalisers that make new finalisers (which
    // Lua runs whatever they raise) cannot go on making objects between two counts.
    lua_sethook(L, Budget, LUA_MASKCOUNT, 1);
    lua_pushliteral(L, "budget");
    lua_error(L);
}

}  // namespace

// Mesa's driver keeps blocks of its own that LeakSanitizer cannot always reach from the process: they are not the
// engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\nleak:libgallium\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const draw = getenv("KELO_API_FUZZ_DRAW");
    static KeloRenderer* const host = draw && *draw ? HostRenderer() : nullptr;
    if (!host) {
        ApiContext& context = kelo_fuzz::TestContextOnce<ApiContext>();
        static TextureMgr textures;
        static JsonMgr documents;
        static FontMgr fonts;
        static HeapImageTextures images;
        kelo::SetImageTextures(&images);
        context.resourceDir = Bundle().path();
    }
    static const bool fontLoaded = loadFontFile(kelo::kTestFontPath, "DejaVuSans") == 1;
    if (!fontLoaded) std::abort();
    static const std::string driver = ReadSource(KELO_API_FUZZ_DRIVER);
    static const char* family = getenv("KELO_API_FUZZ_FAMILY");
    static const bool verbose = getenv("KELO_API_FUZZ_LOG") != nullptr;
    static const char* script = getenv("KELO_API_FUZZ_SCRIPT");

    kelo::RecordingPlayer player;
    g_player = &player;
    g_budget = 0;
    g_background = false;
    g_draws = 0;
    if (!player.LoadMovie(Bundle().Join("app.kelo").c_str()) || !player.Start()) std::abort();
    if (host) {
        // As the host places the canvas: y down in the movie, y up in the frame.
        player.SetViewport(kelo::Point{1.0f, -1.0f}, 0.0f, kelo::Point{0.0f, kScreenHeight});
        player.SetCanvasRect(kelo::Rect{0.0f, 0.0f, kScreenWidth, kScreenHeight});
    }
    lua_State* L = player.GetLuaState();
    lua_sethook(L, Budget, LUA_MASKCOUNT, kHookStep);
    NullRenderer nullRenderer;
    kelo::IRenderer* renderer = host ? static_cast<kelo::IRenderer*>(host) : &nullRenderer;

    if (script && (luaL_loadfile(L, script) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK))
        fprintf(stderr, "api: %s\n", lua_tostring(L, -1));
    lua_settop(L, 0);
    if (luaL_loadbuffer(L, driver.data(), driver.size(), "=driver") != LUA_OK) std::abort();
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    lua_pushstring(L, family ? family : "");
    lua_pushcfunction(L, Input);
    if (verbose)
        lua_pushcfunction(L, Log);
    else
        lua_pushnil(L);
    lua_pushcfunction(L, Drawing);
    lua_pushcfunction(L, Fault);
    if (lua_pcall(L, 6, 1, 0) != LUA_OK) {
        g_player = nullptr;
        return 0;
    }
    const int step = luaL_ref(L, LUA_REGISTRYINDEX);
    // After the program, a few frames more: removed items are deleted on their owner's next advance.
    int frames = 0, tail = 3;
    while (frames < kMaxFrames) {
        int count = 0;
        if (g_budget < kBudgetSteps) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, step);
            if (lua_pcall(L, 0, 1, 0) == LUA_OK) count = int(lua_tointeger(L, -1));
            lua_settop(L, 0);
        }
        // A spent budget ends the program, and with it the driver's chance to give the collector back its usual
        // tuning: an armed finaliser whose deeds ran out of budget never arms again, and whole cycles at every
        // allocation would go on for the frames that are left.
        if (g_budget >= kBudgetSteps) lua_gc(L, LUA_GCINC, 200, 100, 13);
        if (count <= 0) {
            count = tail;
            tail = 0;
            if (count == 0) break;
        }
        for (int i = 0; i < count && frames < kMaxFrames; ++i, ++frames) {
            if (g_background) {
                g_background = false;
                player.OnEnterBackground();
            }
            player.Update(1.0 / 30.0);
            ++g_draws;
            g_drawing = true;
            renderer->BeginFrame();
            player.Draw(renderer);
            renderer->EndFrame();
            g_drawing = false;
        }
    }
    // The hook stays: finalisers that run as the player closes the state spend the same budget.
    g_player = nullptr;
    return 0;
}
