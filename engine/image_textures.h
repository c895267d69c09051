#pragma once
// What image items ask of the texture manager besides references: textures from image files, blank textures, their
// size, and pixels read back or uploaded. The texture manager belongs to the platform, which installs it here.
#include <cstdint>

namespace kelo {

class IImageTextures {
public:
    virtual ~IImageTextures() {}
    // A new reference to the image file at path (the manager's all-zero parameter block); 0 when none is made.
    virtual uint64_t AcquireImage(const char* path) = 0;
    // A new unnamed blank texture of that many pixels, with one reference; 0 when none is made.
    virtual uint64_t NewBlank(int32_t width, int32_t height) = 0;
    // Whether the handle's entry is named exactly path.
    virtual bool HasName(uint64_t handle, const char* path) = 0;
    // Loads when needed. Width and height: the pack frame's size when the texture is one, else the record's.
    // False when the handle yields no texture.
    virtual bool GetSize(uint64_t handle, float& width, float& height) = 0;
    // width x height RGBA pixels of the texture's content, first row first; false when nothing can be read.
    virtual bool ReadPixels(uint64_t handle, void* out) = 0;
    // Marks the texture not premultiplied and uploads width x height RGBA pixels as its content.
    virtual bool SetPixels(uint64_t handle, const void* rgba) = 0;
};

// Null (the default): image items get no textures.
void SetImageTextures(IImageTextures* textures);
IImageTextures* GetImageTextures();

}  // namespace kelo
