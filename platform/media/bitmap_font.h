#pragma once
// A bitmap font: glyph images packed into page textures, described by an AngelCode BMFont file in its text or XML
// form. Main thread only.
#include <cstdint>
#include <map>
#include <vector>

#include "engine/engine_alloc.h"

struct BitmapGlyph {
    int32_t x = 0, y = 0, width = 0, height = 0;  // in the page texture, texels
    int32_t xoffset = 0, yoffset = 0, xadvance = 0;
    int32_t page = 0;  // index into the page list
};

class BitmapFont : public kelo::KeloObject {
public:
    BitmapFont() = default;
    ~BitmapFont();  // gives the page textures back
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // The glyph of a character, or null.
    const BitmapGlyph* Glyph(uint16_t id) const;
    // The kerning amount of the pair, 0 without one.
    int32_t Kerning(uint32_t previous, uint32_t id) const;
    // The page texture handle of a glyph; 0 for a page index outside the list.
    uint32_t PageTexture(const BitmapGlyph& glyph) const;

    int32_t lineHeight = 0, base = 0, scaleW = 0, scaleH = 0, pages = 0, outline = 0;
    float scale = 1.0f;
    std::vector<uint32_t> pageTextures;  // texture-manager handles, in file order
    std::map<uint16_t, BitmapGlyph> glyphs;
    std::map<uint32_t, int32_t> kernings;  // first << 16 | second
};

// Outline sizes beyond this are held to it: the outline widens every line box.
constexpr int32_t kMaxFontOutline = 64;

// The font file "<resource directory>/<directory>/<file>": the XML form when its first line holds "<?xml", else the
// text form. Null when the file is missing or malformed (page textures it had acquired are given back), with the
// reason on the problem log.
BitmapFont* ReadFont(const char* directory, const char* name, const char* file);
BitmapFont* ReadFontXML(const char* directory, const char* name, const char* file);
