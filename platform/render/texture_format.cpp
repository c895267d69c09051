#include "platform/render/texture_format.h"

#include <unistd.h>

TexturePixelFormat DefaultTexturePixelFormat(uint64_t physicalBytes) {
    return (physicalBytes != 0 && physicalBytes < kTextureFormatMemoryThreshold) ? TexturePixelFormat::kRGBA4444
                                                                                 : TexturePixelFormat::kRGBA8888;
}

uint64_t PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

void ReduceToRgba4444(uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count * 4; ++i) {
        pixels[i] = static_cast<uint8_t>((pixels[i] + 8) / 17 * 17);
    }
}
