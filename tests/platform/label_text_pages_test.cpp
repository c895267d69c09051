// FreeType labels drawn from shared text pages show the pixels their own text textures showed: one scene of labels
// (sizes, colours, alignments, two lines, outlines, markup runs, a scaled label at a fractional place, a text that
// changes, one label removed and a new one taking its rectangle), and one of blends, tints and gradients, are drawn
// with text pages and with a texture per text, on both APIs, and the two frames are compared pixel for pixel.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/movie_data.h"
#include "platform/media/font_file.h"
#include "platform/media/font_manager.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/label_renderer.h"
#include "platform/render/text_pages.h"
#include "platform/render/texture2d.h"
#include "platform/render/texture_manager.h"
#include "tests/support/counting_engine.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/test_context.h"
#include "tests/support/test_font.h"

namespace kelo {
namespace {

constexpr int kSide = 256;

struct SceneLabel {
    const char* text;
    float x, y, w, h;
    int32_t size;
    uint32_t fill;
    uint8_t align;
    int16_t outline;
    uint32_t textColour;
    float scale;  // of the drawing state
    uint32_t blendType = 0, blendColour = 0;  // of the drawing state
};

// Element y runs down from the window's top.
const SceneLabel kScene[] = {
    {"Hello, kelo", 4, 4, 180, 40, 28, 0xFFFFFFFFu, 0, 0, 0, 1},
    {"Centred", 4, 50, 120, 36, 18, 0xFFFF6020u, 1 | 4, 0, 0, 1},
    {"Right, bottom", 130, 50, 120, 40, 12, 0xFF40FF40u, 2 | 8, 0, 0, 1},
    {"two\nlines", 4, 90, 100, 50, 16, 0xC08080FFu, 1, 0, 0, 1},
    {"Shadow", 110, 90, 100, 30, 20, 0xFFFFFFFFu, 0, 1, 0xFF0000FFu, 1},
    {"Soft", 110, 122, 100, 40, 22, 0xFFFFFF00u, 1, 9, 0xFF000000u, 1},
    {"<t>mark<b color=\"ff00ffff\">up</b> runs</t>", 4, 150, 150, 30, 16, 0xFFFFFFFFu, 0, 0, 0, 1},
    {"Changes", 160, 150, 90, 30, 16, 0xFFFFC0C0u, 0, 0, 0, 1},
    {"Removed label", 4, 190, 120, 24, 16, 0xFFFFFFFFu, 0, 0, 0, 1},
    {"Scaled", 150.5f, 186.25f, 60, 24, 14, 0xFFA0FFA0u, 0, 0, 0, 1.5f},
};
constexpr size_t kChanged = 7, kRemoved = 8;

// Labels drawn with each blend of the drawing state (additive, multiply, screen, a gradient to a second colour, a
// two-colour tint), over a label under them and with outlines: the texels a text samples feed every blend.
const SceneLabel kBlendScene[] = {
    {"UNDER IT ALL", 0, 0, 256, 256, 44, 0xFF3080C0u, 0, 0, 0, 1},
    {"Additive", 6, 8, 200, 40, 28, 0xC0FF8040u, 0, 0, 0, 1, 0x1, 0},
    {"Multiply", 20, 24, 200, 40, 28, 0xFFFFFF00u, 0, 0, 0, 1, 0x100, 0},
    {"Screen", 120, 14, 130, 40, 28, 0xFF00FFFFu, 0, 0, 0, 1, 0x200, 0},
    {"Gradient", 6, 60, 200, 40, 28, 0xFFFFFFFFu, 0, 0, 0, 1, 0x20, 0xFF0000FFu},
    {"Tinted", 6, 100, 200, 40, 28, 0xFFFFC080u, 0, 1, 0xFF00FF00u, 1, 0, 0xFF204060u},
    {"Soft add", 6, 140, 200, 50, 28, 0x80FFFFFFu, 1, 9, 0xFFFF0000u, 1, 0x1, 0},
    {"Screened", 60.5f, 190.25f, 120, 40, 20, 0xFFFFFFFFu, 0, 2, 0xFF8080FFu, 1.25f, 0x200, 0},
};

// Labels whose texts change from round to round, each text taking its last one's rectangle when it fits: the end
// changes, grows, shrinks; the start changes; the middle changes with the glyphs after it in place, letters whose
// ink reaches over their neighbours' (f, j) on both sides of it; a letter whose ink reaches over its neighbour's
// (f, j, W) changes next to it; outlines, soft outlines, centred and right-aligned text, a second line, a text of
// other height; a label scaled at a fractional place, whose drawing reads the page's gutter around its text, its
// first, middle and last columns changing in turn; digits changing above descenders elsewhere in their text, then a
// letter with a descender, then one with none but taller.
constexpr size_t kRounds = 5;
struct ChangingLabel {
    SceneLabel scene;
    const char* texts[kRounds];
};
const ChangingLabel kChanging[] = {
    {{"", 2, 2, 120, 24, 16, 0xFFFFFFFFu, 0, 0, 0, 1}, {"Score 17", "Score 18", "Score 9", "Score 10", "Score 10"}},
    {{"", 130, 2, 120, 24, 16, 0xFFFFC080u, 0, 0, 0, 1}, {"Aff", "Afj", "AfW", "Bfj", "BfjW"}},
    {{"", 2, 28, 120, 30, 20, 0xFFFFFFFFu, 0, 1, 0xFF0000FFu, 1}, {"Shade 1", "Shade 2", "Shade 22", "Shad", "Shade 2"}},
    {{"", 130, 28, 120, 36, 20, 0xFFFFFF00u, 0, 9, 0xFF000000u, 1}, {"Soft 1", "Soft 7", "Soft 71", "Soft 7", "Sofa"}},
    {{"", 2, 66, 120, 24, 16, 0xFF80FF80u, 1, 0, 0, 1}, {"Mid 100", "Mid 101", "Mid 111", "Mid 1", "Mid 4"}},
    {{"", 130, 66, 120, 24, 16, 0xFF8080FFu, 2, 0, 0, 1}, {"Right 5", "Right 6", "Right 66", "Right 6", "Right 7"}},
    {{"", 2, 94, 120, 50, 16, 0xFFFFFFFFu, 0, 0, 0, 1}, {"Two\nlines 1", "Two\nlines 2", "Two\nlimes 2", "Too\nlimes 2",
                                                          "Too\nlimes 2!"}},
    {{"", 130, 94, 120, 30, 16, 0xFFFFFFFFu, 0, 0, 0, 1}, {"ace", "acey", "Acey", "ace", "ac"}},
    {{"", 2, 150, 60, 24, 16, 0xFFFFFFFFu, 0, 2, 0xFFFF0000u, 1}, {"wrap it", "wrap at", "wrap", "wrap it up", "w"}},
    {{"", 130, 150, 120, 24, 16, 0xFFFFFFFFu, 0, 0, 0, 1}, {"af1jf 7", "af2jf 7", "af4jf 7", "af4jf 8", "bf4jf 8"}},
    {{"", 2, 180, 150, 30, 16, 0xFFFFFFFFu, 1, 1, 0xFF0000FFu, 1},
     {"L01 F17 fjf", "L01 F18 fjf", "L01 F28 fjf", "L02 F28 fjf", "L02 F28 fjW"}},
    {{"", 160.5f, 212.25f, 60, 20, 12, 0xFFFFFFFFu, 0, 0, 0, 1.5f},
     {"7 ab 1", "8 ab 1", "8 ab 2", "8 xb 2", "8 xb 22"}},
    {{"", 130, 124, 120, 24, 16, 0xFFC0FFFFu, 0, 0, 0, 1}, {"gy 17 x", "gy 18 x", "gy 18 y", "gj 18 y", "gj 18 T"}},
};

struct LabelTextPagesLabel {
    explicit LabelTextPagesLabel(const SceneLabel& s) : scene(s) {
        holder.element = NewElement(kTagLabel);
        ElementLabel& e = Element();
        e.width = s.w;
        e.height = s.h;
        e.fontSize = s.size;
        e.fillColor = s.fill;
        e.textAlign = s.align;
        e.outlineThickness = s.outline;
        e.textColor = s.textColour;
        SetText(s.text);
    }
    ElementLabel& Element() { return *static_cast<ElementLabel*>(holder.element); }
    void SetText(const std::string& text) {
        holder.extra.assign(text.c_str(), text.c_str() + text.size() + 1);
        renderer.Update(&holder);
    }
    SceneLabel scene;
    ElementHolder holder;
    LabelRenderer renderer;
};

class LabelTextPagesTest : public ::testing::TestWithParam<GlApi> {
protected:
    void SetUp() override {
        std::string reason;
        if (!gl_.Create(GetParam(), kSide, kSide, &reason)) GTEST_SKIP() << reason;
        platform_.screenWidth = kSide;
        platform_.screenHeight = kSide;
        scope_.reset(new ScopedContext(&platform_));
        glEnable(GL_BLEND);
        glDisable(GL_DITHER);
        FontEntry* entry = GetFontEntry();
        if (!entry || entry->faces.empty()) {
            ResetFontListForTesting();
            ASSERT_EQ(loadFontFile(kTestFontPath, "DejaVuSans"), 1);
        }
        fonts_.reset(new FontMgr);
        engine_ = CountingEngine::Create();
        ASSERT_NE(engine_, nullptr);
        renderer_.reset(new KeloRenderer(engine_));
    }
    void TearDown() override {
        renderer_.reset();
        fonts_.reset();
        scope_.reset();
    }

    // What one drawing of the scene shows, and what it took.
    struct Frame {
        std::vector<uint8_t> pixels;
        size_t draws = 0;
        size_t livePages = 0;
        TextPages::Place removed, added;  // the rectangles of the removed label's text and of its successor's
    };

    static TextPages::Place PlaceOf(TextureMgr& mgr, const LabelRenderer& label) {
        const Tex2D* payload = mgr.Get(TextureMgr::HandleType(label.TextTexture()));
        return payload ? payload->textPlace : TextPages::Place();
    }

    // kScene, with its changes, or another scene as it is.
    Frame Draw(bool pages, const SceneLabel* scene = kScene, size_t count = std::size(kScene)) {
        Frame frame;
        TextureMgr mgr(64);
        mgr.SetTextRenderer(LabelRenderer::LoadTextEntry);
        mgr.SetTextPages(pages);
        std::vector<std::unique_ptr<LabelTextPagesLabel>> labels;
        for (size_t i = 0; i < count; ++i) labels.emplace_back(new LabelTextPagesLabel(scene[i]));
        if (scene == kScene) {
            labels[kChanged]->SetText("Changed!");
            frame.removed = PlaceOf(mgr, labels[kRemoved]->renderer);
            labels[kRemoved]->renderer.Reset();
            SceneLabel added = kScene[kRemoved];
            added.text = "New label";
            labels[kRemoved].reset(new LabelTextPagesLabel(added));
            frame.added = PlaceOf(mgr, labels[kRemoved]->renderer);
        }
        Shoot(labels, &frame);
        frame.livePages = mgr.GetTextPages().LivePages();
        for (auto& l : labels) l->renderer.Reset();
        return frame;
    }

    // Every round, each label given its text of that round, then drawn.
    std::vector<Frame> DrawRounds(bool pages, const ChangingLabel* changing, size_t count) {
        std::vector<Frame> frames;
        TextureMgr mgr(64);
        mgr.SetTextRenderer(LabelRenderer::LoadTextEntry);
        mgr.SetTextPages(pages);
        std::vector<std::unique_ptr<LabelTextPagesLabel>> labels;
        for (size_t i = 0; i < count; ++i) labels.emplace_back(new LabelTextPagesLabel(changing[i].scene));
        for (size_t round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < count; ++i) labels[i]->SetText(changing[i].texts[round]);
            frames.emplace_back();
            Shoot(labels, &frames.back());
            frames.back().livePages = mgr.GetTextPages().LivePages();
        }
        for (auto& l : labels) l->renderer.Reset();
        return frames;
    }

    // Draws the labels into the cleared window and reads it back.
    void Shoot(std::vector<std::unique_ptr<LabelTextPagesLabel>>& labels, Frame* frame) {
        gl_.Clear(Rgba{0, 0, 0, 0});
        engine_->calls.clear();
        renderer_->BeginFrame();
        for (auto& l : labels) {
            const float k = l->scene.scale;
            RenderState s;
            s.matrix[0] = k;
            s.matrix[4] = -k;
            s.matrix[6] = l->scene.x;
            s.matrix[7] = float(kSide) - l->scene.y;
            s.blendType = l->scene.blendType;
            s.blendColour = l->scene.blendColour;
            l->renderer.Render(s, s, &l->holder, renderer_.get(), 0, 0);
        }
        renderer_->EndFrame();
        frame->draws = engine_->calls.size();
        frame->pixels.resize(size_t(kSide) * kSide * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, frame->pixels.data());
    }

    // Both frames show the same pixels, and the scene draws something (at least `lit` pixels).
    static void ExpectSamePixels(const Frame& own, const Frame& shared, size_t least = 3000) {
        ASSERT_EQ(own.pixels.size(), shared.pixels.size());
        size_t lit = 0, differing = 0;
        int firstX = -1, firstY = -1;
        for (size_t i = 0; i < own.pixels.size(); i += 4) {
            if (own.pixels[i] | own.pixels[i + 1] | own.pixels[i + 2]) ++lit;
            if (std::memcmp(&own.pixels[i], &shared.pixels[i], 4) != 0) {
                if (differing++ == 0) firstX = int(i / 4 % kSide), firstY = int(i / 4 / kSide);
            }
        }
        EXPECT_GT(lit, least);
        EXPECT_EQ(differing, 0u) << "first at window pixel " << firstX << ", " << firstY;
    }

    GlTestContext gl_;
    TestContext platform_;
    std::unique_ptr<ScopedContext> scope_;
    std::unique_ptr<FontMgr> fonts_;
    CountingEngine* engine_ = nullptr;  // owned by the renderer
    std::unique_ptr<KeloRenderer> renderer_;
};

TEST_P(LabelTextPagesTest, PagesDrawThePixelsOfTextTexturesOfTheirOwnInFewDraws) {
    const Frame own = Draw(false);
    const Frame shared = Draw(true);
    EXPECT_EQ(own.livePages, 0u);
    EXPECT_EQ(shared.livePages, 1u);

    ExpectSamePixels(own, shared);

    // The new label's text took the rectangle the removed one gave back.
    EXPECT_NE(shared.removed.page, 0u);
    EXPECT_EQ(shared.added.page, shared.removed.page);
    EXPECT_EQ(shared.added.x, shared.removed.x);
    EXPECT_EQ(shared.added.y, shared.removed.y);

    // One texture for every label, outline copy and run: the batch merges them all.
    EXPECT_GT(own.draws, 10u);
    EXPECT_EQ(shared.draws, 1u);
}

// Pages hold two bytes a texel (grey, alpha): what blends, tints and gradients make of a text's texels is what
// they make of its own RGBA texture's.
TEST_P(LabelTextPagesTest, BlendsTintsAndGradientsOfTextsOnPagesDrawThePixelsOfTheirOwnTextures) {
    const Frame own = Draw(false, kBlendScene, std::size(kBlendScene));
    const Frame shared = Draw(true, kBlendScene, std::size(kBlendScene));
    EXPECT_EQ(shared.livePages, 1u);
    ExpectSamePixels(own, shared);
}

// A changed text that takes its last text's rectangle keeps that text's texels where the two agree and redraws the
// rest: every round of changes draws the pixels of texts drawn whole into textures of their own.
TEST_P(LabelTextPagesTest, ChangedTextsRedrawnWhereTheyDifferDrawThePixelsOfTheirOwnTextures) {
    const std::vector<Frame> own = DrawRounds(false, kChanging, std::size(kChanging));
    const std::vector<Frame> shared = DrawRounds(true, kChanging, std::size(kChanging));
    ASSERT_EQ(own.size(), kRounds);
    ASSERT_EQ(shared.size(), kRounds);
    for (size_t round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(shared[round].livePages, 1u);
        ExpectSamePixels(own[round], shared[round], 1500);
    }
}

// A label draws its text texture's record and frame as its layout met them only while no entry has dropped its
// record since: after every texture is unloaded, one label's entry is unloaded, or each is loaded again over what
// it had, the scene draws as before (the labels' entries loaded again where needed), with pages and without.
TEST_P(LabelTextPagesTest, LabelsWhoseTextureEntriesWereUnloadedOrLoadedAgainDrawAsBefore) {
    enum Way { kUnloadAll, kUnloadOne, kLoadAgain };
    for (const bool pages : {false, true}) {
        for (const Way way : {kUnloadAll, kUnloadOne, kLoadAgain}) {
            SCOPED_TRACE(::testing::Message() << "pages " << pages << " way " << int(way));
            TextureMgr mgr(64);
            mgr.SetTextRenderer(LabelRenderer::LoadTextEntry);
            mgr.SetTextPages(pages);
            std::vector<std::unique_ptr<LabelTextPagesLabel>> labels;
            for (const SceneLabel& scene : kScene) labels.emplace_back(new LabelTextPagesLabel(scene));
            Frame before, after;
            Shoot(labels, &before);
            const uint64_t dropped = TextureMgr::DroppedRecords();
            if (way == kUnloadAll) mgr.UnloadAll();
            for (auto& l : labels) {
                TextureMgr::Entry* entry = mgr.GetEntry(TextureMgr::HandleType(l->renderer.TextTexture()));
                if (!entry) continue;
                if (way == kUnloadOne) {
                    mgr.Unload(*entry);
                    break;
                }
                if (way == kLoadAgain) {
                    ASSERT_TRUE(LoadTextureEntry(*entry));
                }
            }
            EXPECT_GT(TextureMgr::DroppedRecords(), dropped);
            Shoot(labels, &after);
            ExpectSamePixels(before, after);
            for (auto& l : labels) l->renderer.Reset();
        }
    }
}

// Reading a text entry's pixels back reads its own rectangle of the page.
TEST_P(LabelTextPagesTest, ReadPixelsOfATextOnAPageGivesItsOwnTexels) {
    std::vector<uint8_t> texels[2];
    for (const bool pages : {false, true}) {
        TextureMgr mgr(64);
        mgr.SetTextRenderer(LabelRenderer::LoadTextEntry);
        mgr.SetTextPages(pages);
        TextureParams params;
        params.kind = kTextureText;
        params.width = 100;
        params.height = 30;
        params.fontSize = 16;
        TextureMgr::HandleType h = mgr.Acquire("Read me", params);
        ASSERT_NE(mgr.GetTexture(h), nullptr);
        TextureMgr::Entry* entry = mgr.GetEntry(h);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->resource->textPlace.page != 0, pages);
        const float* rect = entry->resource->textRect;
        ASSERT_GT(rect[2] * rect[3], 100.0f);
        texels[pages].resize(size_t(rect[2] * rect[3]) * 4);
        ASSERT_TRUE(mgr.ReadPixels(*entry, texels[pages].data()));
        mgr.Release(h);
    }
    EXPECT_EQ(texels[0], texels[1]);
}

// Texts fill shelves page after page; each keeps its texels; given back, the pages let their textures go, and the
// next text starts an emptied page again.
TEST_P(LabelTextPagesTest, PagesFillUpKeepEachTextAndEmptyWhenGivenBack) {
    TextPages pages;
    constexpr uint32_t kW = 300, kH = 100, kPitch = 512, kRows = 128;
    std::vector<TextPages::Place> places;
    // Texel (x, y) of text i: grey i, alpha (x + y) % 256.
    const auto texel = [](uint32_t i, uint32_t x, uint32_t y) { return uint16_t((x + y) % 256 << 8 | i); };
    for (uint32_t i = 0; i < 64; ++i) {
        std::vector<uint16_t> image(size_t(kPitch) * kRows, 0);
        for (uint32_t y = 0; y < kH; ++y)
            for (uint32_t x = 0; x < kW; ++x) image[size_t(y) * kPitch + x] = texel(i, x, y);
        TextPages::Place place;
        ASSERT_TRUE(pages.Put(image.data(), kPitch, kRows, kW, kH, &place)) << i;
        places.push_back(place);
    }
    // 302 x 102 with the gutter: three to a shelf of 104 rows, nine shelves to a page of 1024.
    ASSERT_EQ(pages.Side(), 1024u);
    EXPECT_EQ(pages.LivePages(), 3u);
    for (uint32_t i : {0u, 26u, 27u, 63u}) {
        const TextPages::Place& p = places[i];
        EXPECT_EQ(p.page, i / 27 + 1);
        ASSERT_NE(pages.Record(p.page), nullptr);
        std::vector<uint32_t> read(size_t(kW) * kH);
        ASSERT_TRUE(pages.Read(p, read.data()));
        for (uint32_t y = 0; y < kH; y += 33) {
            for (const uint32_t x : {0u, kW - 1}) {
                const uint16_t t = texel(i, x, y);
                EXPECT_EQ(read[size_t(y) * kW + x], uint32_t(t >> 8) << 24 | (t & 0xFFu) * 0x010101u) << i << " row " << y;
            }
        }
    }
    // A rectangle given back is taken again by the next text of its size.
    const TextPages::Place freed = places[30];
    pages.Free(freed);
    std::vector<uint16_t> image(size_t(kPitch) * kRows, 0xFFFFu);
    ASSERT_TRUE(pages.Put(image.data(), kPitch, kRows, kW - 10, kH - 4, &places[30]));
    EXPECT_EQ(places[30].page, freed.page);
    EXPECT_EQ(places[30].x, freed.x);
    EXPECT_EQ(places[30].y, freed.y);
    for (const TextPages::Place& p : places) pages.Free(p);
    EXPECT_EQ(pages.LivePages(), 0u);
    TextPages::Place again;
    ASSERT_TRUE(pages.Put(image.data(), kPitch, kRows, kW, kH, &again));
    EXPECT_EQ(again.page, 1u);
    EXPECT_EQ(pages.LivePages(), 1u);
    pages.Free(again);
}

// A text that takes the very rectangle the text before it gave back, redrawn in some columns and finished in those
// only, leaves the page's texels around it, gutter included, as a text drawn and finished whole there does, and so
// does one whose changed columns are drawn apart and put there (PutColumns), in all rows or only in those where the
// two texts differ: first, middle, last, all and no columns, first, middle, last, all and no rows, with transparent
// padding right and below or without.
TEST_P(LabelTextPagesTest, TextsFinishedInSomeColumnsLeaveTheGutterOfTextsFinishedWhole) {
    constexpr uint32_t kW = 30, kH = 10;
    // Texel (x, y) of the first text, and of the second: the first's but in the changed columns and rows.
    const auto texel = [](uint32_t text, uint32_t x, uint32_t y) { return uint16_t((x * 7 + y) % 256 << 8 | text); };
    const std::pair<uint32_t, uint32_t> spans[] = {{0, 4}, {11, 19}, {26, 30}, {0, 30}, {12, 12}};
    const std::pair<uint32_t, uint32_t> rowSpans[] = {{0, kH}, {0, 3}, {4, 7}, {6, kH}, {5, 5}};
    for (const auto& span : spans) {
        for (const auto& rows : rowSpans) {
            for (const bool wider : {false, true}) {
                for (const bool taller : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << span.first << " to " << span.second << " rows " << rows.first << " to "
                                 << rows.second << " wider " << wider << " taller " << taller);
                    const auto second = [&](uint32_t x, uint32_t y) {
                        const bool changed = x >= span.first && x < span.second && y >= rows.first && y < rows.second;
                        return texel(changed ? 2 : 1, x, y);
                    };
                    // Each way's texels with the gutter: whole, in part, put apart in all rows, in the changed ones.
                    std::vector<uint32_t> around[4];
                    for (const int way : {0, 1, 2, 3}) {
                        TextPages pages;
                        TextPages::Place place;
                        uint32_t pitch = 0;
                        // Texts before it, so that its gutter lies inside the page: a shelf above, one left of it.
                        for (const uint32_t h : {40u, kH}) {
                            ASSERT_NE(pages.Begin(20, h, &place, &pitch), nullptr);
                            pages.Finish(place, false, false);
                        }
                        uint16_t* text = pages.Begin(kW, kH, &place, &pitch);
                        ASSERT_NE(text, nullptr);
                        for (uint32_t y = 0; y < kH; ++y) {
                            for (uint32_t x = 0; x < kW; ++x) text[size_t(y) * pitch + x] = texel(1, x, y);
                        }
                        if (way > 0) {
                            pages.Finish(place, wider, taller);
                            std::vector<int32_t> drawn = {1, 2, 3}, was;
                            pages.Free(place, &drawn);
                            const TextPages::Place before = place;
                            text = pages.Begin(kW, kH, &place, &pitch, &was);
                            ASSERT_NE(text, nullptr);
                            ASSERT_EQ(was, (std::vector<int32_t>{1, 2, 3}));  // the very rectangle
                            ASSERT_EQ(place.x, before.x);
                            ASSERT_EQ(place.y, before.y);
                            if (way == 1) {
                                for (uint32_t y = 0; y < kH; ++y) {
                                    for (uint32_t x = span.first; x < span.second; ++x) {
                                        text[size_t(y) * pitch + x] = second(x, y);
                                    }
                                }
                                pages.Finish(place, wider, taller, span.first, span.second);
                            } else {
                                // The columns apart, texel span.first of row 0 first; the page's own left as they
                                // were.
                                const uint32_t n = span.second - span.first;
                                std::vector<uint16_t> columns(size_t(std::max(n, 1u)) * kH);
                                for (uint32_t y = 0; y < kH; ++y) {
                                    for (uint32_t x = 0; x < n; ++x) {
                                        columns[size_t(y) * n + x] = second(span.first + x, y);
                                    }
                                }
                                if (way == 2) {
                                    pages.PutColumns(place, columns.data(), n, wider, taller, span.first, span.second);
                                } else {
                                    pages.PutColumns(place, columns.data(), n, wider, taller, span.first, span.second,
                                                     rows.first, rows.second);
                                }
                            }
                        } else {
                            for (uint32_t y = 0; y < kH; ++y) {
                                for (uint32_t x = 0; x < kW; ++x) text[size_t(y) * pitch + x] = second(x, y);
                            }
                            pages.Finish(place, wider, taller);
                        }
                        ASSERT_GT(place.x, 1u);
                        ASSERT_GT(place.y, 1u);
                        around[way].resize(size_t(kW + 2) * (kH + 2));
                        const TextPages::Place gutter{place.page, place.x - 1, place.y - 1, kW + 2, kH + 2};
                        ASSERT_TRUE(pages.Read(gutter, around[way].data()));
                    }
                    EXPECT_EQ(around[1], around[0]);
                    EXPECT_EQ(around[2], around[0]);
                    EXPECT_EQ(around[3], around[0]);
                }
            }
        }
    }
}

// Labels whose texts change every frame, more than a page holds, drawn in the order they changed: each text stays
// where its label's last one lay, and those that grow and no longer fit there move together, so the frame's draws
// keep merging. Numbers of 1, then 2, then 3 digits: the texts grow twice.
TEST_P(LabelTextPagesTest, ChangingTextsOfManyLabelsKeepMergingIntoFewDraws) {
    TextureMgr mgr(64);
    mgr.SetTextRenderer(LabelRenderer::LoadTextEntry);
    constexpr int kLabels = 600;
    std::vector<std::unique_ptr<LabelTextPagesLabel>> labels;
    const SceneLabel scene = {"", 0, 0, 200, 24, 16, 0xFFFFFFFFu, 0, 0, 0, 1};
    for (int k = 0; k < kLabels; ++k) labels.emplace_back(new LabelTextPagesLabel(scene));
    for (const int frame : {8, 9, 10, 11, 99, 100, 101}) {
        char text[32];
        for (int k = 0; k < kLabels; ++k) {
            std::snprintf(text, sizeof text, "Label %04d %9d", k, frame);
            labels[size_t(k)]->SetText(text);
        }
        engine_->calls.clear();
        renderer_->BeginFrame();
        RenderState s;
        for (auto& l : labels) l->renderer.Render(s, s, &l->holder, renderer_.get(), 0, 0);
        renderer_->EndFrame();
        EXPECT_GE(mgr.GetTextPages().LivePages(), 2u) << frame;
        EXPECT_LE(engine_->calls.size(), 6u) << frame;
    }
    for (auto& l : labels) l->renderer.Reset();
}

INSTANTIATE_TEST_SUITE_P(Api, LabelTextPagesTest, ::testing::Values(GlApi::kES2, GlApi::kES1),
                         [](const ::testing::TestParamInfo<GlApi>& info) { return GlApiName(info.param); });

}  // namespace
}  // namespace kelo
