#include "platform/render/gl_driver_pin.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

bool IsDriModule(const char* path) {
    if (!path || !*path) return false;
    const size_t n = std::strlen(path);
    static const char kSuffix[] = "_dri.so";
    const size_t m = sizeof(kSuffix) - 1;
    return n > m && std::strcmp(path + n - m, kSuffix) == 0 && std::strstr(path, "/dri/") != nullptr;
}

int PinIfDriver(struct dl_phdr_info* info, size_t, void*) {
    if (IsDriModule(info->dlpi_name)) {
        // RTLD_NOLOAD only looks the module up; RTLD_NODELETE then makes every later dlclose keep it. The extra
        // reference taken here is never dropped, on purpose.
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

}  // namespace

void PinGlDriver() { dl_iterate_phdr(PinIfDriver, nullptr); }
