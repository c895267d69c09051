#pragma once
// A tile platform for tests: texture and pack entries by name with reference counts, answers that tests set per
// name, and a log of every tile drawn. Installs itself while it lives.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/tile_platform.h"
#include "engine/texture_record.h"

namespace kelo {

class RecordingTilePlatform : public ITilePlatform {
public:
    struct Texture {
        std::string name;
        int references = 0;
        TileTextureUse use = TileTextureUse::kTexture;
        int linear = -1;  // last filtering asked by UseTexture; -1 = never
        TextureRecord record;
    };
    struct Pack {
        std::string name;
        int references = 0;
        bool loadable = true;
        TilePackInfo info;
    };

    RecordingTilePlatform();
    ~RecordingTilePlatform() override;  // uninstalls

    uint32_t AcquireTexture(const char* name) override;
    void ReleaseTexture(uint32_t handle) override;
    bool TextureHasName(uint32_t handle, const char* name) override;
    TileTextureUse UseTexture(uint32_t handle, bool linear) override;
    const TextureRecord* GetTexture(uint32_t handle) override;
    uint32_t AcquirePack(const char* name) override;
    void ReleasePack(uint32_t handle) override;
    bool GetPackInfo(uint32_t handle, TilePackInfo& info) override;
    int64_t GetPackFrameCount(uint32_t handle) override;
    void DrawTile(const TileDraw& tile, IRenderer* renderer) override;

    // The entry of a name, made on first mention (a texture entry gets a drawable record).
    Texture& TextureNamed(const std::string& name);
    Pack& PackNamed(const std::string& name, int64_t frames, const std::string& path, const std::string& atlas);
    Texture* TextureOf(uint32_t handle);
    Pack* PackOf(uint32_t handle);
    // Sum of the references still held.
    int References() const;

    std::vector<TileDraw> draws;
    std::vector<std::string> log;  // "acquire NAME", "release NAME", "acquire-pack NAME", "release-pack NAME"

private:
    std::map<uint32_t, Texture> textures_;
    std::map<uint32_t, Pack> packs_;
    uint32_t next_ = 1;
    int textureObject_ = 0;  // its address stands in for an uploaded texture object
};

}  // namespace kelo
