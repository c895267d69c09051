/*
 * Implements the tile-map platform interface over the TextureMgr and TexturePackMgr singletons.
 * Plain uint32_t handles are converted to each manager's handle type, and a missing manager or a
 * zero handle yields an empty result. Pack queries and pack tiles use only a pack's first record,
 * and DrawTile hands the chosen frame geometry or source rectangle to the image fill.
 */
#include "platform/render/tile_drawing.h"

#include "platform/media/texture_pack_manager.h"
#include "platform/render/image_fill.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/texture_manager.h"

namespace {

// Null for a missing manager, a zero or stale handle, or a pack with no records.
const PackRecord* FirstRecord(uint32_t handle) {
    TexturePackMgr* packs = TexturePackMgr::GetInstance();
    TexturePack* pack = packs && handle ? packs->Get(handle) : nullptr;
    return pack && !pack->records.empty() ? &pack->records.front() : nullptr;
}

}  // namespace

TileDrawing* TileDrawing::Shared() {
    static TileDrawing drawing;
    return &drawing;
}

uint32_t TileDrawing::AcquireTexture(const char* name) {
    TextureMgr* textures = TextureMgr::GetInstance();
    // Acquired with an all-default parameter block, which is the image kind with zero sizes.
    return textures && name ? uint32_t(textures->Acquire(name, TextureParams{})) : 0;
}

void TileDrawing::ReleaseTexture(uint32_t handle) {
    TextureMgr* textures = TextureMgr::GetInstance();
    TextureMgr::HandleType h(handle);
    if (textures && handle) textures->Release(h);
}

bool TileDrawing::TextureHasName(uint32_t handle, const char* name) {
    TextureMgr* textures = TextureMgr::GetInstance();
    const TextureMgr::Entry* entry = textures ? textures->GetEntry(TextureMgr::HandleType(handle)) : nullptr;
    if (!entry || !name) return false;
    // Exact, case-sensitive string comparison, unlike the manager's NameEquals, which ignores
    // ASCII case for non-text entries.
    return entry->name == name;
}

kelo::TileTextureUse TileDrawing::UseTexture(uint32_t handle, bool linear) {
    TextureMgr* textures = TextureMgr::GetInstance();
    const TextureMgr::HandleType h(handle);
    TextureMgr::Entry* entry = textures ? textures->GetEntry(h) : nullptr;
    // Looking the entry up first separates a stale handle (missing) from an entry whose payload
    // cannot be had (unusable).
    if (!entry) return kelo::TileTextureUse::kMissing;
    Tex2D* payload = textures->Get(h);
    if (!payload) return kelo::TileTextureUse::kUnusable;
    // Tested before the record: a pack frame refers to its atlas through alias without a record of
    // its own, and a text on a shared page holds the page's record.
    if (payload->packFrame || payload->alias) return kelo::TileTextureUse::kPackFrame;
    if (!payload->record) return kelo::TileTextureUse::kUnusable;
    // The filter is set only on textures with a record of their own, never on an atlas through one
    // of its frames.
    SetTextureFilter(*entry, linear ? 1 : 0);
    return kelo::TileTextureUse::kTexture;
}

const TextureRecord* TileDrawing::GetTexture(uint32_t handle) {
    TextureMgr* textures = TextureMgr::GetInstance();
    return textures && handle ? textures->GetTexture(TextureMgr::HandleType(handle)) : nullptr;
}

uint32_t TileDrawing::AcquirePack(const char* name) {
    TexturePackMgr* packs = TexturePackMgr::GetInstance();
    return packs && name ? uint32_t(packs->Acquire(name, 0u)) : 0;
}

void TileDrawing::ReleasePack(uint32_t handle) {
    TexturePackMgr* packs = TexturePackMgr::GetInstance();
    TexturePackMgr::HandleType h(handle);
    if (packs && handle) packs->Release(h);
}

bool TileDrawing::GetPackInfo(uint32_t handle, kelo::TilePackInfo& info) {
    const PackRecord* record = FirstRecord(handle);
    if (!record) return false;
    info.frames = static_cast<int64_t>(record->frames.size());
    info.path = record->path;
    info.atlasFile = record->atlasFile;
    return true;
}

int64_t TileDrawing::GetPackFrameCount(uint32_t handle) {
    const PackRecord* record = FirstRecord(handle);
    return record ? static_cast<int64_t>(record->frames.size()) : 0;
}

void TileDrawing::DrawTile(const kelo::TileDraw& tile, kelo::IRenderer* renderer) {
    KeloRenderer* r = AsKeloRenderer(renderer);
    if (!r || !tile.record) return;
    if (tile.pack) {
        const PackRecord* record = FirstRecord(tile.pack);
        // The sign is checked before the cast so that a negative frame index cannot wrap to a
        // large size_t.
        if (!record || tile.frame < 0 || size_t(tile.frame) >= record->frames.size()) return;
        DrawImageFill(tile.state, tile.record, &record->frames[size_t(tile.frame)].geometry, nullptr, r, &tile.position,
                      nullptr, nullptr, 0);
    } else {
        // Plain tiles pass no frame geometry and use the tile's own source rectangle instead.
        DrawImageFill(tile.state, tile.record, nullptr, tile.source, r, &tile.position, nullptr, nullptr, 0);
    }
}
