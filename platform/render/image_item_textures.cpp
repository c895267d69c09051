/*
 * Adapts the texture manager to the image items' reference and texture interfaces. Handles arrive
 * as 64-bit values while the manager's handles are 32-bit, so EntryOf screens each one before
 * lookup. New handles from AcquireImage and NewBlank are widened from 32 bits, and 0 means nothing
 * was made.
 */
#include "platform/render/image_item_textures.h"

#include "platform/render/texture_manager.h"

namespace {

// Null for handle 0, a value wider than 32 bits or a missing manager, so a stale or foreign handle
// reaches the manager by no path here.
TextureMgr::Entry* EntryOf(uint64_t handle) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    if (!mgr || handle == 0 || handle > 0xFFFFFFFFu) return nullptr;
    return mgr->GetEntry(TextureMgr::HandleType(uint32_t(handle)));
}

}  // namespace

ImageItemTextures* ImageItemTextures::Shared() {
    static ImageItemTextures shared;
    return &shared;
}

void ImageItemTextures::Acquire(uint64_t handle) {
    if (TextureMgr::Entry* e = EntryOf(handle)) ++e->references;
}

void ImageItemTextures::Release(uint64_t handle) {
    // An unknown handle is ignored rather than passed to the manager's Release.
    if (!EntryOf(handle)) return;
    TextureMgr::HandleType h(static_cast<uint32_t>(handle));
    TextureMgr::GetInstance()->Release(h);
}

uint64_t ImageItemTextures::AcquireImage(const char* path) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    return mgr && path ? uint32_t(mgr->Acquire(path, TextureParams())) : 0u;
}

// The blank texture is made from no data; its size is given as floats in the params.
uint64_t ImageItemTextures::NewBlank(int32_t width, int32_t height) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    if (!mgr) return 0;
    TextureParams params;
    params.kind = kTextureBlank;
    params.width = float(width);
    params.height = float(height);
    return uint32_t(mgr->Create(nullptr, params));
}

bool ImageItemTextures::HasName(uint64_t handle, const char* path) {
    TextureMgr::Entry* e = EntryOf(handle);
    return e && path && e->name == path;
}

bool ImageItemTextures::GetSize(uint64_t handle, float& width, float& height) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    if (!EntryOf(handle)) return false;
    const TextureMgr::HandleType h(static_cast<uint32_t>(handle));
    const TextureRecord* record = mgr->GetTexture(h);
    Tex2D* payload = mgr->Get(h);
    if (!record || !payload) return false;
    // A handle bound to a texture-pack frame reports the frame's size, not the whole texture's.
    if (payload->packFrame) {
        width = payload->packFrame->geometry.frameW;
        height = payload->packFrame->geometry.frameH;
    } else {
        width = record->width;
        height = record->height;
    }
    return true;
}

bool ImageItemTextures::ReadPixels(uint64_t handle, void* out) {
    TextureMgr::Entry* e = EntryOf(handle);
    return e && TextureMgr::GetInstance()->ReadPixels(*e, out);
}

bool ImageItemTextures::SetPixels(uint64_t handle, const void* rgba) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    TextureMgr::Entry* e = EntryOf(handle);
    if (!e) return false;
    const TextureMgr::HandleType h(static_cast<uint32_t>(handle));
    TextureRecord* record = mgr->GetTexture(h);
    // Script pixels count as not premultiplied, so the renderer blends them with GL_SRC_ALPHA and
    // leaves tints unpremultiplied.
    if (record) record->premultiplied = 0;
    const bool uploaded = mgr->SetPixelData(*e, rgba);
    // The buffer belongs to one image item, while the texture may outlive it (clones share it): a reload must not
    // read the buffer after the item has freed it.
    if (Tex2D* payload = mgr->Get(h)) payload->pixels = nullptr;
    return uploaded;
}
