#pragma once
// Code points laid out into lines with the engine's FreeType font: glyph placement, line breaking at a maximum
// width, and drawing into 32-bit pixels. Pixel values, y down. Main thread only.
#include <cstdint>
#include <vector>

#include "platform/media/glyph_cache.h"

struct PlacedGlyph {
    uint64_t codePoint = 0;
    int32_t x = 0;    // pen position
    GlyphInfo glyph;  // with the layout's outline; its bitmap lives while the layout does (see TextLayout)
    GlyphInfo plain;  // without outline; only filled when the layout has one
};

struct TextLine {
    int32_t x0, y0, x1, y1;  // ink box
    int32_t y = 0;           // top of the line
    int32_t lineHeight = 0;
    std::vector<PlacedGlyph> glyphs;
    // A line of a long text is placed when first drawn (placeTextLine): until then `glyphs` is empty, and the line
    // is code points [from, to) of the layout's text, its first glyph at pen `pen` of its paragraph, every x less
    // `shift`.
    bool placed = true;
    size_t from = 0, to = 0;
    int32_t pen = 0, shift = 0;
};

// A layout's glyphs point at the bitmaps the font holds, without shares of their own (no atomic count changes a
// glyph) while no bitmap has been freed since it was laid out; once one has, its glyphs are looked up again, with
// shares, before it is next used (listTextDraws, drawing).
struct TextLayout {
    std::vector<TextLine> lines;
    int32_t maxAscender = 0;
    int32_t outline = 0;  // 26.6
    int32_t size = 0;     // pixel size it was laid out at
    bool borrowed = false;
    uint64_t freedAt = 0;  // GlyphBitmap::freed when it was laid out
    // The code points of a text whose lines are placed when drawn (longer than textPlacedAtOnce()); else empty.
    std::vector<uint64_t> text;
};

// Texts of more code points than this (4096) are laid out line by line without their glyphs, which only the lines
// that are drawn get: the work and memory of laying out a text beyond what its label shows stay a few words a glyph.
size_t textPlacedAtOnce();
// For tests that compare the two ways of laying out a text: sets the bound and returns the one it replaces.
size_t setTextPlacedAtOnceForTesting(size_t codePoints);

// Gives a line its glyphs when it has none yet (a line of a long text, see TextLine). Lines laid out at once are
// left as they are.
void placeTextLine(TextLayout& layout, TextLine& line);

// Without a layout: builds one from the code points at (x, y), breaking lines wider than maxWidth, and writes the
// union of the line boxes to bounds (x0, y0, x1, y1; zeros without lines) and, when asked, the metrics (trailing
// advance, bottom gap). With pixels: draws the layout into them (pitch pixels a row), clipped to maxWidth x
// maxHeight, rows shifted by y; alignSize = (alignment flags, pixel size); colour = (c, m): m = 0 writes
// premultiplied grey c of alpha coverage, otherwise opaque. Null without a font.
TextLayout* layoutText(TextLayout* layout, const std::vector<uint64_t>& codePoints, uint32_t* pixels, int32_t x,
                       int32_t y, int32_t maxWidth, int32_t maxHeight, int32_t pitch, float outlineWidth,
                       const int32_t alignSize[2], const int32_t colour[2], int32_t bounds[4], int32_t* metrics);

// One glyph drawing of a layout: the glyph (valid while the layout lives), its code point, and where its bitmap's
// top-left texel and size put its ink.
struct GlyphDraw {
    const GlyphInfo* glyph;
    uint64_t codePoint;
    int32_t column, row, width, height;
};

// Appends the glyph drawings that drawing a layout with these arguments (as layoutText's) makes, in order; glyphs
// without ink are left out.
void listTextDraws(TextLayout& layout, int32_t y, int32_t maxHeight, float outlineWidth,
                   const int32_t alignSize[2], const int32_t bounds[4], std::vector<GlyphDraw>* draws);
// Draws them as layoutText draws, but into texels of two bytes, the grey then the alpha (what 32-bit pixels hold
// in each colour channel and in the top byte), and only in columns fromColumn up to toColumn and maxWidth.
void drawTextDraws(const std::vector<GlyphDraw>& draws, uint16_t* pixels, int32_t pitch, int32_t maxWidth,
                   int32_t maxHeight, const int32_t colour[2], int32_t fromColumn, int32_t toColumn);
// The same into texels that hold columns fromColumn (0 or more) up to toColumn only: columns is texel fromColumn of
// row 0.
void drawTextColumns(const std::vector<GlyphDraw>& draws, uint16_t* columns, int32_t pitch, int32_t maxWidth,
                     int32_t maxHeight, const int32_t colour[2], int32_t fromColumn, int32_t toColumn);

void freeTextLayout(TextLayout* layout);

// A text laid out as one line without a TextLayout: what a label whose text changes every frame needs, at a few
// words a glyph. Each glyph is the font's own (valid until a glyph of its code point is looked up at another size
// or outline), its pen x.
struct OneLine {
    struct Glyph {
        const GlyphInfo* glyph;
        uint32_t codePoint;
        int32_t x;
    };
    std::vector<Glyph> glyphs;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // ink box
    int32_t lineHeight = 0, maxAscender = 0;
};
// What layoutText gives for an ASCII text at (0, 0) without outline that makes one line fitting maxWidth: the line,
// the bounds and the metrics (trailing advance, bottom gap). False for any other text (a line break, a code point
// past 127, a line to break, no glyph, no font), which takes the whole layout; line, bounds and metrics are then
// left unspecified.
bool layOutOneLine(const char* text, int32_t maxWidth, int32_t size, OneLine* line, int32_t bounds[4],
                   int32_t metrics[2]);
// listTextDraws for such a line, with bounds as layOutOneLine gave them.
void listOneLineDraws(const OneLine& line, int32_t y, int32_t maxHeight, const int32_t alignSize[2],
                      const int32_t bounds[4], std::vector<GlyphDraw>* draws);

// Splits the line at the last space or glyph that fits maxWidth; the new line follows it, its first ink at 0 or
// right of it. False when the line fits or has no place to break.
bool findLineBreak(TextLine& line, int32_t maxWidth, TextLine& newLine);
