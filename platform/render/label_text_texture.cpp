// Labels drawn as one FreeType text texture: the rasteriser of text entries and the layout that acquires them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/context.h"
#include "engine/movie_data.h"
#include "platform/media/font_file.h"
#include "platform/media/text_layout.h"
#include "platform/media/utf8_decode.h"
#include "platform/render/image_decode.h"
#include "platform/render/label_renderer.h"
#include "platform/render/texture2d.h"
#include "platform/render/texture_gl.h"

namespace {

// The pw x ph image a text of its own texture is drawn into, kept from one text to the next (main thread only).
class TextImage {
public:
    uint32_t* Begin(uint32_t pw, uint32_t ph) {
        const size_t size = size_t(pw) * ph;
        if (size > capacity_) {
            texels_.reset(new uint32_t[size]);
            capacity_ = size;
        }
        std::fill_n(texels_.get(), size, 0u);
        return texels_.get();
    }

private:
    std::unique_ptr<uint32_t[]> texels_;
    size_t capacity_ = 0;
};

// A text's words on what drew its texels on a page (TextureMgr::FinishText's drawn): the font, pixel size, outline
// (26.6), whether an outline pass ran, the height and the width, then each pass as a count of glyph drawings and
// two words each: the code point (21 bits) under its bitmap's width (11 bits), then the column and row of the
// bitmap's corner as two 16-bit halves (the font, size, outline and code point make the bitmap).
constexpr size_t kDrawnHead = 6, kDrawnGlyph = 2;
constexpr uint32_t kCodePointBits = 21;

// Changed columns of at most this many texels are drawn apart from the page (32 KB, within a first-level cache).
constexpr size_t kColumnsDrawnApart = 16384;

void WordsOfDraws(const int32_t head[kDrawnHead], const std::vector<GlyphDraw>* passes, size_t count,
                  std::vector<int32_t>* words) {
    size_t size = kDrawnHead + count;
    for (size_t p = 0; p < count; ++p) size += passes[p].size() * kDrawnGlyph;
    words->resize(size);
    int32_t* out = std::copy(head, head + kDrawnHead, words->data());
    for (size_t p = 0; p < count; ++p) {
        *out++ = int32_t(passes[p].size());
        for (const GlyphDraw& d : passes[p]) {
            // Nothing to compare a later text with when a drawing does not fit its words.
            if ((d.codePoint >> kCodePointBits) | (uint32_t(d.width) >> (32 - kCodePointBits)) |
                ((uint32_t(d.column) + 0x8000u) >> 16) | ((uint32_t(d.row) + 0x8000u) >> 16)) {
                words->clear();
                return;
            }
            *out++ = int32_t(uint32_t(d.codePoint) | uint32_t(d.width) << kCodePointBits);
            *out++ = int32_t(uint32_t(uint16_t(d.column)) | uint32_t(uint16_t(d.row)) << 16);
        }
    }
}

// The columns *from .. *to of a text drawn as `now` says that may differ from what the text drawn as `was` left
// there: every glyph drawing that reaches a column outside them is the same in both, in the same order (each pass's
// drawings agree up to the first that differs and from the last that differs on, and those between reach only
// columns inside), and both texts span that column. Each texel holds what the last drawing with ink there wrote, so
// the texels outside are the same. All of the text, `width` columns, when the two differ in font, size, outline,
// passes or height, or either has no words.
void ChangedColumns(const std::vector<int32_t>& was, const std::vector<int32_t>& now, int32_t width, int32_t* from,
                    int32_t* to) {
    *from = 0;
    *to = width;
    if (was.size() < kDrawnHead || now.size() < kDrawnHead ||
        !std::equal(was.begin(), was.begin() + kDrawnHead - 1, now.begin())) {
        return;
    }
    // Columns that only one text spans are drawn anew.
    int32_t lo = std::min(was[kDrawnHead - 1], width), hi = was[kDrawnHead - 1] == width ? 0 : width;
    // Widens lo .. hi to the columns the drawings of words first .. last reach.
    const auto reach = [&lo, &hi](const int32_t* first, const int32_t* last) {
        for (; first < last; first += kDrawnGlyph) {
            const int32_t column = int16_t(uint16_t(uint32_t(first[1])));
            lo = std::min(lo, column);
            hi = std::max(hi, column + int32_t(uint32_t(first[0]) >> kCodePointBits));
        }
    };
    const int32_t* a = was.data() + kDrawnHead;
    const int32_t* b = now.data() + kDrawnHead;
    const int32_t* const aEnd = was.data() + was.size();
    const int32_t* const bEnd = now.data() + now.size();
    while (a < aEnd && b < bEnd) {
        const size_t n = size_t(*a++) * kDrawnGlyph, m = size_t(*b++) * kDrawnGlyph;
        if (n > size_t(aEnd - a) || m > size_t(bEnd - b)) return;
        // The words that agree from the start and from the end, in whole drawings.
        const size_t most = std::min(n, m);
        size_t head = size_t(std::mismatch(a, a + most, b).first - a);
        head -= head % kDrawnGlyph;
        const auto back =
            std::mismatch(std::make_reverse_iterator(a + n), std::make_reverse_iterator(a + n - most + head),
                          std::make_reverse_iterator(b + m));
        size_t tail = size_t(back.first - std::make_reverse_iterator(a + n));
        tail -= tail % kDrawnGlyph;
        reach(a + head, a + n - tail);
        reach(b + head, b + m - tail);
        a += n;
        b += m;
    }
    if (a != aEnd || b != bEnd) return;
    *from = std::max(lo, 0);
    *to = std::max(std::min(hi, width), *from);
}

// The rows *top .. *bottom of columns from .. to (as ChangedColumns gave them) that may differ: every drawing of
// either text that reaches one of those columns covers only rows inside, so both texts left the columns' texels in
// the other rows without ink. All `height` rows unless both texts' words are known and alike in all but their
// drawings (width included). rows(code point) gives the rows of a drawing of that code point.
template <class Rows>
void ChangedRows(const std::vector<int32_t>& was, const std::vector<int32_t>& now, int32_t height, int32_t from,
                 int32_t to, Rows&& rows, int32_t* top, int32_t* bottom) {
    *top = 0;
    *bottom = height;
    if (was.size() < kDrawnHead || now.size() < kDrawnHead ||
        !std::equal(was.begin(), was.begin() + kDrawnHead, now.begin())) {
        return;
    }
    int32_t lo = height, hi = 0;
    for (const std::vector<int32_t>* words : {&was, &now}) {
        const int32_t* w = words->data() + kDrawnHead;
        const int32_t* const end = words->data() + words->size();
        while (w < end) {
            const size_t n = size_t(*w++) * kDrawnGlyph;
            if (n > size_t(end - w)) return;
            for (const int32_t* const passEnd = w + n; w < passEnd; w += kDrawnGlyph) {
                const int32_t column = int16_t(uint16_t(uint32_t(w[1])));
                if (column >= to || column + int32_t(uint32_t(w[0]) >> kCodePointBits) <= from) continue;
                const int32_t row = int16_t(uint16_t(uint32_t(w[1]) >> 16));
                lo = std::min(lo, row);
                hi = std::max(hi, row + rows(uint32_t(w[0]) & ((1u << kCodePointBits) - 1)));
            }
        }
    }
    *top = std::max(lo, 0);
    *bottom = std::max(std::min(hi, height), *top);
}

}  // namespace

kelo::Point LabelRenderer::TextScale(const kelo::ElementLabel& e) {
    if (e.resolution == 1) return kelo::Point{1.0f, 1.0f};
    kelo::IContext* context = kelo::GetContext();
    if (!context) return kelo::Point{1.0f, 1.0f};
    kelo::Point s = context->GetCanvasScale();
    if (e.resolution == 2) {
        const kelo::Point t = context->GetTouchScale();
        s.x *= t.x;
        s.y *= t.y;
    }
    return s;
}

bool LabelRenderer::RenderTextToTexture(TextureRecord* record, const char* text, int32_t fontPx, int32_t alignment,
                                        bool measure, float rect[4], float metrics[2], float boxWidth, float boxHeight,
                                        float outlineWidth, TextureMgr::Entry* entry) {
    std::fill(rect, rect + 4, 0.0f);
    const int32_t alignSize[2] = {0, std::min(std::max(fontPx, -kMaxGlyphPixelSize), kMaxGlyphPixelSize)};
    const int32_t noColour[2] = {0, 0};
    int32_t b[4] = {0, 0, 0, 0};
    int32_t m[2] = {0, 0};
    const int32_t maxW = int32_t(std::min(std::max(boxWidth, -1e9f), 1e9f));
    const int32_t maxH = int32_t(std::min(std::max(boxHeight, -1e9f), 1e9f));
    // Most label texts are one short ASCII line: laid out without a TextLayout (the same placement, bounds and
    // drawings), the rest the whole way.
    static OneLine line;
    const bool oneLine = !(outlineWidth > 0) && layOutOneLine(text, maxW, alignSize[1], &line, b, m);
    std::vector<uint64_t> codePoints;
    std::unique_ptr<TextLayout, void (*)(TextLayout*)> layout(nullptr, freeTextLayout);
    if (!oneLine) {
        codePoints = decodeUtf8(text);
        layout.reset(
            layoutText(nullptr, codePoints, nullptr, 0, 0, maxW, maxH, 0, outlineWidth, alignSize, noColour, b, m));
        if (!layout) return false;
    }
    // The drawn texture stays within what a texture can hold: a text laid out wider or taller than that (a line no
    // break can shorten, a box far taller than the screen) is cut there instead of asking for memory without bound.
    const uint32_t most = MaxTextureSize();
    const int32_t W = most ? int32_t(std::min<int64_t>(int64_t(b[2]) - b[0], most)) : b[2] - b[0], H = b[3] - b[1];
    int32_t h = H, v = -b[1];
    if (float(H) > boxHeight) {
        h = int32_t(boxHeight);
        if (alignment & kTextAlignMiddle) {
            v = int32_t(float(-b[1]) - (float(H) - boxHeight) / 2);
        } else if (alignment & kTextAlignBottom) {
            v = int32_t(boxHeight - float(H) - float(b[1]));
        }
    }
    int32_t t = b[1];
    if (alignment & kTextAlignMiddle) {
        t = int32_t((boxHeight - float(h + b[1] + m[1])) / 2 - float(v));
    } else if (alignment & kTextAlignBottom) {
        t = int32_t(boxHeight - float(h + b[1] + m[1]) - float(v));
    }
    int32_t hv = float(t + h) > boxHeight ? int32_t(boxHeight - float(std::max(t, 0))) : h + std::min(t, 0);
    if (most && int64_t(hv) > int64_t(most)) hv = int32_t(most);
    if (W < 1 || hv < 1) return true;
    if (!measure) {
        if (!record || !HasCurrentGlContext()) return false;
        const uint32_t pw = NextPowerOfTwo(uint32_t(W)), ph = NextPowerOfTwo(uint32_t(hv));
        // On a shared page the text goes into the page's copy (grey and alpha), drawn apart and stored there when
        // small, else drawn there; otherwise into an image that becomes a texture of its own. A text that takes the
        // very rectangle its label's last text gave back is redrawn, and the page's gutter around it written, only
        // in the columns where the two texts' glyph drawings differ.
        TextureMgr* mgr = TextureMgr::GetInstance();
        TextPages::Place place;
        uint32_t pitch = 0;
        static std::vector<int32_t> was, now;
        static std::vector<uint16_t> columns;  // the columns drawn, when drawn apart
        uint16_t* onPage =
            entry && mgr ? mgr->BeginText(*entry, uint32_t(W), uint32_t(hv), &pitch, &place, &was) : nullptr;
        const int32_t rowShift = std::min(t, 0) + v;
        const int32_t drawAlign[2] = {alignment & 3, alignSize[1]};
        const int32_t black[2] = {0, 0};
        const int32_t fill[2] = {255, outlineWidth > 0 ? 255 : 0};
        uint32_t* pixels = nullptr;
        int32_t from = 0, to = W;  // the columns drawn
        int32_t top = 0, bottom = hv;  // the rows of them stored
        if (onPage) {
            static std::vector<GlyphDraw> passes[2];
            const float passOutline[2] = {outlineWidth, 0.0f};
            const size_t first = outlineWidth > 0 ? 0 : 1;
            for (size_t p = first; p < 2; ++p) {
                passes[p].clear();
                if (oneLine) {
                    listOneLineDraws(line, rowShift, hv, drawAlign, b, &passes[p]);
                } else {
                    listTextDraws(*layout, rowShift, hv, passOutline[p], drawAlign, b, &passes[p]);
                }
            }
            FontEntry* font = GetFontEntry();
            const int32_t head[kDrawnHead] = {int32_t(font ? font->generation : 0), alignSize[1],
                                              layout ? layout->outline : 0, int32_t(first == 0), hv, W};
            WordsOfDraws(head, passes + first, 2 - first, &now);
            ChangedColumns(was, now, W, &from, &to);
            if (from < to && size_t(to - from) * size_t(hv) <= kColumnsDrawnApart) {
                // Drawn apart, then stored onto the page with the gutter, in the rows where the two texts' drawings
                // in those columns lie (a one-line text's glyphs, whose rows a look-up gives, else all): the page's
                // rows are not read back, and are asked for (each its own cache line, gutter included) before the
                // drawing.
                if (oneLine) {
                    ChangedRows(
                        was, now, hv, from, to,
                        [font, &alignSize](uint32_t codePoint) {
                            // As layOutOneLine found it: the font's slot of the code point, else findGlyph.
                            const GlyphKey key{codePoint, alignSize[1], 0};
                            const FontEntry::Recent* recent =
                                font && codePoint < font->recent.size() ? &font->recent[codePoint] : nullptr;
                            const GlyphInfo* g = recent && recent->valid && recent->key == key
                                                     ? &recent->glyph
                                                     : findGlyph(font, codePoint, alignSize[1], 0);
                            return g && g->bitmap ? g->bitmap->yMax - g->bitmap->yMin : INT32_MAX / 2;
                        },
                        &top, &bottom);
                }
                for (int32_t y = top == 0 ? -1 : top; y <= (bottom == hv ? hv : bottom - 1); ++y) {
                    const uint16_t* row = onPage + ptrdiff_t(y) * ptrdiff_t(pitch);
                    for (int32_t x = from - 1; x < to + 1; x += 32) __builtin_prefetch(row + x, 1);
                    __builtin_prefetch(row + to, 1);
                }
                columns.assign(size_t(to - from) * size_t(hv), uint16_t(0));
                for (size_t p = first; p < 2; ++p) {
                    drawTextColumns(passes[p], columns.data(), to - from, W, hv, p == 0 ? black : fill, from, to);
                }
            } else {
                columns.clear();
                for (int32_t y = 0; y < hv && from < to; ++y) {
                    std::fill_n(onPage + size_t(y) * pitch + from, to - from, uint16_t(0));
                }
                for (size_t p = first; p < 2; ++p) {
                    drawTextDraws(passes[p], onPage, int32_t(pitch), W, hv, p == 0 ? black : fill, from, to);
                }
            }
        } else {
            if (!layout) {
                // The line laid out again the whole way, for layoutText to draw: the same bounds.
                int32_t again[4], metricsAgain[2];
                codePoints = decodeUtf8(text);
                layout.reset(layoutText(nullptr, codePoints, nullptr, 0, 0, maxW, maxH, 0, outlineWidth, alignSize,
                                        noColour, again, metricsAgain));
                if (!layout) return false;
            }
            static TextImage image;
            pixels = image.Begin(pw, ph);
            pitch = pw;
            if (outlineWidth > 0) {
                layoutText(layout.get(), codePoints, pixels, 0, rowShift, W, hv, int32_t(pitch), outlineWidth,
                           drawAlign, black, b, nullptr);
            }
            layoutText(layout.get(), codePoints, pixels, 0, rowShift, W, hv, int32_t(pitch), 0.0f, drawAlign, fill, b,
                       nullptr);
        }
        if (onPage) {
            mgr->FinishText(*entry, place, pw > uint32_t(W), ph > uint32_t(hv), &now, uint32_t(from), uint32_t(to),
                            columns.empty() ? nullptr : columns.data(), uint32_t(top), uint32_t(bottom));
            now.swap(was);  // the storage goes round: no allocation a text
        } else {
            delete record->texture;
            record->texture = nullptr;
            auto texture = std::make_unique<Texture2D>();
            if (!texture->InitWithData(pixels, pw, ph, float(W), float(hv), true)) return false;
            record->texture = texture.release();
            record->width = float(W);
            record->height = float(hv);
            record->maxS = record->texture->MaxS();
            record->maxT = record->texture->MaxT();
            record->premultiplied = 1;
        }
    }
    const float x = (alignment & kTextAlignCentre)  ? (boxWidth - float(W)) / 2
                    : (alignment & kTextAlignRight) ? boxWidth - float(W)
                                                    : float(b[0]);
    rect[0] = x;
    rect[1] = float(std::max(t, 0));
    rect[2] = float(W);
    rect[3] = float(hv);
    if (metrics) {
        metrics[0] = float(m[0]);
        metrics[1] = float(m[1]);
    }
    return true;
}

bool LabelRenderer::LoadTextEntry(TextureMgr::Entry& entry) {
    Tex2D* payload = entry.resource;
    if (!payload || !payload->record) return false;
    const TextureParams& p = entry.parameter;
    return RenderTextToTexture(payload->record, entry.name.c_str(), p.fontSize, p.alignment, false, payload->textRect,
                               payload->textMetrics, p.width, p.height, p.outlineWidth, &entry);
}

void LabelRenderer::LayoutTextTexture(const kelo::ElementLabel& e, const std::string& text, bool measure) {
    bounds_ = kelo::Rect{};
    const kelo::Point s = TextScale(e);
    const float m = std::min(s.x, s.y);
    const int32_t fontPx =
        int32_t(std::min(std::max(m * float(e.fontSize), -float(kMaxGlyphPixelSize)), float(kMaxGlyphPixelSize)));
    const float outlinePx = m * e.outlineWidth;
    const float boxW = e.width * s.x, boxH = e.height * s.y;
    float rect[4] = {0, 0, 0, 0};
    if (measure) {
        RenderTextToTexture(nullptr, text.c_str(), fontPx, e.textAlign, true, rect, nullptr, boxW, boxH, outlinePx);
    } else {
        ReleaseTextTexture();
        TextureMgr* mgr = TextureMgr::GetInstance();
        if (!mgr) return;
        TextureParams params;
        params.kind = kTextureText;
        params.width = boxW;
        params.height = boxH;
        params.fontSize = int16_t(fontPx);
        params.alignment = int16_t(e.textAlign);
        params.outlineWidth = outlinePx;
        textTexture_ = uint32_t(mgr->Acquire(text.c_str(), params));
        Tex2D* payload = mgr->Get(TextureMgr::HandleType(textTexture_));
        if (payload) std::copy(payload->textRect, payload->textRect + 4, rect);
        if (payload && payload->alias == 0 && payload->record) {
            // As the draw would find them (ResolveImageTexture), while no record is dropped.
            textRecord_ = payload->record;
            textFrame_ = payload->packFrame ? &payload->packFrame->geometry : nullptr;
            textDropped_ = TextureMgr::DroppedRecords();
        }
    }
    bounds_ = kelo::Rect{rect[0] / s.x, rect[1] / s.y, rect[2] / s.x, rect[3] / s.y};
}
