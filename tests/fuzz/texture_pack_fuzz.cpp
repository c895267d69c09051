// Texture-pack descriptions (JSON) and the pack list (XML) on arbitrary bytes, read as the texture manager reads
// them. The first byte picks the reader.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/render/texture_manager.h"
#include "platform/render/texture_pack.h"
#include "tests/fuzz/fuzz_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    kelo_fuzz::Context();
    static const int fd = memfd_create("pack", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) std::abort();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);

    if (data[0] & 1) {
        TextureMgr textures(16);
        textures.LoadPackList(path.c_str());
    } else {
        TexturePack pack;
        TexturePack::AddPack(&pack, path.c_str(), "media/imagepack");
    }
    return 0;
}
