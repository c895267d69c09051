#pragma once
// The platform's image symbol: a texture-manager handle of the symbol's image file, or of a texture-pack frame of
// that name. The texture loads lazily on first use and may be dropped and reloaded while the handle stays.
#include <cstdint>

#include "engine/symbol.h"

class CSymbolImage : public kelo::CBaseSymbolImage {
public:
    CSymbolImage() = default;
    // Gives the handle back to the texture manager (the last reference unloads the texture).
    ~CSymbolImage() override;

    // (0, 0, source width, source height) of a pack frame, else (0, 0, texture width, height); zeros without one.
    kelo::Rect GetBounds() override;
    // True when the handle yields a texture object, loading it when needed.
    bool Acquire() override;
    // Drops the loaded texture; the handle stays and the next use loads it again.
    void Invalidate() override;
    // Takes a handle of "media/image/" + name when prefixed, else of the name itself, and gives back the one held
    // before. Loads nothing; always true (a missing image shows later as Acquire false).
    bool LoadFile(const char* name, int prefixed) override;

    uint32_t TextureHandle() const { return texture_; }

    CSymbolImage(const CSymbolImage&) = delete;
    CSymbolImage& operator=(const CSymbolImage&) = delete;

private:
    uint32_t texture_ = 0;
};

// The texture handle of an image symbol made by this platform; 0 for any other symbol. The shape renderer draws
// Symbol elements through it.
uint32_t ImageSymbolTexture(kelo::ISymbol* symbol);
