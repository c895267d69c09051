#include "platform/render/label_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/movie_data.h"
#include "engine/render_state.h"
#include "engine/tree_shape.h"
#include "platform/media/bitmap_font.h"
#include "platform/media/font_manager.h"
#include "platform/media/utf8_decode.h"
#include "platform/media/utf8_text.h"
#include "platform/render/image_fill.h"
#include "platform/render/kelo_renderer.h"

namespace {

// Outline copies in drawing order.
constexpr int kOutlineOffsets[8][2] = {{1, 1}, {1, 0}, {0, 1}, {1, -1}, {-1, 1}, {0, -1}, {-1, 0}, {-1, -1}};

kelo::ElementLabel* LabelOf(kelo::ElementHolder* holder) {
    kelo::Element* e = holder ? holder->element : nullptr;
    if (!e || e->tag != kelo::kTagLabel || e->length < sizeof(kelo::ElementLabel)) return nullptr;
    return static_cast<kelo::ElementLabel*>(e);
}

std::string FontNameOf(const kelo::ElementLabel& e) {
    return std::string(e.fontName, strnlen(e.fontName, sizeof(e.fontName)));
}

// What a character adds to the pen in layout and drawing alike. Characters the font lacks take the room of a
// space (the base's half without one); glyphs without ink their advance. ink: the glyph to draw, or null.
float CharAdvance(const BitmapFont& font, char16_t c, const BitmapGlyph** ink) {
    const BitmapGlyph* g = font.Glyph(uint16_t(c));
    *ink = nullptr;
    if (!g) {
        const BitmapGlyph* space = font.Glyph(' ');
        return space ? float(space->xadvance) : float(font.base) / 2;
    }
    if (g->width == 0) return float(g->xadvance);
    *ink = g;
    return 0;
}

// A local state of scale (sx, sy), translation (tx, ty) and multiply colour after the shape's state.
kelo::RenderState DrawState(const kelo::RenderState& S, float sx, float sy, float tx, float ty, uint32_t colour) {
    kelo::RenderState A;
    A.id = kelo::NextRenderStateId();
    A.matrix[0] = sx;
    A.matrix[4] = sy;
    A.matrix[6] = tx;
    A.matrix[7] = ty;
    A.colour = colour;
    kelo::RenderState B;
    kelo::ConcatRenderState(&S, A, B);
    return B;
}

void DrawTexture(const kelo::RenderState& B, uint32_t handle, const float* source, KeloRenderer* r) {
    const TextureRecord* record = nullptr;
    const PackFrameGeometry* frame = nullptr;
    if (!ResolveImageTexture(handle, &record, &frame)) return;
    DrawImageFill(B, record, frame, source, r, nullptr, nullptr, nullptr, 0);
}

// An outline copy's state: the copy's placement and colour, blended without the shape's blend colour.
kelo::RenderState OutlineCopyState(const kelo::RenderState& S, float sx, float sy, float tx, float ty,
                                   uint32_t colour) {
    kelo::RenderState B = DrawState(S, sx, sy, tx, ty, colour);
    B.blendType &= ~0x20u;
    B.blendColour = 0;
    return B;
}

void DrawOutlineCopy(const kelo::RenderState& S, float sx, float sy, float tx, float ty, uint32_t colour,
                     uint32_t handle, KeloRenderer* r) {
    DrawTexture(OutlineCopyState(S, sx, sy, tx, ty, colour), handle, nullptr, r);
}

}  // namespace

LabelRenderer::~LabelRenderer() { runs_.clear(); }

std::vector<LabelRenderer::OutlineCopy> LabelRenderer::TextOutlineCopies(int32_t thickness, uint32_t textColour) {
    std::vector<OutlineCopy> copies;
    thickness = std::min(thickness, kMaxOutlineThickness);
    if (thickness >= 1 && thickness <= 3) {
        for (int32_t k = 0; k < thickness; ++k) {
            copies.push_back({float(kOutlineOffsets[k][0]), float(kOutlineOffsets[k][1]), textColour});
        }
    } else if (thickness == 8) {
        for (const auto& o : kOutlineOffsets) copies.push_back({float(o[0]), float(o[1]), textColour});
    } else if (thickness >= 4 && thickness <= 7) {
        copies.push_back({float(thickness - 2), float(thickness - 2), textColour});
    } else if (thickness >= 9) {
        const int32_t R = thickness - 6;
        const float R2 = float(R * R), inner = float((R - 1) * (R - 1));
        for (int32_t dy = 7 - thickness; dy <= thickness - 7; ++dy) {
            for (int32_t dx = 7 - thickness; dx <= thickness - 7; ++dx) {
                const int32_t d2 = dx * dx + dy * dy;
                if (d2 <= 0 || float(d2) >= R2) continue;
                const float f = (R2 - float(d2)) / (R2 - inner);
                const uint32_t alpha = f > 1 ? 255u : uint32_t(std::sqrt(f) * 255);
                copies.push_back({float(dx), float(dy), alpha << 24 | (textColour & 0xFFFFFFu)});
            }
        }
    }
    return copies;
}

void LabelRenderer::ReleaseTextTexture() {
    textRecord_ = nullptr;
    textFrame_ = nullptr;
    if (textTexture_ == 0) return;
    if (TextureMgr* mgr = TextureMgr::GetInstance()) mgr->Release(textTexture_);
    textTexture_ = 0;
}

void LabelRenderer::Reset() {
    ReleaseTextTexture();
    bounds_ = kelo::Rect{};
    runs_.clear();
}

void LabelRenderer::Update(kelo::ElementHolder* holder) {
    kelo::ElementLabel* e = LabelOf(holder);
    if (!e) return;
    if ((e->shrinkMode != 1 && e->shrinkMode != 2) || e->fontName[0] != 0) {
        Layout(holder, false);
        return;
    }
    const int32_t n = e->fontSize;
    float d = float(n);
    shrinkSizes_.clear();
    const uint8_t align = e->textAlign;
    e->textAlign = 0;
    const bool byHeight = e->shrinkMode == 2;
    const float kept = byHeight ? e->height : e->width;
    if (byHeight) {
        e->height = 2 * kept;
    } else {
        e->width = 2 * kept + 200;
    }
    if (byHeight ? n > 1 : n >= 2) {
        do {
            e->fontSize = int32_t(d);
            shrinkSizes_.push_back(e->fontSize);
            Layout(holder, true);
            const float used = byHeight ? bounds_.y + bounds_.height : bounds_.x + bounds_.width;
            if (kept >= used) break;
            const float ratio = byHeight ? (used / kept - 1) / 5 + 1 : (used / kept - 1) / 1.1f + 1;
            const int32_t tried = e->fontSize;
            do {
                d = std::min(d - 1, d / ratio);
            } while (int32_t(d) == tried);
        } while (d > 1);
    }
    if (byHeight) {
        e->height = kept;
    } else {
        e->width = kept;
    }
    e->textAlign = align;
    Layout(holder, false);
    e->fontSize = n;
}

void LabelRenderer::Layout(kelo::ElementHolder* holder, bool measure) {
    kelo::ElementLabel* e = LabelOf(holder);
    if (!e) return;
    const std::string text = kelo::LabelText(*holder);
    if (text.empty()) {
        // Runs draw before any other path: markup laid out earlier must not outlive the text it came from.
        runs_.clear();
        bounds_ = kelo::Rect{};
        return;
    }
    const std::string fontName = FontNameOf(*e);
    FontMgr* fonts = FontMgr::GetInstance();
    font_ = !fontName.empty() && fonts ? fonts->GetFont(fontName.c_str()) : nullptr;
    if (!(e->width > 0) || !(e->height > 0)) return;
    if (text.size() > 1 && text[0] == '<' && text[1] >= 'a' && text[1] <= 'z') {
        if (BuildRuns(holder, measure)) return;
    }
    runs_.clear();
    if (font_) {
        LayoutBitmapText(*e, text);
    } else {
        LayoutTextTexture(*e, text, measure);
    }
}

void LabelRenderer::LayoutBitmapText(const kelo::ElementLabel& e, const std::string& utf8) {
    const BitmapFont& font = *font_;
    const float s = font.scale;
    lines_.clear();
    const std::u16string text = Utf8ToUtf16(utf8.c_str());
    const float limit = e.width / s;
    size_t lineStart = 0;
    float pen = 0, B = 0, A = 0, minLeft = 0, maxBottom = 0, maxLineWidth = 0;
    ptrdiff_t lastSpace = -1;
    auto endLine = [&](size_t from, size_t to, float width) {
        lines_.push_back(Line{text.substr(from, to - from), 0, width});
        maxLineWidth = std::max(maxLineWidth, width);
    };
    size_t i = 0;
    while (i < text.size()) {
        const char16_t c = text[i];
        if (c == u'\n') {
            endLine(lineStart, i, B);
            lineStart = i + 1;
            pen = B = 0;
            lastSpace = -1;
            ++i;
            continue;
        }
        if (c == 0) break;
        if (c == u' ') {
            lastSpace = ptrdiff_t(i);
            A = B;
        }
        const char16_t previous = i > 0 ? text[i - 1] : 0;
        const BitmapGlyph* g = nullptr;
        float right;
        const float advance = CharAdvance(font, c, &g);
        if (!g) {
            pen += advance;
            right = pen;
        } else {
            pen += float(font.Kerning(previous, c));
            const float left = pen + float(g->xoffset);
            minLeft = std::min(minLeft, left);
            right = left + float(g->width);
            pen += float(g->xadvance);
            if (c != u' ') maxBottom = std::max(maxBottom, float(g->yoffset + g->height));
        }
        if (right >= limit) {
            if (lastSpace >= 0) {
                endLine(lineStart, size_t(lastSpace), A);
                i = size_t(lastSpace) + 1;
                lineStart = i;
                pen = B = 0;
                lastSpace = -1;
                continue;
            }
            if (i > lineStart) {
                endLine(lineStart, i, B);
                lineStart = i;
                pen = B = 0;
                lastSpace = -1;
                continue;
            }
        }
        B = right;
        ++i;
    }
    endLine(lineStart, std::min(i, text.size()), B);
    const float outline = float(font.outline);
    const float Jx = maxLineWidth + outline;
    const float Jy = float(lines_.size() - 1) * float(font.lineHeight) + maxBottom + outline;
    const bool centre = e.textAlign & kTextAlignCentre, right = e.textAlign & kTextAlignRight;
    for (Line& line : lines_) line.x = centre ? (Jx - line.width) / 2 : right ? Jx - line.width : 0;
    const float Kx = e.width / s - Jx, Ky = e.height / s - Jy;
    const float ox = centre ? Kx / 2 : right ? Kx : -minLeft;
    const float oy = (e.textAlign & kTextAlignMiddle) ? Ky / 2 : (e.textAlign & kTextAlignBottom) ? Ky : 0;
    bounds_ = kelo::Rect{ox, oy, Jx, Jy};
}

void LabelRenderer::Render(const kelo::RenderState&, const kelo::RenderState& S, kelo::ElementHolder* holder,
                           kelo::IRenderer* frameRenderer, int32_t, int32_t) {
    KeloRenderer* r = AsKeloRenderer(frameRenderer);
    const kelo::ElementLabel* e = LabelOf(holder);
    if (!r || !e) return;
    const kelo::Point scale = TextScale(*e);
    const float sx = scale.x, sy = scale.y;
    const int32_t thickness = std::min<int32_t>(e->outlineThickness, kMaxOutlineThickness);
    if (!runs_.empty()) {
        for (const LabelLayout& run : runs_) {
            if (!(run.w > 0) || !(run.h > 0)) continue;
            if (run.picture) {
                for (uint32_t handle : run.pictures) {
                    float pw = 0, ph = 0;
                    const TextureRecord* record = nullptr;
                    const PackFrameGeometry* frame = nullptr;
                    if (!ResolveImageTexture(handle, &record, &frame)) continue;
                    pw = frame ? frame->sourceWidth : record->width;
                    ph = frame ? frame->sourceHeight : record->height;
                    const kelo::RenderState B =
                        DrawState(S, 1, 1, run.x + (run.w - pw) / 2, run.y + (run.h - ph) / 2, run.colour);
                    DrawImageFill(B, record, frame, nullptr, r, nullptr, nullptr, nullptr, 0);
                }
                continue;
            }
            if (run.spacer) continue;
            for (int32_t k = 0; k < std::min<int32_t>(thickness, 8); ++k) {
                DrawOutlineCopy(S, 1 / sx, 1 / sy, run.x + float(kOutlineOffsets[k][0]) / sx,
                                run.y + float(kOutlineOffsets[k][1]) / sy, e->textColor, run.textTexture, r);
            }
            DrawTexture(DrawState(S, 1 / sx, 1 / sy, run.x, run.y, run.colour), run.textTexture, nullptr, r);
        }
        return;
    }
    if (font_) {
        const BitmapFont& font = *font_;
        const float s = font.scale;
        const float Wf = e->width / s, Hf = e->height / s;
        float penY = bounds_.y;
        char16_t previous = 0;
        for (const Line& line : lines_) {
            float penX = bounds_.x + line.x;
            for (char16_t c : line.text) {
                const BitmapGlyph* g = nullptr;
                const float advance = CharAdvance(font, c, &g);
                if (!g) {
                    penX += advance;
                    previous = c;
                    continue;
                }
                penX += float(font.Kerning(previous, c));
                float left = penX + float(g->xoffset), top = penY + float(g->yoffset);
                float right = left + float(g->width), bottom = top + float(g->height);
                float src[4] = {float(g->x), float(g->y), float(g->x + g->width), float(g->y + g->height)};
                if (left < 0 && 0 < right) src[0] -= left, left = 0;
                if (left < Wf && Wf < right) src[2] -= right - Wf, right = Wf;
                if (top < 0 && 0 < bottom) src[1] -= top, top = 0;
                if (top < Hf && Hf < bottom) src[3] -= bottom - Hf, bottom = Hf;
                if (right > 0 && left < Wf && bottom > 0 && top < Hf) {
                    DrawTexture(DrawState(S, s, s, left * s, top * s, e->fillColor), font.PageTexture(*g), src, r);
                }
                penX += float(g->xadvance);
                previous = c;
            }
            penY += float(font.lineHeight);
        }
        return;
    }
    if (!(bounds_.width > 0) || !(bounds_.height > 0)) return;
    const TextureRecord* record = nullptr;
    const PackFrameGeometry* frame = nullptr;
    if (!TextTextureRecord(&record, &frame)) return;
    for (const OutlineCopy& copy : TextOutlineCopies(thickness, e->textColor)) {
        // The soft outline divides both offsets by sx.
        const float dy = thickness >= 9 ? copy.dy / sx : copy.dy / sy;
        DrawImageFill(OutlineCopyState(S, 1 / sx, 1 / sy, bounds_.x + copy.dx / sx, bounds_.y + dy, copy.colour),
                      record, frame, nullptr, r, nullptr, nullptr, nullptr, 0);
    }
    DrawImageFill(DrawState(S, 1 / sx, 1 / sy, bounds_.x, bounds_.y, e->fillColor), record, frame, nullptr, r, nullptr,
                  nullptr, nullptr, 0);
}

bool LabelRenderer::TextTextureRecord(const TextureRecord** record, const PackFrameGeometry** frame) const {
    if (textRecord_ && textDropped_ == TextureMgr::DroppedRecords() && TextureMgr::GetInstance()) {
        *record = textRecord_;
        *frame = textFrame_;
        return true;
    }
    return ResolveImageTexture(textTexture_, record, frame);
}

kelo::IShapeRenderer* NewLabelRenderer(kelo::ElementHolder*) { return new LabelRenderer(); }
