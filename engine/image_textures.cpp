#include "engine/image_textures.h"

namespace kelo {

namespace {
IImageTextures* g_textures = nullptr;
}

void SetImageTextures(IImageTextures* textures) { g_textures = textures; }
IImageTextures* GetImageTextures() { return g_textures; }

}  // namespace kelo
