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
// theirs: the code point, then the column and row of its bitmap's corner as two 16-bit halves (the font, size,
// outline and code point make the bitmap).
constexpr size_t kDrawnHead = 6, kDrawnGlyph = 2;

void WordsOfDraws(const int32_t head[kDrawnHead], const std::vector<GlyphDraw>* passes, size_t count,
                  std::vector<int32_t>* words) {
    words->assign(head, head + kDrawnHead);
    for (size_t p = 0; p < count; ++p) {
        words->push_back(int32_t(passes[p].size()));
        for (const GlyphDraw& d : passes[p]) {
            if (d.codePoint > uint64_t(INT32_MAX) || d.column != int16_t(d.column) || d.row != int16_t(d.row)) {
                words->clear();  // nothing to compare a later text with
                return;
            }
            words->push_back(int32_t(d.codePoint));
            words->push_back(int32_t(uint32_t(uint16_t(d.column)) | uint32_t(uint16_t(d.row)) << 16));
        }
    }
}

// Columns 0 .. the result of a text drawn as `now` says hold what the text drawn as `was` says left there: every
// glyph drawing that reaches into them is the same in both, in the same order (each pass's drawings agree up to
// the first that differs, and the drawings from there on reach no further left than the result). 0 when the two
// differ in font, size, outline, passes or height.
int32_t SameColumns(const std::vector<int32_t>& was, const std::vector<int32_t>& now) {
    if (was.size() < kDrawnHead || now.size() < kDrawnHead ||
        !std::equal(was.begin(), was.begin() + kDrawnHead - 1, now.begin())) {
        return 0;
    }
    int32_t same = std::min(was[kDrawnHead - 1], now[kDrawnHead - 1]);
    const auto column = [](int32_t word) { return int32_t(int16_t(uint16_t(uint32_t(word)))); };
    size_t i = kDrawnHead, j = kDrawnHead;
    while (i < was.size() && j < now.size()) {
        const size_t n = size_t(was[i++]), m = size_t(now[j++]);
        if (n > (was.size() - i) / kDrawnGlyph || m > (now.size() - j) / kDrawnGlyph) return 0;
        size_t k = 0;
        while (k < n && k < m && was[i + k * kDrawnGlyph] == now[j + k * kDrawnGlyph] &&
               was[i + k * kDrawnGlyph + 1] == now[j + k * kDrawnGlyph + 1]) {
            ++k;
        }
        for (size_t q = k; q < n; ++q) same = std::min(same, column(was[i + q * kDrawnGlyph + 1]));
        for (size_t q = k; q < m; ++q) same = std::min(same, column(now[j + q * kDrawnGlyph + 1]));
        i += n * kDrawnGlyph;
        j += m * kDrawnGlyph;
    }
    return i == was.size() && j == now.size() ? std::max(same, 0) : 0;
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
    const std::vector<uint64_t> codePoints = decodeUtf8(text);
    const int32_t alignSize[2] = {0, std::min(std::max(fontPx, -kMaxGlyphPixelSize), kMaxGlyphPixelSize)};
    const int32_t noColour[2] = {0, 0};
    int32_t b[4] = {0, 0, 0, 0};
    int32_t m[2] = {0, 0};
    const int32_t maxW = int32_t(std::min(std::max(boxWidth, -1e9f), 1e9f));
    const int32_t maxH = int32_t(std::min(std::max(boxHeight, -1e9f), 1e9f));
    std::unique_ptr<TextLayout, void (*)(TextLayout*)> layout(
        layoutText(nullptr, codePoints, nullptr, 0, 0, maxW, maxH, 0, outlineWidth, alignSize, noColour, b, m),
        freeTextLayout);
    if (!layout) return false;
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
        // On a shared page the text is drawn straight into the page's copy (grey and alpha); otherwise into an
        // image that becomes a texture of its own. A text that takes the very rectangle its label's last text gave
        // back is redrawn only from the first column where the two texts' glyph drawings differ.
        TextureMgr* mgr = TextureMgr::GetInstance();
        TextPages::Place place;
        uint32_t pitch = 0;
        static std::vector<int32_t> was, now;
        uint16_t* onPage =
            entry && mgr ? mgr->BeginText(*entry, uint32_t(W), uint32_t(hv), &pitch, &place, &was) : nullptr;
        const int32_t rowShift = std::min(t, 0) + v;
        const int32_t drawAlign[2] = {alignment & 3, alignSize[1]};
        const int32_t black[2] = {0, 0};
        const int32_t fill[2] = {255, outlineWidth > 0 ? 255 : 0};
        uint32_t* pixels = nullptr;
        if (onPage) {
            static std::vector<GlyphDraw> passes[2];
            const float passOutline[2] = {outlineWidth, 0.0f};
            const size_t first = outlineWidth > 0 ? 0 : 1;
            for (size_t p = first; p < 2; ++p) {
                passes[p].clear();
                listTextDraws(*layout, rowShift, hv, passOutline[p], drawAlign, b, &passes[p]);
            }
            const FontEntry* font = GetFontEntry();
            const int32_t head[kDrawnHead] = {int32_t(font ? font->generation : 0), alignSize[1], layout->outline,
                                              int32_t(first == 0), hv, W};
            WordsOfDraws(head, passes + first, 2 - first, &now);
            const int32_t from = SameColumns(was, now);
            for (int32_t y = 0; y < hv; ++y) std::fill_n(onPage + size_t(y) * pitch + from, W - from, uint16_t(0));
            for (size_t p = first; p < 2; ++p) {
                drawTextDraws(passes[p], onPage, int32_t(pitch), W, hv, p == 0 ? black : fill, from);
            }
        } else {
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
            mgr->FinishText(*entry, place, pw > uint32_t(W), ph > uint32_t(hv), &now);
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
    }
    bounds_ = kelo::Rect{rect[0] / s.x, rect[1] / s.y, rect[2] / s.x, rect[3] / s.y};
}
