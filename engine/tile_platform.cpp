#include "engine/tile_platform.h"

namespace kelo {

namespace {
ITilePlatform* g_platform = nullptr;
}

void SetTilePlatform(ITilePlatform* platform) { g_platform = platform; }
ITilePlatform* GetTilePlatform() { return g_platform; }

}  // namespace kelo
