#pragma once
// The one FreeType font of the engine: loaded from the first font symbol that asks for one and shared by every
// label that draws without a bitmap font. It and its glyph cache live until the process ends. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/glyph_cache.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

struct FontEntry {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;  // in face-index order
    std::vector<uint8_t> bytes;  // the faces read from these
    std::unique_ptr<GlyphCache> cache;
    // The glyph last given for each ASCII code point, at whatever size and outline: the letters texts use most skip
    // the cache's lookup while one size is drawn. It keeps those bitmaps too, evicted from the cache or not.
    struct Recent {
        GlyphKey key;
        GlyphInfo glyph;
        bool valid = false;
    };
    std::vector<Recent> recent;  // 128 entries once the cache is made
    uint32_t generation = 0;     // which load made it (from 1): another entry draws other glyphs
};

// 1 when the font is loaded or was already tried (only the first call loads; later ones share it), also when the
// file is missing (no faces: texts lay out empty); 0 when FreeType, the read or a face fails.
int loadFontFile(const char* path, const char* name);

// The engine's font: the font list's first entry; null before any load.
FontEntry* GetFontEntry();

// Pixel sizes and outline widths beyond these are held to them: a bitmap grows with their square.
constexpr int32_t kMaxGlyphPixelSize = 512;
constexpr int32_t kMaxOutlinePixels = 32;

// The glyph of a code point at |size| pixels, stroked with an outline of `outline` (26.6) when it is at least 1;
// from the cache when there. False without faces or when FreeType cannot size or load it.
bool getGlyph(FontEntry* entry, uint64_t codePoint, int32_t size, int32_t outline, GlyphInfo& out);
// The same without a copy: the glyph as the font holds it, until the next glyph is asked for; null for false.
const GlyphInfo* findGlyph(FontEntry* entry, uint64_t codePoint, int32_t size, int32_t outline);

// Drops the font list (tests that load another font).
void ResetFontListForTesting();
