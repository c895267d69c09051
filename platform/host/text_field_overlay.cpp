#include "platform/host/text_field_overlay.h"

#include <algorithm>
#include <vector>

#include "platform/host/text_fields.h"
#include "platform/media/font_file.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/label_renderer.h"
#include "platform/render/texture2d.h"

namespace {

constexpr uint32_t kBoxColour = 0xFFFFFFFFu;
constexpr uint32_t kFrameColour = 0xFF808080u;
constexpr uint32_t kEditingFrameColour = 0xFF3070E0u;
constexpr uint32_t kTextColour = 0xFF000000u;

// What the field shows: a secure field one dot per character.
std::string Shown(const HostTextFields::Field& field) {
    if (!field.secure) return field.text;
    std::string dots;
    for (unsigned char c : field.text)
        if ((c & 0xC0) != 0x80) dots += "\xE2\x80\xA2";
    return dots;
}

// The start of a text too wide for the box, as a one-line field shows it before it scrolls: the longest prefix, whole
// characters, whose layout fits, so that the texture stays within the box however long the text. Prefixes of 1, 2, 4,
// ... characters are tried before halving, so a long text in large glyphs costs the layout of the few that show.
std::string FittingStart(const std::string& text, int32_t fontPx, float boxWidth, float boxHeight) {
    if (text.empty()) return text;
    std::vector<size_t> ends;  // ends[k - 1]: the byte length of the first k characters
    for (size_t i = 1; i <= text.size(); ++i)
        if (i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    const auto fits = [&](size_t count) {
        float rect[4];
        const std::string part = text.substr(0, ends[count - 1]);
        return !LabelRenderer::RenderTextToTexture(nullptr, part.c_str(), fontPx, kTextAlignMiddle, true, rect, nullptr,
                                                   boxWidth, boxHeight, 0.0f) ||
               rect[2] <= boxWidth;
    };
    const size_t n = ends.size();
    size_t low = 0, high = n + 1;  // the first `low` characters fit, the first `high` do not (n + 1: not known)
    for (size_t count = 1; high > n; count = std::min(count * 2, n)) {
        if (!fits(count)) {
            high = count;
        } else if (count == n) {
            return text;
        } else {
            low = count;
        }
    }
    while (high - low > 1) {
        const size_t mid = (low + high) / 2;
        if (fits(mid)) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return low == 0 ? std::string() : text.substr(0, ends[low - 1]);
}

}  // namespace

TextFieldOverlay::~TextFieldOverlay() {
    for (auto& entry : labels_) Free(entry.second);
}

void TextFieldOverlay::Free(Label& label) {
    delete label.record.texture;
    label.record.texture = nullptr;
    label.drawn = false;
}

void TextFieldOverlay::Draw(KeloRenderer& renderer, const HostTextFields& fields, float frameWidth, float frameHeight) {
    const float s = fields.Scale();
    for (auto it = labels_.begin(); it != labels_.end();) {
        if (fields.Find(it->first)) {
            ++it;
        } else {
            Free(it->second);
            it = labels_.erase(it);
        }
    }
    for (const HostTextFields::Field& field : fields.Fields()) {
        const float x0 = field.frame.x * s, x1 = (field.frame.x + field.frame.width) * s;
        // In the frame, which moves up with the view as a whole.
        const float top = frameHeight - field.frame.y * s;
        const float bottom = top - field.frame.height * s;
        const kelo::Point box[4] = {{x0, bottom}, {x1, bottom}, {x1, top}, {x0, top}};
        renderer.FillQuad(box, kBoxColour);
        const kelo::Point frame[5] = {box[0], box[1], box[2], box[3], box[0]};
        renderer.DrawLineStrip(frame, 5, fields.Editing() == field.id ? kEditingFrameColour : kFrameColour);

        Label& label = labels_[field.id];
        const std::string shown = Shown(field);
        const int32_t fontPx = int32_t(field.fontSize * s);
        const float inset = 2.0f * s;
        // The text is laid out in no more of the field than the frame can show, so its texture stays within the
        // frame's size however large the field and however long the text; the cut height is taken off both ends,
        // keeping the text centred.
        const float boxWidth = std::min(x1 - x0 - 2 * inset, frameWidth);
        const float boxHeight = std::min(top - bottom, frameHeight);
        const FontEntry* font = GetFontEntry();
        // Rendered again only when something it depends on changed: a text that cannot be drawn (no font yet, no
        // texture) is not tried on every frame.
        if (label.text != shown || label.fontPx != fontPx || label.boxWidth != boxWidth ||
            label.boxHeight != boxHeight || label.font != font) {
            Free(label);
            label.text = shown;
            label.fontPx = fontPx;
            label.boxWidth = boxWidth;
            label.boxHeight = boxHeight;
            label.font = font;
            const std::string start = font ? FittingStart(shown, fontPx, boxWidth, boxHeight) : std::string();
            label.drawn = !start.empty() &&
                          LabelRenderer::RenderTextToTexture(&label.record, start.c_str(), fontPx, kTextAlignMiddle,
                                                             false, label.rect, nullptr, boxWidth, boxHeight, 0.0f) &&
                          label.record.texture;
        }
        if (!label.drawn) continue;
        const float lx = x0 + inset + label.rect[0], ly = top - (top - bottom - boxHeight) / 2 - label.rect[1];
        const float w = label.record.width, h = label.record.height;
        const kelo::Point quad[4] = {{lx, ly}, {lx + w, ly}, {lx + w, ly - h}, {lx, ly - h}};
        const float u = label.record.maxS, v = label.record.maxT;
        const kelo::Point uvs[4] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
        renderer.DrawTexturedPolygon(&label.record, quad, uvs, kTextColour, 0, 0, 4);
    }
    renderer.Flush();
}
