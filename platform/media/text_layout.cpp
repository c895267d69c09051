#include "platform/media/text_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/media/font_file.h"

namespace {

const GlyphBitmap kNoInk;

const GlyphBitmap& BitmapOf(const GlyphInfo& g) { return g.bitmap ? *g.bitmap : kNoInk; }

int32_t RightEdge(const PlacedGlyph& p) { return p.x + BitmapOf(p.glyph).xMax; }

// A copy of a glyph placed earlier in the same layout, which holds its bitmap for as long as the layout lives: the
// copy points at the bitmap without a share of its own, sparing two atomic count changes a repeated letter.
GlyphInfo Borrowed(const GlyphInfo& g) {
    GlyphInfo b;
    static_cast<GlyphMetrics&>(b) = g;
    b.bitmap = std::shared_ptr<const GlyphBitmap>(std::shared_ptr<const GlyphBitmap>(), g.bitmap.get());
    return b;
}

// Gives every glyph of the layout (and of the line being laid out) a share of its bitmap, looked up again by its
// key: what was borrowed may have been freed.
void HoldBitmaps(TextLayout& layout, FontEntry* font, TextLine* more = nullptr) {
    const auto hold = [&layout, font](TextLine& line) {
        for (PlacedGlyph& p : line.glyphs) {
            if (!getGlyph(font, p.codePoint, layout.size, layout.outline, p.glyph)) p.glyph = GlyphInfo();
            if (layout.outline > 0 && !getGlyph(font, p.codePoint, layout.size, 0, p.plain)) p.plain = GlyphInfo();
        }
    };
    for (TextLine& line : layout.lines) hold(line);
    if (more) hold(*more);
    layout.borrowed = false;
}

// Before a layout's bitmaps are read: borrowed ones are held again when any bitmap went since it was laid out.
void KeepBitmaps(TextLayout& layout) {
    if (layout.borrowed && GlyphBitmap::freed != layout.freedAt) HoldBitmaps(layout, GetFontEntry());
}

TextLine EmptyLine(int32_t y) {
    TextLine line;
    line.x0 = INT_MAX;
    line.y0 = INT_MAX;
    line.x1 = INT_MIN;
    line.y1 = INT_MIN;
    line.y = y;
    return line;
}

// Grey texels of four bytes (the grey in red, green and blue, then alpha) or of two (the grey, then alpha).
uint32_t GreyTexel(uint32_t*, uint32_t grey, uint32_t alpha) { return alpha << 24 | grey * 0x010101u; }
uint16_t GreyTexel(uint16_t*, uint32_t grey, uint32_t alpha) { return uint16_t(alpha << 8 | grey); }

// One row of white coverage-alpha glyph texels: every channel is the coverage; texels without ink keep what an
// earlier glyph wrote there.
void DrawWhiteRow(const uint8_t* in, uint32_t* out, int32_t n) {
    int32_t c = 0;
#if defined(__SSE2__)
    // Eight, then four texels at a time: each coverage byte spread over its texel, blended in by a mask of no ink.
    const __m128i zero = _mm_setzero_si128();
    for (; c + 8 <= n; c += 8) {
        __m128i g = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + c));
        g = _mm_unpacklo_epi8(g, g);
        const __m128i lo = _mm_unpacklo_epi16(g, g), hi = _mm_unpackhi_epi16(g, g);
        __m128i* const at = reinterpret_cast<__m128i*>(out + c);
        const __m128i oldLo = _mm_loadu_si128(at), oldHi = _mm_loadu_si128(at + 1);
        _mm_storeu_si128(at, _mm_or_si128(lo, _mm_and_si128(oldLo, _mm_cmpeq_epi32(lo, zero))));
        _mm_storeu_si128(at + 1, _mm_or_si128(hi, _mm_and_si128(oldHi, _mm_cmpeq_epi32(hi, zero))));
    }
    if (c + 4 <= n) {
        uint32_t four;
        std::memcpy(&four, in + c, sizeof four);
        __m128i g = _mm_cvtsi32_si128(int(four));
        g = _mm_unpacklo_epi8(g, g);
        g = _mm_unpacklo_epi16(g, g);
        __m128i* const at = reinterpret_cast<__m128i*>(out + c);
        _mm_storeu_si128(at, _mm_or_si128(g, _mm_and_si128(_mm_loadu_si128(at), _mm_cmpeq_epi32(g, zero))));
        c += 4;
    }
#endif
    for (; c < n; ++c) {
        if (in[c]) out[c] = uint32_t(in[c]) * 0x01010101u;
    }
}

void DrawWhiteRow(const uint8_t* in, uint16_t* out, int32_t n) {
    int32_t c = 0;
#if defined(__SSE2__)
    // Sixteen, eight and four texels at a time, as above, then one by one: no step reads texels a step before it
    // stored only in part, which would wait for that store to land.
    const __m128i zero = _mm_setzero_si128();
    for (; c + 16 <= n; c += 16) {
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + c));
        const __m128i lo = _mm_unpacklo_epi8(g, g), hi = _mm_unpackhi_epi8(g, g);
        __m128i* const at = reinterpret_cast<__m128i*>(out + c);
        const __m128i oldLo = _mm_loadu_si128(at), oldHi = _mm_loadu_si128(at + 1);
        _mm_storeu_si128(at, _mm_or_si128(lo, _mm_and_si128(oldLo, _mm_cmpeq_epi16(lo, zero))));
        _mm_storeu_si128(at + 1, _mm_or_si128(hi, _mm_and_si128(oldHi, _mm_cmpeq_epi16(hi, zero))));
    }
    if (c + 8 <= n) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + c));
        const __m128i g = _mm_unpacklo_epi8(bytes, bytes);
        __m128i* const at = reinterpret_cast<__m128i*>(out + c);
        _mm_storeu_si128(at, _mm_or_si128(g, _mm_and_si128(_mm_loadu_si128(at), _mm_cmpeq_epi16(g, zero))));
        c += 8;
    }
    if (c + 4 <= n) {
        uint32_t bytes;
        std::memcpy(&bytes, in + c, sizeof bytes);
        __m128i g = _mm_cvtsi32_si128(int(bytes));
        g = _mm_unpacklo_epi8(g, g);
        __m128i* const at = reinterpret_cast<__m128i*>(out + c);
        _mm_storel_epi64(at, _mm_or_si128(g, _mm_and_si128(_mm_loadl_epi64(at), _mm_cmpeq_epi16(g, zero))));
        c += 4;
    }
#endif
    for (; c < n; ++c) {
        if (in[c]) out[c] = uint16_t(in[c] * 0x0101u);
    }
}

template <class Texel>
void DrawGlyph(const GlyphInfo& g, int32_t column, int32_t row, Texel* pixels, int32_t pitch, int32_t w, int32_t h,
               const int32_t colour[2]) {
    const GlyphBitmap& b = BitmapOf(g);
    const int32_t bw = b.xMax - b.xMin, bh = b.yMax - b.yMin;
    if (b.coverage.size() < size_t(std::max(bw, 0)) * size_t(std::max(bh, 0)) || bw <= 0 || bh <= 0) return;
    const int32_t r0 = std::max(0, -row), r1 = int32_t(std::min<int64_t>(bh, int64_t(h) - row));
    const int32_t c0 = std::max(0, -column), c1 = int32_t(std::min<int64_t>(bw, int64_t(w) - column));
    const uint32_t grey = uint32_t(colour[0]);
    const bool coverageAlpha = colour[1] == 0;
    if (c1 <= c0) return;
    const int32_t n = c1 - c0;
    for (int32_t r = r0; r < r1; ++r) {
        const uint8_t* in = b.coverage.data() + size_t(r) * size_t(bw) + c0;
        Texel* out = pixels + size_t(row + r) * size_t(pitch) + (column + c0);
        if (grey == 255 && coverageAlpha) {
            DrawWhiteRow(in, out, n);
            continue;
        }
        // Texels without ink keep what an earlier glyph wrote.
        for (int32_t c = 0; c < n; ++c) {
            const uint32_t g8 = in[c];
            if (!g8) continue;
            out[c] = GreyTexel(out, grey * g8 / 255 & 0xFF, coverageAlpha ? g8 : 0xFFu);
        }
    }
}

// Minimum of int64 keys over a segment tree, answering "the last index at or after lo whose key is at most limit".
class MinTree {
public:
    // The keys of indices 0 .. n - 1 are key(i).
    template <class Key>
    MinTree(size_t n, Key&& key) : n_(n) {
        size_ = 1;
        while (size_ < n_) size_ <<= 1;
        tree_.assign(2 * size_, INT64_MAX);
        for (size_t i = 0; i < n_; ++i) tree_[size_ + i] = key(i);
        for (size_t i = size_ - 1; i > 0; --i) tree_[i] = std::min(tree_[2 * i], tree_[2 * i + 1]);
    }
    // -1 when no key at or after lo is at most limit.
    ptrdiff_t LastAtMost(size_t lo, int64_t limit) const { return Find(1, 0, size_, lo, limit); }

private:
    ptrdiff_t Find(size_t node, size_t from, size_t to, size_t lo, int64_t limit) const {
        if (to <= lo || tree_[node] > limit) return -1;
        if (to - from == 1) return ptrdiff_t(from);
        const size_t middle = from + (to - from) / 2;
        const ptrdiff_t right = Find(2 * node + 1, middle, to, lo, limit);
        return right >= 0 ? right : Find(2 * node, from, middle, lo, limit);
    }

    size_t n_, size_ = 1;
    std::vector<int64_t> tree_;
};

// One line of a broken line: glyphs [from, to), each at its x less shift, with its box and top.
struct LinePiece {
    size_t from, to;
    int32_t shift, x0, y0, x1, y1, y;
};

// The pieces that breaking a line with findLineBreak again and again gives (the line itself first), in time
// n log n: findLineBreak searches its line from the end and copies the rest into the new line, so a long line broken
// into many would take time, and hold memory, of n squared. Here the rest keeps its place with the sum of the shifts
// applied so far, and a segment tree finds each break. `g` answers, for the n glyphs of the line (its box x0, y0,
// x1, y1, top y and line height as given), space(i), x(i), right(i) (x + xMax) and xMin(i).
template <class Glyphs>
void BreakPieces(const Glyphs& g, size_t n, const LinePiece& line, int32_t lineHeight, int32_t maxWidth,
                 std::vector<LinePiece>& pieces) {
    pieces.clear();
    LinePiece current{0, n, 0, line.x0, line.y0, line.x1, line.y1, line.y};
    if (n == 0 || maxWidth >= line.x1) {
        pieces.push_back(current);
        return;
    }
    bool anySpace = false;
    for (size_t i = 0; i < n && !anySpace; ++i) anySpace = g.space(i);
    // A line without spaces (a long word, a text of one script without them) needs no tree of its spaces.
    const MinTree spaceTree(anySpace ? n : 0, [&g](size_t i) { return g.space(i) ? int64_t(g.x(i)) : INT64_MAX; });
    const MinTree edgeTree(n, [&g](size_t i) { return int64_t(g.right(i)); });
    for (;;) {
        if (maxWidth >= current.x1) break;
        const int64_t limit = int64_t(maxWidth) + current.shift;
        ptrdiff_t k = anySpace ? spaceTree.LastAtMost(current.from, limit) : -1;
        if (k < 0) k = edgeTree.LastAtMost(current.from, limit);
        if (k <= ptrdiff_t(current.from)) break;
        size_t first = size_t(k) + 1;
        while (first < n && g.space(first)) ++first;
        if (first >= n) break;
        const int32_t shift = (g.x(first) - current.shift) + std::min(g.xMin(first), 0);
        LinePiece next{first,
                       n,
                       current.shift + shift,
                       0,
                       current.y0 + lineHeight,
                       0,
                       current.y1 + lineHeight,
                       current.y + lineHeight};
        current.to = first;
        current.x1 = g.right(first - 1) - current.shift;
        next.x0 = (g.x(first) - next.shift) + g.xMin(first);
        next.x1 = g.right(n - 1) - next.shift;
        pieces.push_back(current);
        current = next;
    }
    pieces.push_back(current);
}

// The glyphs of a laid-out line, for BreakPieces.
struct PlacedGlyphs {
    const std::vector<PlacedGlyph>& g;
    bool space(size_t i) const { return g[i].codePoint == 32; }
    int32_t x(size_t i) const { return g[i].x; }
    int32_t right(size_t i) const { return RightEdge(g[i]); }
    int32_t xMin(size_t i) const { return BitmapOf(g[i].glyph).xMin; }
};

// A line with a piece's box and baseline, no glyphs yet.
TextLine LineOfPiece(const LinePiece& piece, int32_t lineHeight) {
    TextLine line;
    line.x0 = piece.x0;
    line.y0 = piece.y0;
    line.x1 = piece.x1;
    line.y1 = piece.y1;
    line.y = piece.y;
    line.lineHeight = lineHeight;
    return line;
}

// Appends the lines that breaking `line` gives (BreakPieces), its glyphs moved into them.
void BreakLine(TextLine&& line, int32_t maxWidth, std::vector<TextLine>& out) {
    std::vector<PlacedGlyph>& g = line.glyphs;
    const size_t n = g.size();
    if (n == 0 || maxWidth >= line.x1) {
        out.push_back(std::move(line));
        return;
    }
    std::vector<LinePiece> pieces;
    BreakPieces(PlacedGlyphs{g}, n, LinePiece{0, n, 0, line.x0, line.y0, line.x1, line.y1, line.y}, line.lineHeight,
                maxWidth, pieces);
    for (const LinePiece& piece : pieces) {
        TextLine part = LineOfPiece(piece, line.lineHeight);
        part.glyphs.reserve(piece.to - piece.from);
        for (size_t i = piece.from; i < piece.to; ++i) {
            part.glyphs.push_back(std::move(g[i]));
            part.glyphs.back().x -= piece.shift;
        }
        out.push_back(std::move(part));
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

namespace {
size_t g_placedAtOnce = 4096;
}  // namespace

size_t textPlacedAtOnce() { return g_placedAtOnce; }

size_t setTextPlacedAtOnceForTesting(size_t codePoints) {
    const size_t was = g_placedAtOnce;
    g_placedAtOnce = codePoints;
    return was;
}

void placeTextLine(TextLayout& layout, TextLine& line) {
    if (line.placed) return;
    line.placed = true;
    FontEntry* font = GetFontEntry();
    if (!font || line.to > layout.text.size()) return;
    line.glyphs.reserve(line.to - line.from);
    int32_t pen = line.pen;
    for (size_t k = line.from; k < line.to; ++k) {
        const uint64_t cp = layout.text[k];
        if (cp == 0x0D) continue;
        GlyphInfo glyph, plain;
        if (!getGlyph(font, cp, layout.size, layout.outline, glyph)) continue;
        if (layout.outline > 0) getGlyph(font, cp, layout.size, 0, plain);
        // The first glyph's pen is the one its paragraph gave it; the rest follow as in the paragraph.
        if (k != line.from) pen = std::max(pen, -BitmapOf(glyph).xMin);
        const int32_t advance = glyph.advanceX;
        line.glyphs.push_back(PlacedGlyph{cp, pen - line.shift, std::move(glyph), std::move(plain)});
        pen += advance;
    }
}

namespace {

// The box of the lines (x0, y0, x1, y1), all zero without lines, into bounds when given.
void StoreLinesBox(const std::vector<TextLine>& lines, int32_t* bounds) {
    if (!bounds) return;
    int32_t box[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const TextLine& l : lines) {
        box[0] = std::min(box[0], l.x0);
        box[1] = std::min(box[1], l.y0);
        box[2] = std::max(box[2], l.x1);
        box[3] = std::max(box[3], l.y1);
    }
    if (lines.empty() || box[0] > box[2] || box[1] > box[3]) box[0] = box[1] = box[2] = box[3] = 0;
    std::copy(box, box + 4, bounds);
}

// The outline a width asks for, in 26.6. The width comes from the movie's label element: NaN draws no outline.
int32_t OutlineOf(float outlineWidth) {
    return int32_t((outlineWidth > 0 ? std::min(outlineWidth, float(kMaxOutlinePixels)) : 0.0f) * 64.0f);
}

// The glyphs of one paragraph of a long text, as BreakPieces reads them, and what the layout's metrics need.
struct ParagraphGlyphs {
    std::vector<size_t> at;                                       // index of the code point in the text
    std::vector<int32_t> pen, inkLeft, inkRight, advance, depth;  // depth: ascender less descender
    std::vector<uint8_t> spaces;

    size_t size() const { return at.size(); }
    void reserve(size_t n) {
        at.reserve(n);
        pen.reserve(n);
        inkLeft.reserve(n);
        inkRight.reserve(n);
        advance.reserve(n);
        depth.reserve(n);
        spaces.reserve(n);
    }
    void clear() {
        at.clear();
        pen.clear();
        inkLeft.clear();
        inkRight.clear();
        advance.clear();
        depth.clear();
        spaces.clear();
    }
    bool space(size_t i) const { return spaces[i] != 0; }
    int32_t x(size_t i) const { return pen[i]; }
    int32_t right(size_t i) const { return pen[i] + inkRight[i]; }
    int32_t xMin(size_t i) const { return inkLeft[i]; }
};

// BuildLayout for a long text: the same lines, boxes, bounds and metrics, each line kept as its span of the text
// (placed when drawn, placeTextLine). Glyphs are read from the cache without being held (their metrics are copied
// at once), so no bitmap is kept for the lines never drawn.
TextLayout* BuildLongLayout(FontEntry* font, const std::vector<uint64_t>& codePoints, int32_t x, int32_t y,
                            int32_t maxWidth, int32_t outline, int32_t size, int32_t bounds[4], int32_t* metrics) {
    TextLayout* layout = new TextLayout();
    layout->outline = outline;
    layout->size = size;
    layout->freedAt = GlyphBitmap::freed;
    layout->text = codePoints;
    ParagraphGlyphs p;
    std::vector<LinePiece> pieces;
    int32_t lineY = y, trailing = 0, lastDepth = 0;
    const size_t n = codePoints.size();
    for (size_t start = 0, end = 0; start < n; start = end + 1) {
        end = start;
        while (end < n && codePoints[end] != 0x0A) ++end;
        p.clear();
        p.reserve(end - start);
        int32_t pen = x, lineHeight = 0, x0 = INT_MAX, x1 = INT_MIN, top = INT_MAX, bottom = INT_MIN;
        for (size_t k = start; k < end; ++k) {
            const uint64_t cp = codePoints[k];
            if (cp == 0x0D) continue;
            const GlyphInfo* g = findGlyph(font, cp, size, outline);
            if (!g) continue;
            const GlyphBitmap& b = BitmapOf(*g);
            pen = std::max(pen, -b.xMin);
            lineHeight = std::max(lineHeight, g->lineHeight);
            layout->maxAscender = std::max(layout->maxAscender, g->ascender);
            p.at.push_back(k);
            p.pen.push_back(pen);
            p.inkLeft.push_back(b.xMin);
            p.inkRight.push_back(b.xMax);
            p.advance.push_back(g->advanceX);
            p.depth.push_back(g->ascender - g->descender);
            p.spaces.push_back(cp == 32);
            // The box without the baseline, which the largest ascender of the whole text sets (added below).
            x0 = std::min(x0, pen + b.xMin);
            top = std::min(top, -b.yMax);
            x1 = std::max(x1, pen + b.xMax);
            bottom = std::max(bottom, -b.yMin);
            pen += g->advanceX;
        }
        if (p.size() == 0) continue;  // an empty line takes no room
        BreakPieces(p, p.size(), LinePiece{0, p.size(), 0, x0, lineY + top, x1, lineY + bottom, lineY}, lineHeight,
                    maxWidth, pieces);
        for (const LinePiece& piece : pieces) {
            TextLine line = LineOfPiece(piece, lineHeight);
            line.placed = false;
            line.from = p.at[piece.from];
            line.to = p.at[piece.to - 1] + 1;
            line.pen = p.pen[piece.from];
            line.shift = piece.shift;
            layout->lines.push_back(line);
            trailing = std::max(trailing, p.advance[piece.to - 1] - p.inkRight[piece.to - 1]);
        }
        const LinePiece& last = pieces.back();
        lastDepth = 0;
        for (size_t i = last.from; i < last.to; ++i) lastDepth = std::max(lastDepth, last.y + p.depth[i]);
        lineY = last.y + lineHeight;
    }
    for (TextLine& l : layout->lines) {
        l.y0 += layout->maxAscender;
        l.y1 += layout->maxAscender;
    }
    StoreLinesBox(layout->lines, bounds);
    if (metrics) {
        metrics[0] = trailing;
        metrics[1] = layout->lines.empty() ? 0 : lastDepth - layout->lines.back().y1;
    }
    return layout;
}

TextLayout* BuildLayout(FontEntry* font, const std::vector<uint64_t>& codePoints, int32_t x, int32_t y,
                        int32_t maxWidth, int32_t outline, const int32_t alignSize[2], int32_t bounds[4],
                        int32_t* metrics) {
    const int32_t size = alignSize[1];
    if (codePoints.size() > textPlacedAtOnce())
        return BuildLongLayout(font, codePoints, x, y, maxWidth, outline, size, bounds, metrics);
    TextLayout* layout = new TextLayout();
    layout->outline = outline;
    layout->size = size;
    // Glyphs borrow the font's bitmaps until one is freed while the text is laid out; from then on they hold them.
    layout->borrowed = true;
    const uint64_t freed = GlyphBitmap::freed;
    TextLine line = EmptyLine(y);
    // Most texts are one short line: room for it at once rather than growth glyph by glyph (bounded, as later
    // lines of a long text would not use it).
    line.glyphs.reserve(std::min<size_t>(codePoints.size(), 64));
    int32_t pen = x;
    // Texts repeat a few letters: an ASCII glyph met before on this line is copied from there rather than
    // looked up again (its index in the line's glyphs; -1 not met, -2 met without a glyph).
    int32_t seen[128];
    std::fill_n(seen, 128, -1);
    for (uint64_t cp : codePoints) {
        if (cp == 0x0D) continue;
        if (cp == 0x0A) {
            const int32_t next = line.y + line.lineHeight;
            if (!line.glyphs.empty()) layout->lines.push_back(std::move(line));
            line = EmptyLine(next);
            pen = x;
            std::fill_n(seen, 128, -1);
            continue;
        }
        // Each glyph is made in its place in the line: a default-made one to move there costs a clear of it.
        int32_t* const memo = cp < 128 ? &seen[cp] : nullptr;
        if (memo && *memo == -2) continue;
        if (memo && *memo >= 0) {
            const PlacedGlyph& first = line.glyphs[size_t(*memo)];
            line.glyphs.push_back(PlacedGlyph{cp, 0, Borrowed(first.glyph), Borrowed(first.plain)});
        } else if (layout->borrowed) {
            const GlyphInfo* found = findGlyph(font, cp, size, outline);
            if (!found) {
                if (memo) *memo = -2;
                continue;
            }
            GlyphInfo glyph = Borrowed(*found), plain;
            if (outline > 0) {
                if (const GlyphInfo* p = findGlyph(font, cp, size, 0)) plain = Borrowed(*p);
            }
            if (memo && line.glyphs.size() < size_t(INT32_MAX)) *memo = int32_t(line.glyphs.size());
            line.glyphs.push_back(PlacedGlyph{cp, 0, std::move(glyph), std::move(plain)});
            if (GlyphBitmap::freed != freed) HoldBitmaps(*layout, font, &line);
        } else {
            GlyphInfo glyph, plain;
            if (!getGlyph(font, cp, size, outline, glyph)) {
                if (memo) *memo = -2;
                continue;
            }
            if (outline > 0) getGlyph(font, cp, size, 0, plain);
            if (memo && line.glyphs.size() < size_t(INT32_MAX)) *memo = int32_t(line.glyphs.size());
            line.glyphs.push_back(PlacedGlyph{cp, 0, std::move(glyph), std::move(plain)});
        }
        PlacedGlyph& placed = line.glyphs.back();
        pen = std::max(pen, -BitmapOf(placed.glyph).xMin);
        line.lineHeight = std::max(line.lineHeight, placed.glyph.lineHeight);
        layout->maxAscender = std::max(layout->maxAscender, placed.glyph.ascender);
        placed.x = pen;
        pen += placed.glyph.advanceX;
    }
    if (!line.glyphs.empty()) layout->lines.push_back(std::move(line));
    layout->freedAt = freed;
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
    // Breaking a line moves every later line down by its line height. Lines that fit stay as they are.
    const auto fits = [maxWidth](const TextLine& l) { return l.glyphs.empty() || maxWidth >= l.x1; };
    if (!std::all_of(layout->lines.begin(), layout->lines.end(), fits)) {
        std::vector<TextLine> broken;
        broken.reserve(layout->lines.size());
        int32_t drop = 0;
        for (TextLine& l : layout->lines) {
            l.y += drop;
            l.y0 += drop;
            l.y1 += drop;
            const size_t before = broken.size();
            BreakLine(std::move(l), maxWidth, broken);
            drop += int32_t(broken.size() - before - 1) * broken.back().lineHeight;
        }
        layout->lines.swap(broken);
    }
    StoreLinesBox(layout->lines, bounds);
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
    return layout;
}

// Calls draw(glyph, code point, column, row) for each glyph drawing the layout makes, in order: the glyph set the
// outline asks for, the texel of the bitmap's top-left corner.
template <class Draw>
void ForEachDraw(TextLayout& layout, int32_t y, int32_t maxHeight, int32_t outline, const int32_t alignSize[2],
                 const int32_t bounds[4], Draw&& draw) {
    const bool outlined = layout.outline > 0 && outline == layout.outline;
    const int32_t textWidth = bounds[2] - bounds[0];
    const int32_t align = alignSize[0];
    for (TextLine& l : layout.lines) {
        if (l.y + y > maxHeight || l.y + y + l.lineHeight < 0) continue;
        placeTextLine(layout, l);
        for (const PlacedGlyph& p : l.glyphs) {
            const GlyphInfo& g = (layout.outline == 0 || outlined) ? p.glyph : p.plain;
            int32_t X = p.x - l.x0;
            if (align & 1) {
                X += (l.x0 + textWidth - l.x1) / 2;
            } else if (align & 2) {
                X = p.x + textWidth - l.x1;
            }
            draw(g, p.codePoint, X + g.left, y + l.y + layout.maxAscender - g.top);
        }
    }
}

}  // namespace

TextLayout* layoutText(TextLayout* layout, const std::vector<uint64_t>& codePoints, uint32_t* pixels, int32_t x,
                       int32_t y, int32_t maxWidth, int32_t maxHeight, int32_t pitch, float outlineWidth,
                       const int32_t alignSize[2], const int32_t colour[2], int32_t bounds[4], int32_t* metrics) {
    FontEntry* font = GetFontEntry();
    if (!font) return nullptr;
    const int32_t outline = OutlineOf(outlineWidth);
    if (!layout) layout = BuildLayout(font, codePoints, x, y, maxWidth, outline, alignSize, bounds, metrics);
    if (pixels && bounds) {
        KeepBitmaps(*layout);
        ForEachDraw(*layout, y, maxHeight, outline, alignSize, bounds,
                    [&](const GlyphInfo& g, uint64_t, int32_t column, int32_t row) {
                        DrawGlyph(g, column, row, pixels, pitch, maxWidth, maxHeight, colour);
                    });
    }
    return layout;
}

void listTextDraws(TextLayout& layout, int32_t y, int32_t maxHeight, float outlineWidth,
                   const int32_t alignSize[2], const int32_t bounds[4], std::vector<GlyphDraw>* draws) {
    if (!draws || !bounds) return;
    KeepBitmaps(layout);
    ForEachDraw(layout, y, maxHeight, OutlineOf(outlineWidth), alignSize, bounds,
                [draws](const GlyphInfo& g, uint64_t codePoint, int32_t column, int32_t row) {
                    const GlyphBitmap& b = BitmapOf(g);
                    const int32_t width = b.xMax - b.xMin, height = b.yMax - b.yMin;
                    if (width > 0 && height > 0) draws->push_back(GlyphDraw{&g, codePoint, column, row, width, height});
                });
}

void drawTextDraws(const std::vector<GlyphDraw>& draws, uint16_t* pixels, int32_t pitch, int32_t maxWidth,
                   int32_t maxHeight, const int32_t colour[2], int32_t fromColumn, int32_t toColumn) {
    fromColumn = std::max(fromColumn, 0);
    if (!pixels || fromColumn >= std::min(toColumn, maxWidth)) return;
    drawTextColumns(draws, pixels + fromColumn, pitch, maxWidth, maxHeight, colour, fromColumn, toColumn);
}

void drawTextColumns(const std::vector<GlyphDraw>& draws, uint16_t* columns, int32_t pitch, int32_t maxWidth,
                     int32_t maxHeight, const int32_t colour[2], int32_t fromColumn, int32_t toColumn) {
    toColumn = std::min(toColumn, maxWidth);
    if (!columns || fromColumn < 0 || fromColumn >= toColumn) return;
    for (const GlyphDraw& d : draws) {
        if (d.column + d.width <= fromColumn || d.column >= toColumn) continue;
        DrawGlyph(*d.glyph, d.column - fromColumn, d.row, columns, pitch, toColumn - fromColumn, maxHeight, colour);
    }
}

bool layOutOneLine(const char* text, int32_t maxWidth, int32_t size, OneLine* line, int32_t bounds[4],
                   int32_t metrics[2]) {
    FontEntry* font = GetFontEntry();
    if (!text || !line || !font) return false;
    // As BuildLayout lays out one line at (0, 0), the glyphs looked up in the font's slots of ASCII code points
    // (which hold a share of each bitmap, so a glyph found stays while other code points are looked up; a letter met
    // again is found there at once).
    std::vector<OneLine::Glyph>& glyphs = line->glyphs;
    glyphs.clear();
    int32_t pen = 0, lineHeight = 0, maxAscender = 0;
    const size_t most = textPlacedAtOnce();
    for (const char* c = text; *c; ++c) {
        const uint32_t cp = uint8_t(*c);
        if (cp >= 128 || cp == 0x0A || size_t(c - text) >= most) return false;
        if (cp == 0x0D) continue;
        // findGlyph's first look, without the call.
        const FontEntry::Recent* recent = cp < font->recent.size() ? &font->recent[cp] : nullptr;
        const GlyphInfo* g = recent && recent->valid && recent->key == GlyphKey{cp, size, 0}
                                 ? &recent->glyph
                                 : findGlyph(font, cp, size, 0);
        if (!g) continue;
        pen = std::max(pen, -BitmapOf(*g).xMin);
        lineHeight = std::max(lineHeight, g->lineHeight);
        maxAscender = std::max(maxAscender, g->ascender);
        glyphs.push_back(OneLine::Glyph{g, cp, pen});
        pen += g->advanceX;
    }
    if (glyphs.empty()) return false;
    int32_t x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN, gap = 0;
    for (const OneLine::Glyph& p : glyphs) {
        const GlyphBitmap& b = BitmapOf(*p.glyph);
        x0 = std::min(x0, p.x + b.xMin);
        y0 = std::min(y0, maxAscender - b.yMax);
        x1 = std::max(x1, p.x + b.xMax);
        y1 = std::max(y1, maxAscender - b.yMin);
        gap = std::max(gap, p.glyph->ascender - p.glyph->descender);
    }
    if (x1 > maxWidth) return false;  // broken into lines
    line->x0 = x0;
    line->y0 = y0;
    line->x1 = x1;
    line->y1 = y1;
    line->lineHeight = lineHeight;
    line->maxAscender = maxAscender;
    if (x0 > x1 || y0 > y1) {
        std::fill_n(bounds, 4, 0);
    } else {
        bounds[0] = x0;
        bounds[1] = y0;
        bounds[2] = x1;
        bounds[3] = y1;
    }
    const GlyphInfo& last = *glyphs.back().glyph;
    metrics[0] = std::max(0, last.advanceX - BitmapOf(last).xMax);
    metrics[1] = gap - y1;
    return true;
}

void listOneLineDraws(const OneLine& line, int32_t y, int32_t maxHeight, const int32_t alignSize[2],
                      const int32_t bounds[4], std::vector<GlyphDraw>* draws) {
    // As ForEachDraw and listTextDraws for a layout of this one line at row 0.
    if (!draws || !bounds || y > maxHeight || y + line.lineHeight < 0) return;
    const int32_t textWidth = bounds[2] - bounds[0];
    const int32_t align = alignSize[0];
    for (const OneLine::Glyph& p : line.glyphs) {
        const GlyphInfo& g = *p.glyph;
        int32_t X = p.x - line.x0;
        if (align & 1) {
            X += (line.x0 + textWidth - line.x1) / 2;
        } else if (align & 2) {
            X = p.x + textWidth - line.x1;
        }
        const GlyphBitmap& b = BitmapOf(g);
        const int32_t width = b.xMax - b.xMin, height = b.yMax - b.yMin;
        if (width > 0 && height > 0) {
            draws->push_back(GlyphDraw{&g, p.codePoint, X + g.left, y + line.maxAscender - g.top, width, height});
        }
    }
}
