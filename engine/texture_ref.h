#pragma once
// References of display items to textures. The texture manager belongs to the platform, which installs its
// reference counting here; every image item holding a non-zero handle owns one reference to it.
#include <cstdint>

namespace kelo {

class ITextureReferences {
public:
    virtual ~ITextureReferences() {}
    // One more reference to the texture of the handle (a stale handle is ignored).
    virtual void Acquire(uint64_t handle) = 0;
    // Gives one reference back (a stale handle is ignored).
    virtual void Release(uint64_t handle) = 0;
};

// Null (the default) makes both operations do nothing.
void SetTextureReferences(ITextureReferences* references);
ITextureReferences* GetTextureReferences();

}  // namespace kelo
