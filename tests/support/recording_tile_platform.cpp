#include "tests/support/recording_tile_platform.h"

namespace kelo {

RecordingTilePlatform::RecordingTilePlatform() { SetTilePlatform(this); }

RecordingTilePlatform::~RecordingTilePlatform() {
    if (GetTilePlatform() == this) SetTilePlatform(nullptr);
}

RecordingTilePlatform::Texture& RecordingTilePlatform::TextureNamed(const std::string& name) {
    for (auto& entry : textures_) {
        if (entry.second.name == name) return entry.second;
    }
    Texture& texture = textures_[next_++];
    texture.name = name;
    texture.record.texture = reinterpret_cast<Texture2D*>(&textureObject_);
    texture.record.width = 256.0f;
    texture.record.height = 256.0f;
    return texture;
}

RecordingTilePlatform::Pack& RecordingTilePlatform::PackNamed(const std::string& name, int64_t frames,
                                                              const std::string& path, const std::string& atlas) {
    for (auto& entry : packs_) {
        if (entry.second.name == name) return entry.second;
    }
    Pack& pack = packs_[next_++];
    pack.name = name;
    pack.info.frames = frames;
    pack.info.path = path;
    pack.info.atlasFile = atlas;
    return pack;
}

RecordingTilePlatform::Texture* RecordingTilePlatform::TextureOf(uint32_t handle) {
    auto it = textures_.find(handle);
    return it == textures_.end() ? nullptr : &it->second;
}

RecordingTilePlatform::Pack* RecordingTilePlatform::PackOf(uint32_t handle) {
    auto it = packs_.find(handle);
    return it == packs_.end() ? nullptr : &it->second;
}

int RecordingTilePlatform::References() const {
    int sum = 0;
    for (const auto& entry : textures_) sum += entry.second.references;
    for (const auto& entry : packs_) sum += entry.second.references;
    return sum;
}

uint32_t RecordingTilePlatform::AcquireTexture(const char* name) {
    Texture& texture = TextureNamed(name);
    ++texture.references;
    log.push_back("acquire " + texture.name);
    for (const auto& entry : textures_) {
        if (&entry.second == &texture) return entry.first;
    }
    return 0;
}

void RecordingTilePlatform::ReleaseTexture(uint32_t handle) {
    Texture* texture = TextureOf(handle);
    if (!texture || texture->references == 0) return;
    --texture->references;
    log.push_back("release " + texture->name);
}

bool RecordingTilePlatform::TextureHasName(uint32_t handle, const char* name) {
    Texture* texture = TextureOf(handle);
    return texture && texture->references > 0 && texture->name == name;
}

TileTextureUse RecordingTilePlatform::UseTexture(uint32_t handle, bool linear) {
    Texture* texture = TextureOf(handle);
    if (!texture || texture->references == 0) return TileTextureUse::kMissing;
    if (texture->use == TileTextureUse::kTexture) texture->linear = linear ? 1 : 0;
    return texture->use;
}

const TextureRecord* RecordingTilePlatform::GetTexture(uint32_t handle) {
    Texture* texture = TextureOf(handle);
    if (!texture || texture->references == 0 || texture->use == TileTextureUse::kMissing ||
        texture->use == TileTextureUse::kUnusable) {
        return nullptr;
    }
    return &texture->record;
}

uint32_t RecordingTilePlatform::AcquirePack(const char* name) {
    Pack& pack = PackNamed(name, 0, "", "");
    ++pack.references;
    log.push_back(std::string("acquire-pack ") + name);
    for (const auto& entry : packs_) {
        if (&entry.second == &pack) return entry.first;
    }
    return 0;
}

void RecordingTilePlatform::ReleasePack(uint32_t handle) {
    Pack* pack = PackOf(handle);
    if (!pack || pack->references == 0) return;
    --pack->references;
    log.push_back("release-pack " + pack->name);
}

bool RecordingTilePlatform::GetPackInfo(uint32_t handle, TilePackInfo& info) {
    Pack* pack = PackOf(handle);
    if (!pack || pack->references == 0 || !pack->loadable || pack->info.frames == 0) return false;
    info = pack->info;
    return true;
}

int64_t RecordingTilePlatform::GetPackFrameCount(uint32_t handle) {
    Pack* pack = PackOf(handle);
    if (!pack || pack->references == 0 || !pack->loadable) return 0;
    return pack->info.frames;
}

void RecordingTilePlatform::DrawTile(const TileDraw& tile, IRenderer*) { draws.push_back(tile); }

}  // namespace kelo
