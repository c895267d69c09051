#include "platform/host/png_writer.h"

#include <stb_image_write.h>

bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rows) {
    if (!rows || width < 1 || height < 1 || width > (1 << 16) || height > (1 << 16)) return false;
    return stbi_write_png(path.c_str(), width, height, 4, rows, width * 4) != 0;
}
