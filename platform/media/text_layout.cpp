#include "platform/media/text_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/media/font_file.h"

namespace {

const GlyphBitmap kNoInk;

const GlyphBitmap& BitmapOf(const GlyphInfo& g) { return g.bitmap ? *g.bitmap : kNoInk; }

int32_t RightEdge(const PlacedGlyph& p) { return p.x + BitmapOf(p.glyph).xMax; }

TextLine EmptyLine(int32_t y) {
    TextLine line;
    line.x0 = INT_MAX;
    line.y0 = INT_MAX;
    line.x1 = INT_MIN;
    line.y1 = INT_MIN;
    line.y = y;
    return line;
}

void DrawGlyph(const GlyphInfo& g, int32_t column, int32_t row, uint32_t* pixels, int32_t pitch, int32_t w, int32_t h,
               const int32_t colour[2]) {
    const GlyphBitmap& b = BitmapOf(g);
    const int32_t bw = b.xMax - b.xMin, bh = b.yMax - b.yMin;
    if (b.coverage.size() < size_t(std::max(bw, 0)) * size_t(std::max(bh, 0)) || bw <= 0 || bh <= 0) return;
    for (int32_t r = std::max(0, -row); r < bh && row + r < h; ++r) {
        for (int32_t c = std::max(0, -column); c < bw && column + c < w; ++c) {
            const uint32_t g8 = b.coverage[size_t(r) * bw + c];
            if (!g8) continue;
            const uint32_t v = uint32_t(colour[0]) * g8 / 255 & 0xFF;
            const uint32_t alpha = colour[1] == 0 ? g8 : 0xFFu;
            pixels[size_t(row + r) * size_t(pitch) + size_t(column + c)] = alpha << 24 | v << 16 | v << 8 | v;
        }
    }
}

}  // namespace

bool findLineBreak(TextLine& line, int32_t maxWidth, TextLine& newLine) {
    if (maxWidth >= line.x1) return false;
    auto& g = line.glyphs;
    ptrdiff_t k = -1;
    for (ptrdiff_t i = ptrdiff_t(g.size()) - 1; i >= 0; --i) {
        if (g[size_t(i)].codePoint == 32 && g[size_t(i)].x <= maxWidth) {
            k = i;
            break;
        }
    }
    if (k < 0) {
        for (ptrdiff_t i = ptrdiff_t(g.size()) - 1; i >= 0; --i) {
            if (RightEdge(g[size_t(i)]) <= maxWidth) {
                k = i;
                break;
            }
        }
    }
    if (k <= 0) return false;
    size_t first = size_t(k) + 1;
    while (first < g.size() && g[first].codePoint == 32) ++first;
    if (first >= g.size()) return false;
    const int32_t shift = g[first].x + std::min(BitmapOf(g[first].glyph).xMin, 0);
    newLine = EmptyLine(line.y + line.lineHeight);
    newLine.lineHeight = line.lineHeight;
    newLine.glyphs.assign(std::make_move_iterator(g.begin() + ptrdiff_t(first)), std::make_move_iterator(g.end()));
    g.erase(g.begin() + ptrdiff_t(first), g.end());
    for (PlacedGlyph& p : newLine.glyphs) p.x -= shift;
    line.x1 = RightEdge(g.back());
    newLine.x0 = newLine.glyphs.front().x + BitmapOf(newLine.glyphs.front().glyph).xMin;
    newLine.x1 = RightEdge(newLine.glyphs.back());
    newLine.y0 = line.y0 + line.lineHeight;
    newLine.y1 = line.y1 + line.lineHeight;
    return true;
}

void freeTextLayout(TextLayout* layout) { delete layout; }

TextLayout* layoutText(TextLayout* layout, const std::vector<uint64_t>& codePoints, uint32_t* pixels, int32_t x,
                       int32_t y, int32_t maxWidth, int32_t maxHeight, int32_t pitch, float outlineWidth,
                       const int32_t alignSize[2], const int32_t colour[2], int32_t bounds[4], int32_t* metrics) {
    FontEntry* font = GetFontEntry();
    if (!font) return nullptr;
    // The width comes from the movie's label element: NaN draws no outline.
    const float cappedOutline = outlineWidth > 0 ? std::min(outlineWidth, float(kMaxOutlinePixels)) : 0.0f;
    const int32_t outline = int32_t(cappedOutline * 64.0f);
    if (!layout) {
        layout = new TextLayout();
        layout->outline = outline;
        const int32_t size = alignSize[1];
        TextLine line = EmptyLine(y);
        int32_t pen = x;
        for (uint64_t cp : codePoints) {
            if (cp == 0x0D) continue;
            if (cp == 0x0A) {
                const int32_t next = line.y + line.lineHeight;
                if (!line.glyphs.empty()) layout->lines.push_back(std::move(line));
                line = EmptyLine(next);
                pen = x;
                continue;
            }
            PlacedGlyph placed;
            if (!getGlyph(font, cp, size, outline, placed.glyph)) continue;
            pen = std::max(pen, -BitmapOf(placed.glyph).xMin);
            line.lineHeight = std::max(line.lineHeight, placed.glyph.lineHeight);
            layout->maxAscender = std::max(layout->maxAscender, placed.glyph.ascender);
            placed.codePoint = cp;
            placed.x = pen;
            if (outline > 0) getGlyph(font, cp, size, 0, placed.plain);
            pen += placed.glyph.advanceX;
            line.glyphs.push_back(std::move(placed));
        }
        if (!line.glyphs.empty()) layout->lines.push_back(std::move(line));
        for (TextLine& l : layout->lines) {
            const int32_t base = l.y + layout->maxAscender;
            for (const PlacedGlyph& p : l.glyphs) {
                const GlyphBitmap& b = BitmapOf(p.glyph);
                l.x0 = std::min(l.x0, p.x + b.xMin);
                l.y0 = std::min(l.y0, base - b.yMax);
                l.x1 = std::max(l.x1, p.x + b.xMax);
                l.y1 = std::max(l.y1, base - b.yMin);
            }
        }
        int32_t box[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (size_t i = 0; i < layout->lines.size(); ++i) {
            TextLine added;
            if (findLineBreak(layout->lines[i], maxWidth, added)) {
                const int32_t drop = added.lineHeight;
                layout->lines.insert(layout->lines.begin() + ptrdiff_t(i) + 1, std::move(added));
                for (size_t j = i + 2; j < layout->lines.size(); ++j) {
                    layout->lines[j].y += drop;
                    layout->lines[j].y0 += drop;
                    layout->lines[j].y1 += drop;
                }
            }
            const TextLine& l = layout->lines[i];
            box[0] = std::min(box[0], l.x0);
            box[1] = std::min(box[1], l.y0);
            box[2] = std::max(box[2], l.x1);
            box[3] = std::max(box[3], l.y1);
        }
        if (layout->lines.empty() || box[0] > box[2] || box[1] > box[3]) box[0] = box[1] = box[2] = box[3] = 0;
        if (bounds) std::copy(box, box + 4, bounds);
        if (metrics) {
            int32_t trailing = 0, gap = 0;
            for (const TextLine& l : layout->lines) {
                const PlacedGlyph& last = l.glyphs.back();
                trailing = std::max(trailing, last.glyph.advanceX - BitmapOf(last.glyph).xMax);
            }
            if (!layout->lines.empty()) {
                const TextLine& l = layout->lines.back();
                for (const PlacedGlyph& p : l.glyphs) gap = std::max(gap, l.y + p.glyph.ascender - p.glyph.descender);
                gap -= l.y1;
            }
            metrics[0] = trailing;
            metrics[1] = gap;
        }
    }
    if (pixels && bounds) {
        const bool outlined = layout->outline > 0 && outline == layout->outline;
        const int32_t textWidth = bounds[2] - bounds[0];
        const int32_t align = alignSize[0];
        for (const TextLine& l : layout->lines) {
            if (l.y + y > maxHeight || l.y + y + l.lineHeight < 0) continue;
            for (const PlacedGlyph& p : l.glyphs) {
                const GlyphInfo& g = (layout->outline == 0 || outlined) ? p.glyph : p.plain;
                int32_t X = p.x - l.x0;
                if (align & 1) {
                    X += (l.x0 + textWidth - l.x1) / 2;
                } else if (align & 2) {
                    X = p.x + textWidth - l.x1;
                }
                DrawGlyph(g, X + g.left, y + l.y + layout->maxAscender - g.top, pixels, pitch, maxWidth, maxHeight,
                          colour);
            }
        }
    }
    return layout;
}
