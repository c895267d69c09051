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
    const int32_t W = b[2] - b[0], H = b[3] - b[1];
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
    const int32_t hv = float(t + h) > boxHeight ? int32_t(boxHeight - float(std::max(t, 0))) : h + std::min(t, 0);
    if (W < 1 || hv < 1) return true;
    if (!measure) {
        if (!record || !HasCurrentGlContext()) return false;
        const uint32_t pw = NextPowerOfTwo(uint32_t(W)), ph = NextPowerOfTwo(uint32_t(hv));
        // On a shared page the text is drawn straight into the page's copy (grey and alpha); otherwise into an
        // image that becomes a texture of its own.
        TextureMgr* mgr = TextureMgr::GetInstance();
        TextPages::Place place;
        uint32_t pitch = 0;
        uint16_t* onPage = entry && mgr ? mgr->BeginText(*entry, uint32_t(W), uint32_t(hv), &pitch, &place) : nullptr;
        static TextImage image;
        uint32_t* pixels = nullptr;
        if (!onPage) {
            pixels = image.Begin(pw, ph);
            pitch = pw;
        }
        const int32_t rowShift = std::min(t, 0) + v;
        const int32_t drawAlign[2] = {alignment & 3, alignSize[1]};
        const auto draw = [&](float outline, const int32_t colour[2]) {
            if (onPage) {
                drawTextLayout(*layout, onPage, rowShift, W, hv, int32_t(pitch), outline, drawAlign, colour, b);
            } else {
                layoutText(layout.get(), codePoints, pixels, 0, rowShift, W, hv, int32_t(pitch), outline, drawAlign,
                           colour, b, nullptr);
            }
        };
        if (outlineWidth > 0) {
            const int32_t black[2] = {0, 0};
            draw(outlineWidth, black);
        }
        const int32_t fill[2] = {255, outlineWidth > 0 ? 255 : 0};
        draw(0.0f, fill);
        if (onPage) {
            mgr->FinishText(*entry, place, pw > uint32_t(W), ph > uint32_t(hv));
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
