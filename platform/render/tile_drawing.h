#pragma once
// The platform side of tile maps: tile sets through the texture and texture-pack managers, tiles drawn with the
// image fill. Installed by the engine globals while the managers live. Main thread only.

#include "engine/tile_platform.h"

class TileDrawing : public kelo::ITilePlatform {
public:
    uint32_t AcquireTexture(const char* name) override;
    void ReleaseTexture(uint32_t handle) override;
    bool TextureHasName(uint32_t handle, const char* name) override;
    kelo::TileTextureUse UseTexture(uint32_t handle, bool linear) override;
    const TextureRecord* GetTexture(uint32_t handle) override;
    uint32_t AcquirePack(const char* name) override;
    void ReleasePack(uint32_t handle) override;
    bool GetPackInfo(uint32_t handle, kelo::TilePackInfo& info) override;
    int64_t GetPackFrameCount(uint32_t handle) override;
    // A frame beyond the pack's first record, or a renderer that is not the engine's, draws nothing.
    void DrawTile(const kelo::TileDraw& tile, kelo::IRenderer* renderer) override;

    // The process's instance.
    static TileDrawing* Shared();
};
