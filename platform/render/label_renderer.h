#pragma once
// The drawer of one Label element: lays its text out in the element's box and draws it as markup runs (a text that
// starts with '<' and a lowercase letter), glyph by glyph from a bitmap font (the element names one), or as one
// FreeType text texture. Shrink-to-fit lowers the font size until the text fits. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "platform/render/my_shape_renderer.h"
#include "platform/render/texture_manager.h"

class BitmapFont;
class TiXmlNode;

namespace kelo {
struct ElementLabel;
}

// One styled run of a markup label and its place in the box (element units). It owns its texture handles:
// copies take the style only, moves take the handles along.
struct LabelLayout {
    int32_t size = 0;
    uint8_t bold = 0;
    uint8_t spacer = 0;
    uint8_t picture = 0;
    std::vector<uint32_t> pictures;  // texture handles of picture runs
    uint32_t colour = 0xFFFFFFFFu;
    std::string text;  // a picture run: comma-separated names; a line break: "\n"
    uint32_t textTexture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    float trailing = 0, bottomGap = 0;
    float lineTop = 0, lineWidth = 0, lineHeight = 0;

    LabelLayout() = default;
    LabelLayout(const LabelLayout& other);
    LabelLayout(LabelLayout&& other) noexcept;
    LabelLayout& operator=(LabelLayout other) noexcept;
    ~LabelLayout();
    bool IsLineBreak() const { return text == "\n" && !spacer && !picture; }
};

// Runs nested deeper than this, or markup TinyXML would recurse deeper into, are laid out as plain text.
constexpr int kMarkupMaxDepth = 64;
// Outline thickness beyond this draws as this: the soft outline draws (2t - 13)^2 copies.
constexpr int32_t kMaxOutlineThickness = 24;
// Picture names longer than this are skipped: a cut name would name another picture.
constexpr size_t kMaxPictureName = 255;

class LabelRenderer : public CMyShapeRenderer {
public:
    struct Line {
        std::u16string text;
        float x = 0, width = 0;
    };

    LabelRenderer() = default;
    ~LabelRenderer() override;  // the runs give their handles back; the text texture goes with Reset

    void Release() override { delete this; }
    kelo::Rect GetBounds(kelo::ElementHolder*) override { return bounds_; }
    // Lays the text out, shrinking it to fit when asked.
    void Update(kelo::ElementHolder* holder) override;
    // Drops the text texture, the bounds and the runs.
    void Reset() override;
    void Render(const kelo::RenderState& clip_state, const kelo::RenderState& state, kelo::ElementHolder* holder,
                kelo::IRenderer* renderer, int32_t pass, int32_t span) override;

    // One layout at the element's current size and box; measuring makes no textures.
    void Layout(kelo::ElementHolder* holder, bool measure);
    // The markup path; false when the text yields no runs.
    bool BuildRuns(kelo::ElementHolder* holder, bool measure);
    // Appends the runs of a parsed node with the style; depth counts the elements above it.
    static void ParseMarkupNode(const TiXmlNode* node, const LabelLayout& style, std::vector<LabelLayout>& runs,
                                int depth = 0);
    // Lays UTF-8 text out with the FreeType font in a box of pixels and, unless measuring, rasterises it into the
    // record's texture. rect: where the text lies (x, y, w, h); metrics: trailing advance, bottom gap (may be null).
    // With the entry of the record, the texture manager may put the text on a shared page instead, and the record
    // then goes. False when the text cannot be laid out (no font) or the texture cannot be made.
    static bool RenderTextToTexture(TextureRecord* record, const char* text, int32_t fontPx, int32_t alignment,
                                    bool measure, float rect[4], float metrics[2], float boxWidth, float boxHeight,
                                    float outlineWidth, TextureMgr::Entry* entry = nullptr);
    // The texture manager's loader of text entries.
    static bool LoadTextEntry(TextureMgr::Entry& entry);

    // The outline copies of a text-texture label: offsets in texture pixels and multiply colours. 1-3: the first
    // offsets of (1, 1), (1, 0), (0, 1); 8: a one-pixel ring; 4-7: one copy at (t - 2, t - 2); 9 and more: a soft
    // disc of radius t - 6.
    struct OutlineCopy {
        float dx, dy;
        uint32_t colour;
    };
    static std::vector<OutlineCopy> TextOutlineCopies(int32_t thickness, uint32_t textColour);

    // The font sizes the last shrink-to-fit measured, in order.
    const std::vector<int32_t>& ShrinkSizes() const { return shrinkSizes_; }

    // The scale of text textures by the element's text resolution.
    static kelo::Point TextScale(const kelo::ElementLabel& e);

    const std::vector<LabelLayout>& Runs() const { return runs_; }
    const std::vector<Line>& Lines() const { return lines_; }
    uint32_t TextTexture() const { return textTexture_; }
    BitmapFont* Font() const { return font_; }

private:
    void LayoutBitmapText(const kelo::ElementLabel& e, const std::string& text);
    void LayoutTextTexture(const kelo::ElementLabel& e, const std::string& text, bool measure);
    void ReleaseTextTexture();
    // The text texture's record and frame as drawn: those the layout met while no record has been dropped since,
    // else looked up again. False without one.
    bool TextTextureRecord(const TextureRecord** record, const PackFrameGeometry** frame) const;

    uint32_t textTexture_ = 0;
    // What the text texture's entry held when laid out (TextureMgr::DroppedRecords() then): a frame's draw reads
    // them without the entry.
    const TextureRecord* textRecord_ = nullptr;
    const PackFrameGeometry* textFrame_ = nullptr;
    uint64_t textDropped_ = 0;
    BitmapFont* font_ = nullptr;
    std::vector<Line> lines_;
    kelo::Rect bounds_;
    std::vector<LabelLayout> runs_;
    std::vector<int32_t> shrinkSizes_;
};

// The maker the shape-renderer factory calls for Label elements.
kelo::IShapeRenderer* NewLabelRenderer(kelo::ElementHolder* holder);
