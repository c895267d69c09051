#pragma once
// The texture manager as image items see it: their references and the textures their scripts set, make, read and
// fill. Installed by the engine start-up for the life of the texture manager. Main thread only.
#include "engine/image_textures.h"
#include "engine/texture_ref.h"

class ImageItemTextures : public kelo::ITextureReferences, public kelo::IImageTextures {
public:
    static ImageItemTextures* Shared();

    void Acquire(uint64_t handle) override;
    void Release(uint64_t handle) override;

    uint64_t AcquireImage(const char* path) override;
    uint64_t NewBlank(int32_t width, int32_t height) override;
    bool HasName(uint64_t handle, const char* path) override;
    bool GetSize(uint64_t handle, float& width, float& height) override;
    bool ReadPixels(uint64_t handle, void* out) override;
    bool SetPixels(uint64_t handle, const void* rgba) override;
};
