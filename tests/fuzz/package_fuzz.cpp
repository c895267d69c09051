// A resource package on arbitrary bytes: the directory is deciphered and checked, then every entry it lists is
// read, raw and inflated.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/package/tiny_file_system.h"
#include "tests/fuzz/fuzz_context.h"

namespace {

// Entries claiming more than this are not read whole: the reader would only be testing malloc's limit.
constexpr uint32_t kLargestEntry = 16u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelo_fuzz::Context();
    static const int fd = memfd_create("package", 0);
    if (fd < 0) std::abort();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    TinyFileSystem package;
    if (!package.Open(path.c_str(), 0)) return 0;
    std::vector<uint8_t> buffer;
    for (const PackageEntry& entry : package.Entries()) {
        const uint32_t raw = StoredLength(entry);
        if (entry.size > kLargestEntry || raw > kLargestEntry) continue;
        buffer.resize(raw + 1);
        package.ReadRaw(entry.dataOffset, raw, buffer.data());
    }

    // The engine's own read: lookup by name through the mounted list, inflating and deciphering "ENCR" entries.
    if (!MountPackage(path.c_str(), 0)) std::abort();
    for (const PackageEntry& entry : package.Entries()) {
        if (entry.size > kLargestEntry || StoredLength(entry) > kLargestEntry) continue;
        const std::string name(entry.name, strnlen(entry.name, sizeof(entry.name)));
        uint32_t length = 0;
        std::free(ReadPackagedFile(name.c_str(), &length));
    }
    UnmountAllPackages();
    return 0;
}
