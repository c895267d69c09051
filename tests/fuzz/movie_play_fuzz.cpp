// A movie on arbitrary bytes, started and played for a few steps with pointer, wheel and key input, then drawn
// through shape renderers and a renderer that draw nothing, so no GL is needed. Frame scripts run for real.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <lua.hpp>

#include "engine/renderer.h"
#include "tests/fuzz/fuzz_context.h"
#include "tests/support/recording_player.h"
#include "tests/support/tree_fixtures.h"

namespace {

class NullRenderer : public kelo::IRenderer {
public:
    bool PushClipRect(const kelo::Rect&, bool) override { return true; }
    void PopClipRect() override {}
    void BeginFrame() override {}
    void EndFrame() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelo_fuzz::TestContextOnce<kelo::TreeTestContext>();
    static const int fd = memfd_create("movie", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    kelo::RecordingPlayer player;
    // A script that never ends is the movie's own choice, not a fault of the reader: scripts get a budget.
    if (lua_State* L = player.GetLuaState())
        lua_sethook(
            L, [](lua_State* state, lua_Debug*) { luaL_error(state, "instruction budget spent"); }, LUA_MASKCOUNT,
            5000000);
    if (!player.LoadMovie(path.c_str()) || !player.Start()) return 0;
    NullRenderer renderer;
    // Input from the file's last bytes, so the movie's own bytes decide what it meets.
    const uint8_t seed = size ? data[size - 1] : 0;
    for (int step = 0; step < 6; ++step) {
        const float x = float((seed * 37 + step * 53) % 400), y = float((seed * 11 + step * 29) % 300);
        player.OnTouch(1, step < 4, x, y, step == 2 ? 1.0f : 0.0f);
        player.OnKey(32 + (seed + step) % 64, step % 2 == 0);
        player.Update(1.0 / 30.0);
        player.Draw(&renderer);
    }
    return 0;
}
