// Labels drawn headless and read back: FreeType text textures, outline copies, shrink to fit, markup runs and
// bitmap-font glyphs cut at the box edge.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/movie_data.h"
#include "platform/media/font_file.h"
#include "platform/media/font_manager.h"
#include "platform/render/label_renderer.h"
#include "platform/render/texture_manager.h"
#include "tests/support/game_bundle.h"
#include "tests/support/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_font.h"
#include "tests/support/test_png.h"

namespace kelo {
namespace {

// Builds a label element with a white fill and the given box and font size; its text lives in
// holder.extra.
struct LabelHolder {
    LabelHolder(const std::string& text, float w, float h, int32_t size) {
        holder.element = NewElement(kTagLabel);
        Label().width = w;
        Label().height = h;
        Label().fontSize = size;
        Label().fillColor = 0xFFFFFFFFu;
        SetText(text);
    }
    ElementLabel& Label() { return *static_cast<ElementLabel*>(holder.element); }
    // Copies the text with its terminating NUL, size + 1 bytes, so extra holds a C string.
    void SetText(const std::string& text) { holder.extra.assign(text.c_str(), text.c_str() + text.size() + 1); }
    ElementHolder holder;
};

using Pixels = std::set<std::pair<int, int>>;  // window pixels whose red channel is lit

// Loads the test font at most once per process: when the font list already has faces it returns;
// otherwise it resets the list and requires loadFontFile to return 1.
void LoadTestFont() {
    FontEntry* entry = GetFontEntry();
    if (entry && !entry->faces.empty()) return;
    ResetFontListForTesting();
    ASSERT_EQ(loadFontFile(kTestFontPath, "DejaVuSans"), 1);
}

class LabelRenderTest : public RenderTest {
protected:
    // The resource directory is the temporary one, so media paths written by the tests resolve
    // there; the texture manager gets the label text renderer as its hook for text entries.
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        LoadTestFont();
        platform_.resourceDir = dir_.path();
        textures_.reset(new TextureMgr(64));
        textures_->SetTextRenderer(LabelRenderer::LoadTextEntry);
        fonts_.reset(new FontMgr);
    }
    // The base fixture is torn down first, then the font and texture managers.
    void TearDown() override {
        RenderTest::TearDown();
        fonts_.reset();
        textures_.reset();
    }
    // Lays the label out and draws it with element y down over the 64 x 64 window; the renderer stays alive in
    // `label_` until the next call.
    Pixels Draw(LabelHolder& l, int threshold = 128) {
        // A fresh renderer each call, so no layout, shrink sizes or texture from an earlier draw
        // carry over.
        label_.reset(new LabelRenderer);
        label_->Update(&l.holder);
        gl_.Clear(Rgba{0, 0, 0, 0});
        const RenderState s = ScaledState(1, -1, 0, kSize);
        label_->Render(s, s, &l.holder, renderer_.get(), 0, 0);
        renderer_->EndFrame();
        Pixels lit;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const Rgba p = gl_.ReadPixel(x, y);
                // GL reads rows from the bottom, so window row y is element row kSize - 1 - y; a
                // pixel counts as lit when its brightest of red, green and blue reaches the
                // threshold.
                if (std::max({p.r, p.g, p.b}) >= threshold) lit.insert({x, kSize - 1 - y});  // element rows
            }
        return lit;
    }
    // Element cell (x, y) of the window.
    Rgba At(int x, int y) { return gl_.ReadPixel(x, kSize - 1 - y); }

    // label_ keeps the last renderer so tests can inspect its runs, lines and bounds after Draw.
    kelo_test::TempDir dir_;
    std::unique_ptr<TextureMgr> textures_;
    std::unique_ptr<FontMgr> fonts_;
    std::unique_ptr<LabelRenderer> label_;
};

// Text textures on both APIs; the other label tests draw through the same batch and run on ES2 only.
class LabelRenderApiTest : public LabelRenderTest {};

// Every lit pixel of a 32-pixel "I" must lie inside both the renderer's bounds and the 40 x 40
// box; the bounds' centre is on the stem and must be white within 3; Reset then drops the texture
// and zeroes the bounds.
TEST_P(LabelRenderApiTest, WhiteTextOverBlackLightsItsStemsAndNothingOutsideItsBox) {
    LabelHolder l("I", 40, 40, 32);
    const Pixels lit = Draw(l);
    const Rect b = label_->GetBounds(&l.holder);
    ASSERT_GT(b.width, 2);
    ASSERT_GT(b.height, 20);
    ASSERT_FALSE(lit.empty());
    for (const auto& p : lit) {
        EXPECT_TRUE(p.first >= b.x && p.first < b.x + b.width && p.second >= b.y && p.second < b.y + b.height)
            << p.first << "," << p.second;
        EXPECT_LT(p.first, 40);
        EXPECT_LT(p.second, 40);
    }
    const Rgba stem = At(int(b.x + b.width / 2), int(b.y + b.height / 2));
    EXPECT_TRUE(NearRgba(stem, Rgba{255, 255, 255, 255}, 3));
    EXPECT_NE(label_->TextTexture(), 0u);
    label_->Reset();
    EXPECT_EQ(label_->TextTexture(), 0u);
    EXPECT_EQ(label_->GetBounds(&l.holder).width, 0);
}

TEST_P(LabelRenderTest, OutlineThicknessOneIsADropShadowOneDownAndRight) {
    LabelHolder plain("HI", 60, 40, 24);
    const Pixels text = Draw(plain);
    LabelHolder shadow("HI", 60, 40, 24);
    // With a zero fill the text draws nothing, so only the outline copy in textColor is lit;
    // thickness 1 must be exactly the text's pixels moved by (1, 1).
    shadow.Label().fillColor = 0;  // the text itself draws nothing
    shadow.Label().textColor = 0xFFFFFFFFu;
    shadow.Label().outlineThickness = 1;
    const Pixels copy = Draw(shadow);
    Pixels shifted;
    for (const auto& p : text) shifted.insert({p.first + 1, p.second + 1});
    EXPECT_EQ(copy, shifted);
}

// Thickness 0 gives no copies, 1 one at (1, 1), 3 three, 5 one at (3, 3), 8 eight and 9 a disc of
// 24; in the disc the colour's RGB is kept and alpha falls with squared distance: up to 4 it is
// 255, at 5 it is 228, beyond that 114.
TEST(LabelOutlineTest, CopiesAndAlphasByThickness) {
    using Copies = std::vector<LabelRenderer::OutlineCopy>;
    const uint32_t red = 0xFFFF0000u;
    auto offsets = [](const Copies& copies) {
        std::vector<std::pair<int, int>> v;
        for (const auto& c : copies) v.push_back({int(c.dx), int(c.dy)});
        return v;
    };
    EXPECT_TRUE(LabelRenderer::TextOutlineCopies(0, red).empty());
    EXPECT_EQ(offsets(LabelRenderer::TextOutlineCopies(1, red)), (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(offsets(LabelRenderer::TextOutlineCopies(3, red)),
              (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}, {0, 1}}));
    EXPECT_EQ(offsets(LabelRenderer::TextOutlineCopies(5, red)), (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(LabelRenderer::TextOutlineCopies(8, red).size(), 8u);
    const Copies disc = LabelRenderer::TextOutlineCopies(9, red);
    ASSERT_EQ(disc.size(), 24u);
    for (const auto& c : disc) {
        const int d2 = int(c.dx * c.dx + c.dy * c.dy);
        const uint32_t alpha = c.colour >> 24;
        EXPECT_EQ(c.colour & 0xFFFFFFu, 0xFF0000u);
        EXPECT_EQ(alpha, d2 <= 4 ? 255u : d2 == 5 ? 228u : 114u) << c.dx << "," << c.dy;
    }
    // A thickness a file cannot mean is held to the cap: (2 x 24 - 13)^2 offsets at most, not millions.
    EXPECT_EQ(LabelRenderer::TextOutlineCopies(32767, red).size(), LabelRenderer::TextOutlineCopies(24, red).size());
    // 35 x 35 is 1225, well above what thickness 24 yields.
    EXPECT_LT(LabelRenderer::TextOutlineCopies(32767, red).size(), 35u * 35u);
}

TEST_P(LabelRenderTest, ShrinkToFitTriesSizesInProportionalSteps) {
    // Laid out at size 40 in a box far too big, "Ag" gives its natural extent; tall and wide are
    // its bottom and right edges.
    LabelHolder probe("Ag", 1000, 1000, 40);
    label_.reset(new LabelRenderer);
    label_->Layout(&probe.holder, true);
    const Rect at40 = label_->GetBounds(&probe.holder);
    const float tall = at40.y + at40.height, wide = at40.x + at40.width;
    ASSERT_GT(tall, 20);

    // A box half the height needed makes an overflow factor of 2; with shrinkMode 2 the first try
    // is 40 and the next 40 / 1.2 = 33.3, kept as 33.
    LabelHolder byHeight("Ag", 1000, tall / 2, 40);
    byHeight.Label().shrinkMode = 2;
    Draw(byHeight);
    ASSERT_GE(label_->ShrinkSizes().size(), 2u);
    EXPECT_EQ(label_->ShrinkSizes()[0], 40);
    EXPECT_EQ(label_->ShrinkSizes()[1], 33);  // ratio (2 - 1) / 5 + 1 = 1.2
    Rect b = label_->GetBounds(&byHeight.holder);
    EXPECT_LE(b.y + b.height, tall / 2);
    // Shrinking changes only what the renderer lays out, never the element's own size.
    EXPECT_EQ(byHeight.Label().fontSize, 40);  // the element keeps its size

    LabelHolder byWidth("Ag", wide / 2, 1000, 40);
    byWidth.Label().shrinkMode = 1;
    Draw(byWidth);
    ASSERT_GE(label_->ShrinkSizes().size(), 2u);
    // (2 - 1) / 1.1 + 1 is about 1.909, and 40 / 1.909 = 20.95, kept as 20.
    EXPECT_EQ(label_->ShrinkSizes()[1], 20);  // ratio (2 - 1) / 1.1 + 1
    b = label_->GetBounds(&byWidth.holder);
    EXPECT_LE(b.x + b.width, wide / 2);

    LabelHolder named("Ag", 1000, tall / 2, 40);
    named.Label().shrinkMode = 2;
    std::strcpy(named.Label().fontName, "nofont");
    Draw(named);
    EXPECT_TRUE(label_->ShrinkSizes().empty());  // a label with a font name never shrinks
}

TEST_P(LabelRenderTest, MarkupRunsSpacersAndLineBreaks) {
    // The spacer of size 74 yields two spacer runs between "a" and "b", four runs in all, and the
    // first spacer is 10 wide.
    LabelHolder l("<t>a<sp size=\"74\"/>b</t>", 200, 60, 16);
    Draw(l);
    const auto& runs = label_->Runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "a");
    EXPECT_TRUE(runs[1].spacer && runs[2].spacer);
    EXPECT_NEAR(runs[1].w, 10.0f, 1e-4);
    const float spaced = runs[3].x;
    // The markup parse must leave TinyXML's global whitespace condensing off.
    EXPECT_FALSE(TiXmlBase::IsWhiteSpaceCondensed());  // for the rest of the process
    LabelHolder unspaced("<t>a<sp size=\"0\"/>b</t>", 200, 60, 16);
    Draw(unspaced);
    ASSERT_EQ(label_->Runs().size(), 4u);
    EXPECT_NEAR(spaced - label_->Runs()[3].x, 20.0f, 1e-4);  // two spacers of 74 / 7.4

    // A spacer first on its line takes no width.
    LabelHolder leading("<t><sp/>a</t>", 200, 60, 16);
    Draw(leading);
    ASSERT_EQ(label_->Runs().size(), 3u);
    EXPECT_EQ(label_->Runs()[0].w, 0);  // spacers at the start of a line take no room

    // Draws the text in a 200 x 64 box and returns the top of the line holding its last run.
    auto secondLineTop = [&](const char* text) {
        LabelHolder m(text, 200, 64, 16);
        Draw(m);
        return label_->Runs().back().lineTop;
    };
    const float one = secondLineTop("<t>a<br/>b</t>");
    EXPECT_GT(one, 10);
    EXPECT_EQ(secondLineTop("<t>a<br/><br/>b</t>"), one);  // an empty line without size adds nothing
    // A break with size 30 pushes the next line down by at least 30.
    EXPECT_GE(secondLineTop("<t>a<br/><br size=\"30\"/>b</t>"), one + 30);

    // A lone break gives a single run and bounds of no width.
    LabelHolder lone("<br/>", 200, 60, 16);
    Draw(lone);
    ASSERT_EQ(label_->Runs().size(), 1u);
    EXPECT_EQ(label_->GetBounds(&lone.holder).width, 0);
}

// A line break keeps a zero rectangle, aligned like the runs (as a line of width and height 0), and the bounds are
// the union over every run, the breaks included.
TEST_P(LabelRenderTest, MarkupBoundsIncludeTheLineBreaks) {
    const struct {
        const char* name;
        uint8_t align;
    } cases[] = {{"top left", 0}, {"bottom", 8}, {"right", 2}, {"centre, middle", 1 | 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelHolder l("<t><br size=\"30\"/>b</t>", 200, 80, 16);
        l.Label().textAlign = c.align;
        Draw(l);
        const auto& runs = label_->Runs();
        ASSERT_EQ(runs.size(), 2u);
        const auto& b = runs[1];
        ASSERT_GT(b.h, 0);
        ASSERT_GE(b.lineTop, 30);
        // H is the bottom of b's line, the height of all the text; bottom alignment in the 80-high
        // box puts the break at 80 - H, e.g. 30 when H is 50.
        const float H = b.lineTop + b.lineHeight;
        // Where the break's rectangle lands: a line of no width and no height.
        const float breakX = (c.align & 2) ? 200.0f : (c.align & 1) ? 100.0f : 0.0f;
        const float breakY = (c.align & 8) ? 80 - H : (c.align & 4) ? (80 - H) / 2 : 0.0f;
        EXPECT_FLOAT_EQ(runs[0].x, breakX);
        EXPECT_FLOAT_EQ(runs[0].y, breakY);
        // Across, the bounds span the break's x and b's right edge, its trailing space included.
        const float minX = std::min(breakX, b.x), maxX = std::max(breakX, b.x + b.w + b.trailing);
        const Rect bounds = label_->GetBounds(&l.holder);
        EXPECT_FLOAT_EQ(bounds.x, minX);
        EXPECT_FLOAT_EQ(bounds.width, maxX - minX);
        // The break sits a line above the text: it sets the top.
        EXPECT_FLOAT_EQ(bounds.y, breakY);
        EXPECT_FLOAT_EQ(bounds.height, b.y + b.h + b.bottomGap - breakY);
    }
}

TEST_P(LabelRenderTest, MarkupColoursAndPictures) {
    // The colour attribute comes out as the run colour 0xFF0000FF, and every lit pixel is blue, so
    // the hex reads with alpha first like fillColor.
    LabelHolder blue("<t color=\"ff0000ff\">H</t>", 60, 40, 30);
    const Pixels lit = Draw(blue);
    ASSERT_EQ(label_->Runs().size(), 1u);
    EXPECT_EQ(label_->Runs()[0].colour, 0xFF0000FFu);
    ASSERT_FALSE(lit.empty());
    for (const auto& p : lit) {
        const Rgba c = At(p.first, p.second);
        EXPECT_TRUE(c.r < 30 && c.g < 30 && c.b > 128) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }

    // RGBA bytes: the 8 x 4 picture has red and alpha set, the 4 x 12 one green and alpha.
    std::vector<uint8_t> red(8 * 4 * 4), green(4 * 12 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    dir_.Write("media/image/p1.png", kelo_test::EncodePng(8, 4, red));
    dir_.Write("media/image/p2.png", kelo_test::EncodePng(4, 12, green));
    LabelHolder pictures("<t><img>media/image/p1.png,media/image/p2.png</img></t>", 60, 40, 16);
    Draw(pictures);
    ASSERT_EQ(label_->Runs().size(), 1u);
    const LabelLayout& run = label_->Runs()[0];
    EXPECT_EQ(run.pictures.size(), 2u);
    // A run of pictures is as wide as the widest and as tall as the tallest: 8 and 12.
    EXPECT_EQ(run.w, 8);
    EXPECT_EQ(run.h, 12);
    // Both centred on one spot: red across the middle row, green above and below it.
    const int cx = int(run.x + 4), cy = int(run.y + 6);
    EXPECT_TRUE(NearRgba(At(cx - 3, cy), Rgba{255, 0, 0, 255}, 2));
    EXPECT_TRUE(NearRgba(At(cx, cy - 5), Rgba{0, 255, 0, 255}, 2));

    // A 5000-character picture name is dropped whole while the other picture still loads.
    LabelHolder longName("<t><img>" + std::string(5000, 'n') + ",media/image/p1.png</img></t>", 60, 40, 16);
    Draw(longName);
    ASSERT_EQ(label_->Runs().size(), 1u);
    EXPECT_EQ(label_->Runs()[0].pictures.size(), 1u);  // the long name is skipped, not cut
}

TEST_P(LabelRenderTest, TextThatIsNotMarkupIsDrawnWithItsBrackets) {
    std::string nested;
    for (int i = 0; i < 200; ++i) nested += "<a>";
    // An upper-case tag, an unclosed tag and 200 nested tags all yield no runs, and the text is
    // still drawn as it stands.
    for (const std::string& text : {std::string("<T>x</T>"), std::string("<t>unclosed"), nested}) {
        LabelHolder l(text, 64, 40, 12);
        const Pixels lit = Draw(l);
        EXPECT_TRUE(label_->Runs().empty()) << text;
        EXPECT_FALSE(lit.empty()) << text;
    }
}

TEST_P(LabelRenderTest, ABitmapGlyphAtTheBoxEdgeIsCutNotScaled) {
    const std::string command =
        "'" + kelo_test::BinDir() + "/kelo-font' '" + kTestFontPath + "' 32 '" + dir_.Join("media/font") + "' bm";
    // Writing .keep gives the kelo-font tool an existing media/font directory for the 32-pixel
    // font bm.
    dir_.Write("media/font/.keep", "");
    ASSERT_EQ(std::system(command.c_str()), 0);
    LabelHolder whole("H", 64, 64, 12);
    std::strcpy(whole.Label().fontName, "bm");
    const Pixels full = Draw(whole);
    ASSERT_NE(label_->Font(), nullptr);
    ASSERT_FALSE(full.empty());
    int minX = kSize, maxX = 0;
    for (const auto& p : full) minX = std::min(minX, p.first), maxX = std::max(maxX, p.first);
    // edge is midway between the H's leftmost and rightmost lit columns; a box that wide must show
    // exactly the full glyph's pixels left of edge, the glyph cut rather than scaled down to fit.
    const int edge = (minX + maxX) / 2;
    LabelHolder cut("H", float(edge), 64, 12);
    std::strcpy(cut.Label().fontName, "bm");
    const Pixels part = Draw(cut);
    Pixels expected;
    for (const auto& p : full)
        if (p.first < edge) expected.insert(p);
    EXPECT_EQ(part, expected);
}

// A character the font lacks advances like a space in layout and drawing alike, so lines measure what they draw.
TEST_P(LabelRenderTest, MissingBitmapGlyphsMeasureAndDrawLikeSpaces) {
    const std::string command =
        "'" + kelo_test::BinDir() + "/kelo-font' '" + kTestFontPath + "' 20 '" + dir_.Join("media/font") + "' bm";
    dir_.Write("media/font/.keep", "");
    ASSERT_EQ(std::system(command.c_str()), 0);
    LabelHolder spaced("A A", 64, 64, 12);
    std::strcpy(spaced.Label().fontName, "bm");
    const Pixels withSpace = Draw(spaced);
    ASSERT_EQ(label_->Lines().size(), 1u);
    const float width = label_->Lines()[0].width;
    LabelHolder missing(
        "A\xC3\xA9"
        "A",
        64, 64, 12);  // U+00E9 is not in the font
    std::strcpy(missing.Label().fontName, "bm");
    // The é must measure and draw as the space did: same line width and same lit pixels.
    const Pixels withMissing = Draw(missing);
    ASSERT_EQ(label_->Lines().size(), 1u);
    EXPECT_EQ(label_->Lines()[0].width, width);
    EXPECT_EQ(withMissing, withSpace);
}

TEST(LabelTextScaleTest, ResolutionChoosesTheScaleOfTextTextures) {
    TestContext context;
    // With canvas scale (2, 3) and touch scale (0.5, 2): resolution 1 gives (1, 1), 2 gives their
    // product (1, 6), and 0 or any other value such as 7 the canvas scale.
    context.canvasScale = Point{2, 3};
    context.touchScale = Point{0.5f, 2};
    ScopedContext scope(&context);
    ElementLabel e{};
    const struct {
        uint8_t resolution;
        Point scale;
    } cases[] = {{1, {1, 1}}, {2, {1, 6}}, {0, {2, 3}}, {7, {2, 3}}};
    for (const auto& c : cases) {
        // The comma expression sets the resolution before e is passed.
        const Point s = LabelRenderer::TextScale((e.resolution = c.resolution, e));
        EXPECT_EQ(s.x, c.scale.x) << int(c.resolution);
        EXPECT_EQ(s.y, c.scale.y) << int(c.resolution);
    }
}

// Only the text-texture test runs on ES1 as well; all the others run on ES2 alone.
INSTANTIATE_TEST_SUITE_P(Api, LabelRenderTest, ::testing::Values(GlApi::kES2),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });
INSTANTIATE_TEST_SUITE_P(Api, LabelRenderApiTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
