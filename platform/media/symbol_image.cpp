/*
 * Backs an image symbol with a texture-manager handle: LoadFile swaps the handle held, GetBounds,
 * Acquire and Invalidate look the handle up on each call, and the destructor gives it back. Every
 * method first fetches the manager singleton and does nothing, or reports no texture, when there
 * is none. ImageSymbolTexture lets other code read the handle of a symbol of this exact type.
 */
#include "platform/media/symbol_image.h"

#include <cstdio>

#include "engine/context.h"
#include "engine/exact_cast.h"
#include "engine/log_problem.h"
#include "platform/render/texture_manager.h"

namespace {

// Room for the prefixed path, terminator included.
constexpr size_t kImagePathSize = 260;

}  // namespace

CSymbolImage::~CSymbolImage() {
    if (TextureMgr* mgr = TextureMgr::GetInstance()) mgr->Release(texture_);
    texture_ = 0;
}

kelo::Rect CSymbolImage::GetBounds() {
    TextureMgr* mgr = TextureMgr::GetInstance();
    Tex2D* texture = mgr ? mgr->Get(texture_) : nullptr;
    if (!texture) return kelo::Rect{};
    // A pack frame's source size is used ahead of the size of the texture record, so a framed
    // image reports its own bounds.
    if (texture->packFrame) {
        const PackFrameGeometry& frame = texture->packFrame->geometry;
        return kelo::Rect{0.0f, 0.0f, frame.sourceWidth, frame.sourceHeight};
    }
    if (texture->record && texture->record->texture)
        return kelo::Rect{0.0f, 0.0f, texture->record->width, texture->record->height};
    return kelo::Rect{};
}

bool CSymbolImage::Acquire() {
    TextureMgr* mgr = TextureMgr::GetInstance();
    const TextureRecord* record = mgr ? mgr->GetTexture(TextureMgr::HandleType(texture_)) : nullptr;
    return record && record->texture;
}

void CSymbolImage::Invalidate() {
    TextureMgr* mgr = TextureMgr::GetInstance();
    TextureMgr::Entry* entry = mgr ? mgr->GetEntry(TextureMgr::HandleType(texture_)) : nullptr;
    if (entry) mgr->Unload(*entry);
}

bool CSymbolImage::LoadFile(const char* name, int prefixed) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    // Zeroed before loading, so a null name, a missing manager or a too-long path leaves the
    // symbol with no image rather than the old one.
    uint32_t previous = texture_;
    texture_ = 0;
    if (mgr && name) {
        char path[kImagePathSize];
        const char* full = name;
        if (prefixed) {
            const int n = std::snprintf(path, sizeof path, "media/image/%s", name);
            // A cut path would name another file: such a symbol has no image.
            if (n < 0 || size_t(n) >= sizeof path) {
                kelo::LogProblem("LoadFile: image name too long");
                full = nullptr;
            } else {
                full = path;
            }
        }
        // The new handle first: a symbol loading its own name again keeps the texture loaded.
        if (full) texture_ = mgr->Acquire(full, TextureParams());
    }
    // The old handle is given back only after the new one is taken, and on every path, a failed
    // load included.
    if (mgr) mgr->Release(previous);
    return true;
}

uint32_t ImageSymbolTexture(kelo::ISymbol* symbol) {
    const CSymbolImage* image = kelo::ExactOrDynamicCast<CSymbolImage>(symbol);
    return image ? image->TextureHandle() : 0;
}
