#pragma once
// The platform's font symbol: names the TrueType font file that the FreeType text layer loads (only the first
// font symbol of the process loads one; the rest share it).
#include "engine/symbol.h"

class CSymbolFont : public kelo::CBaseSymbolFont {  // a KeloObject through ISymbol
public:
    CSymbolFont() = default;
    ~CSymbolFont() override = default;

    kelo::Rect GetBounds() override { return kelo::Rect{}; }
    bool Acquire() override { return true; }
    void Invalidate() override {}
    // Loads "media/font/<name>" as the engine's font; always true (a missing font shows as empty text).
    bool LoadFile(const char* name, int prefixed) override;
};
