#pragma once
// What the tile map needs of the platform: the texture and texture-pack managers, and the image drawer. The engine
// cannot link the platform, so the platform installs an implementation here. Main thread only.
#include <cstdint>
#include <string>

#include "engine/geometry.h"
#include "engine/render_state.h"

struct TextureRecord;

namespace kelo {

class IRenderer;
class TileLayer;

// What a dereferenced texture entry turned out to be.
enum class TileTextureUse {
    kMissing,    // no entry behind the handle
    kPackFrame,  // a frame of a texture pack (drawn through its atlas)
    kTexture,    // an entry with its own texture
    kUnusable,   // an entry that could not be loaded
};

// The first record of a texture pack.
struct TilePackInfo {
    int64_t frames = 0;     // frames of the record
    std::string path;       // the record's description path
    std::string atlasFile;  // its atlas file name, relative to the description's folder
};

// One tile handed to the drawer.
struct TileDraw {
    RenderState state;  // the clip's state times the cell colour, layer blend bits OR-ed in
    const TileLayer* layer = nullptr;
    const TextureRecord* record = nullptr;  // the layer's texture record of this frame
    uint32_t pack = 0;                      // texture-pack handle; 0 = a tile cut from the texture
    int32_t frame = 0;                      // pack frame (checked against the pack), or tile index
    float source[4] = {0, 0, 0, 0};         // texture tiles: left, top, right, bottom in texture pixels
    Point position;                         // where the tile goes, in the clip's space
};

class ITilePlatform {
public:
    virtual ~ITilePlatform() {}

    // Texture manager, by name with an all-zero parameter block; 0 = none.
    virtual uint32_t AcquireTexture(const char* name) = 0;
    // A stale or 0 handle is ignored.
    virtual void ReleaseTexture(uint32_t handle) = 0;
    // Exact comparison of the entry's name with name; false for a stale handle.
    virtual bool TextureHasName(uint32_t handle, const char* name) = 0;
    // Dereferences the entry; an entry with its own texture takes the filtering (linear or nearest).
    virtual TileTextureUse UseTexture(uint32_t handle, bool linear) = 0;
    // The drawable record of the handle, loading it when needed; null when there is none.
    virtual const TextureRecord* GetTexture(uint32_t handle) = 0;

    // Texture-pack manager, by name (parameter 0); 0 = none.
    virtual uint32_t AcquirePack(const char* name) = 0;
    virtual void ReleasePack(uint32_t handle) = 0;
    // The pack's first record; false when the pack cannot be loaded or has no records.
    virtual bool GetPackInfo(uint32_t handle, TilePackInfo& info) = 0;
    // Frames of the pack's first record now; 0 when it cannot be loaded.
    virtual int64_t GetPackFrameCount(uint32_t handle) = 0;

    // Draws one tile image (a pack frame, or the source rectangle of the texture) at the position, by the state.
    virtual void DrawTile(const TileDraw& tile, IRenderer* renderer) = 0;
};

// Null (the default): tile sets cannot be loaded and nothing is drawn.
void SetTilePlatform(ITilePlatform* platform);
ITilePlatform* GetTilePlatform();

}  // namespace kelo
