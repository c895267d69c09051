// Particle configurations on arbitrary bytes, loaded as spine.buildEmitter loads them and run for a few frames.
// The configuration names itself as sub-emitter configuration when its texture name is not a PNG, which drives
// the nesting and size bounds as well.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modules/spine/particle/emitter.h"
#include "platform/media/json_manager.h"
#include "platform/render/texture_manager.h"
#include "tests/fuzz/fuzz_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelo_fuzz::Context();
    static const int fd = memfd_create("particle", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    // Fresh managers: documents are cached by name, and every input shares the one name.
    JsonMgr documents(16);
    TextureMgr textures(16);
    for (bool checkTexture : {true, false}) {
        spine::Emitter* e = spine::Emitter::Create(path.c_str(), checkTexture);
        if (!e) continue;
        for (int i = 0; i < 4; ++i) e->update(0.25f);
        e->Stop();
        e->update(0.1f);
        e->Release();
    }
    return 0;
}
