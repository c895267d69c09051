// The three functions the skeleton runtime leaves to the program: page textures come from the texture manager
// (its handle lives in the page's rendererObject), files from the platform context, so packages are searched
// before the file system. Kept alone in this file so that programs which supply their own hooks (the runtime's
// tests, its fuzz target) do not pull these in.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/base_file.h"
#include "engine/context.h"
#include "modules/spine/runtime/spine_runtime.h"
#include "modules/spine/spine_file_reads.h"
#include "platform/render/texture_manager.h"

namespace {
int64_t g_fileReads = 0;
}

int64_t spine::SkeletonFileReads() { return g_fileReads; }

extern "C" {

void _spAtlasPage_createTexture(spAtlasPage* page, const char* path) {
    TextureMgr* textures = TextureMgr::GetInstance();
    // Textures are premultiplied as they load; a page the atlas marks premultiplied is so already.
    TextureParams params;
    if (page->pma) params.kind = kTexturePremultipliedImage;
    const uint32_t handle = textures && path ? textures->Acquire(path, params).value : 0;
    page->rendererObject = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
}

void _spAtlasPage_disposeTexture(spAtlasPage* page) {
    uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(page->rendererObject));
    if (TextureMgr* textures = TextureMgr::GetInstance(); textures && handle) textures->Release(handle);
    page->rendererObject = nullptr;
}

char* _spUtil_readFile(const char* path, int* length) {
    kelo::IContext* context = kelo::GetContext();
    if (!context || !path) return nullptr;
    ++g_fileReads;
    std::unique_ptr<zelk::IBaseFile> file(context->OpenFile(path, kelo::kOpenRead));
    if (!file) return nullptr;
    const int32_t size = file->GetSize();
    if (length) *length = size;
    if (size < 0) return nullptr;
    char* buffer = static_cast<char*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!buffer) return nullptr;
    if (file->Read(buffer, static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
        std::free(buffer);
        return nullptr;
    }
    return buffer;
}

}  // extern "C"
