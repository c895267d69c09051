// The FreeType text layer over Debian's DejaVu Sans: UTF-8 decoding, the glyph cache, layout, line breaking and
// drawing into pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/font_file.h"
#include "platform/media/glyph_cache.h"
#include "platform/media/text_layout.h"
#include "platform/media/utf8_decode.h"
#include "tests/support/test_context.h"
#include "tests/support/test_font.h"

namespace kelo {
namespace {

TEST(Utf8DecodeTest, DecodesAndReplacesBadSequences) {
    struct Case {
        const char* text;
        std::vector<uint64_t> expected;
    } cases[] = {
        {"Ab", {0x41, 0x62}},
        {"\xC3\xA9", {0xE9}},
        {"\xE2\x82\xAC!", {0x20AC, 0x21}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"a\xE2\x82", {0x61, 0xFFFD}},  // cut at the end: replaced, the text ends
        {"\x80z", {0xFFFD, 0x7A}},      // a lone continuation byte: one byte consumed
        {"\xF8\xFFq", {0xFFFD, 0xFFFD, 0x71}},
        {"\xC3(", {0xC0 | 0x28}},  // continuation bytes are not checked
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeUtf8(c.text), c.expected) << c.text;
    EXPECT_TRUE(decodeUtf8(nullptr).empty());
}

GlyphInfo InkedGlyph() {
    GlyphInfo g;
    auto b = std::make_shared<GlyphBitmap>();
    b->xMax = b->yMax = 1;
    b->coverage = {255};
    g.bitmap = b;
    return g;
}

TEST(GlyphCacheTest, The1025thGlyphEvictsTheLeastRecentlyUsedOne) {
    GlyphCache cache;
    std::vector<std::weak_ptr<const GlyphBitmap>> bitmaps;
    GlyphInfo pinned;  // a layout holding glyph 3
    for (uint64_t cp = 0; cp < 1024; ++cp) {
        GlyphInfo g = InkedGlyph();
        bitmaps.push_back(g.bitmap);
        if (cp == 3) pinned = g;
        cache.Put(GlyphKey{cp, 12, 0}, g);
    }
    GlyphInfo out;
    ASSERT_TRUE(cache.Get(GlyphKey{0, 12, 0}, out));  // 0 becomes the most recent, 1 the least
    out = GlyphInfo();
    cache.Put(GlyphKey{1024, 12, 0}, InkedGlyph());
    EXPECT_EQ(cache.Size(), 1024u);
    EXPECT_FALSE(cache.Get(GlyphKey{1, 12, 0}, out));
    EXPECT_TRUE(bitmaps[1].expired());  // freed with its entry
    EXPECT_TRUE(cache.Get(GlyphKey{0, 12, 0}, out));
    for (uint64_t cp = 1025; cp < 1030; ++cp) cache.Put(GlyphKey{cp, 12, 0}, InkedGlyph());
    EXPECT_FALSE(cache.Get(GlyphKey{3, 12, 0}, out));
    EXPECT_TRUE(bitmaps[2].expired());
    EXPECT_FALSE(bitmaps[3].expired());  // evicted, but still held by its user
    EXPECT_EQ(pinned.bitmap->coverage[0], 255);
    // Keys differ by size and outline.
    EXPECT_FALSE(cache.Get(GlyphKey{0, 13, 0}, out));
    EXPECT_FALSE(cache.Get(GlyphKey{0, 12, 64}, out));
}

class FreeTypeTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestContext context;
        ScopedContext scoped(&context);
        ResetFontListForTesting();
        ASSERT_EQ(loadFontFile(kTestFontPath, "DejaVuSans"), 1);
        ASSERT_NE(GetFontEntry(), nullptr);
        ASSERT_FALSE(GetFontEntry()->faces.empty());
    }

    struct Laid {
        std::unique_ptr<TextLayout, void (*)(TextLayout*)> layout{nullptr, freeTextLayout};
        int32_t bounds[4] = {};
        int32_t metrics[2] = {};
    };
    static Laid Lay(const char* text, int32_t maxWidth, int32_t size = 20, float outline = 0) {
        Laid laid;
        const int32_t alignSize[2] = {0, size};
        const int32_t colour[2] = {255, 0};
        laid.layout.reset(layoutText(nullptr, decodeUtf8(text), nullptr, 0, 0, maxWidth, 1000, 0, outline, alignSize,
                                     colour, laid.bounds, laid.metrics));
        return laid;
    }
    static std::u32string LineText(const TextLine& line) {
        std::u32string s;
        for (const PlacedGlyph& g : line.glyphs) s += char32_t(g.codePoint);
        return s;
    }
};

TEST_F(FreeTypeTextTest, LoadsOnlyTheFirstFont) {
    EXPECT_EQ(loadFontFile("missing.ttf", "Other"), 1);
    EXPECT_FALSE(GetFontEntry()->faces.empty());
}

TEST_F(FreeTypeTextTest, LineFeedsStartLinesAndBlankLinesTakeNoRoom) {
    Laid crlf = Lay("A\r\nB", 1000);
    ASSERT_EQ(crlf.layout->lines.size(), 2u);
    EXPECT_EQ(LineText(crlf.layout->lines[0]), U"A");
    EXPECT_EQ(LineText(crlf.layout->lines[1]), U"B");
    Laid blank = Lay("A\n\nB", 1000);
    ASSERT_EQ(blank.layout->lines.size(), 2u);
    const TextLine& a = blank.layout->lines[0];
    EXPECT_GT(a.lineHeight, 0);
    EXPECT_EQ(blank.layout->lines[1].y, a.y + a.lineHeight);
    EXPECT_EQ(crlf.layout->lines[1].y, blank.layout->lines[1].y);
}

TEST_F(FreeTypeTextTest, TwoWordsBreakAfterTheSpace) {
    Laid whole = Lay("ab cd", 1000);
    ASSERT_EQ(whole.layout->lines.size(), 1u);
    const auto& g = whole.layout->lines[0].glyphs;
    const int32_t spaceX = g[2].x;
    Laid broken = Lay("ab cd", spaceX + 1);
    ASSERT_EQ(broken.layout->lines.size(), 2u);
    const TextLine& first = broken.layout->lines[0];
    const TextLine& second = broken.layout->lines[1];
    EXPECT_EQ(LineText(first), U"ab ");
    EXPECT_EQ(LineText(second), U"cd");
    EXPECT_GE(second.x0, 0);
    EXPECT_LE(second.x0, 2);
    EXPECT_EQ(second.y, first.y + first.lineHeight);
    EXPECT_EQ(second.y0, first.y0 + first.lineHeight);
    EXPECT_EQ(broken.bounds[3], second.y1);
}

TEST_F(FreeTypeTextTest, ALongWordBreaksAfterTheLastGlyphThatFits) {
    Laid whole = Lay("HHHH", 1000);
    const auto& g = whole.layout->lines[0].glyphs;
    const int32_t secondRight = g[1].x + g[1].glyph.bitmap->xMax;
    Laid two = Lay("HHHH", secondRight);
    ASSERT_GE(two.layout->lines.size(), 2u);
    EXPECT_EQ(LineText(two.layout->lines[0]), U"HH");
    const int32_t firstRight = g[0].x + g[0].glyph.bitmap->xMax;
    Laid one = Lay("HHHH", firstRight);  // only the first glyph fits: not broken
    EXPECT_EQ(one.layout->lines.size(), 1u);
}

TEST_F(FreeTypeTextTest, NoInkLeftOfZeroAtALineStart) {
    for (const char* text : {"j", "\xCA\x9D"}) {  // letters that reach left of their pen at some sizes
        Laid laid = Lay(text, 1000, 40);
        ASSERT_EQ(laid.layout->lines.size(), 1u);
        const PlacedGlyph& p = laid.layout->lines[0].glyphs[0];
        EXPECT_GE(p.x + p.glyph.bitmap->xMin, 0);
        EXPECT_GE(laid.bounds[0], 0);
    }
}

TEST_F(FreeTypeTextTest, ACodePointNoFaceHasDrawsTheMissingGlyphShape) {
    Laid laid = Lay("\xEE\x80\x80", 1000, 30);  // U+E000, private use
    ASSERT_EQ(laid.layout->lines.size(), 1u);
    const auto& bitmap = *laid.layout->lines[0].glyphs[0].glyph.bitmap;
    int inked = 0;
    for (uint8_t c : bitmap.coverage) inked += c > 128;
    EXPECT_GT(inked, 10);
}

TEST_F(FreeTypeTextTest, DrawingWritesGreyOfCoverageOrOpaquePixels) {
    Laid laid = Lay("I", 1000, 20);
    const int32_t w = laid.bounds[2] - laid.bounds[0], h = laid.bounds[3] - laid.bounds[1];
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 10);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0);
    const int32_t alignSize[2] = {0, 20};
    for (int32_t m : {0, 255}) {
        std::fill(pixels.begin(), pixels.end(), 0);
        const int32_t colour[2] = {255, m};
        layoutText(laid.layout.get(), {}, pixels.data(), 0, -laid.bounds[1], w, h, w, 0, alignSize, colour, laid.bounds,
                   nullptr);
        const uint32_t centre = pixels[size_t(h / 2) * w + size_t(w / 2)];
        EXPECT_EQ(centre, 0xFFFFFFFFu);  // the stem: full coverage, white
        int written = 0;
        for (uint32_t p : pixels) {
            written += p != 0;
            if (p && m == 0) {
                EXPECT_EQ(p & 0xFF, p >> 24);  // premultiplied white: grey = alpha
            } else if (p) {
                EXPECT_EQ(p >> 24, 0xFFu);
            }
        }
        EXPECT_GE(written, h);
    }
}

// White text drawn over what a buffer holds: each glyph in turn writes its coverage into every channel where it has
// ink, leaving the rest, and nothing outside the box. Glyphs that overlap (f, j, W at 40 px) and a box that cuts one.
TEST_F(FreeTypeTextTest, WhiteTextWritesEachGlyphsInkOverWhatIsThere) {
    for (const char* text : {"fjWAVfff", "Wj", "a"}) {
        Laid laid = Lay(text, 1000, 40);
        ASSERT_EQ(laid.layout->lines.size(), 1u);
        const TextLine& line = laid.layout->lines[0];
        const int32_t w = laid.bounds[2] - laid.bounds[0] - 3, h = laid.bounds[3] - laid.bounds[1], pitch = w + 5;
        ASSERT_GT(w, 8);
        std::vector<uint32_t> pixels(size_t(pitch) * size_t(h + 1)), expected;
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u);  // what was there
        expected = pixels;
        const int32_t shift = -laid.bounds[1];
        for (const PlacedGlyph& p : line.glyphs) {
            const GlyphBitmap& b = *p.glyph.bitmap;
            const int32_t bw = b.xMax - b.xMin, column = p.x - line.x0 + p.glyph.left;
            const int32_t row = shift + line.y + laid.layout->maxAscender - p.glyph.top;
            for (int32_t r = 0; r < b.yMax - b.yMin; ++r) {
                for (int32_t c = 0; c < bw; ++c) {
                    const uint8_t g = b.coverage[size_t(r) * size_t(bw) + size_t(c)];
                    const int32_t X = column + c, Y = row + r;
                    if (g && X >= 0 && X < w && Y >= 0 && Y < h) expected[size_t(Y) * pitch + size_t(X)] = g * 0x01010101u;
                }
            }
        }
        const int32_t alignSize[2] = {0, 40};
        const int32_t colour[2] = {255, 0};
        layoutText(laid.layout.get(), {}, pixels.data(), 0, shift, w, h, pitch, 0, alignSize, colour, laid.bounds,
                   nullptr);
        EXPECT_EQ(pixels, expected) << text;
    }
}

// Text drawn into two-byte texels (grey, alpha) from its list of glyph drawings holds what the four-byte pixels
// hold: every pixel grey, its grey and alpha those of the two-byte texel. Over grey texels already there, white and
// grey text of coverage alpha, opaque text, outlines and their plain glyphs, each alignment, and a box that cuts
// glyphs. Drawn in some columns only (from columns 1 to 24 on, to the end or over 1 to 7 columns: glyph rows cut to
// widths of each kind at either side), the texels outside them keep what was there and the rest are as drawn whole.
TEST_F(FreeTypeTextTest, TwoByteTexelsHoldTheGreyAndAlphaOfFourBytePixels) {
    const int32_t colours[][2] = {{255, 0}, {0, 0}, {128, 0}, {255, 255}, {77, 255}};
    const auto before = [](size_t i) { return uint16_t(uint32_t(i * 91 % 256) << 8 | uint32_t(i * 37 % 256)); };
    for (const char* text : {"fjWAVfff", "Ag two\nlines"}) {
        for (const float outline : {0.0f, 2.0f}) {
            Laid laid = Lay(text, 1000, 30, outline);
            const int32_t w = laid.bounds[2] - laid.bounds[0] - 2, h = laid.bounds[3] - laid.bounds[1] - 1;
            const int32_t pitch = w + 3;
            ASSERT_GT(w, 8);
            for (const int32_t align : {0, 1, 2}) {
                for (const auto& colour : colours) {
                    std::vector<uint32_t> four(size_t(pitch) * size_t(h));
                    std::vector<uint16_t> two(four.size());
                    std::vector<std::vector<uint16_t>> parts;  // drawn in columns spans[k]
                    std::vector<std::pair<int32_t, int32_t>> spans;
                    for (int32_t from = 1; from <= std::min(w - 1, 24); ++from) {
                        spans.emplace_back(from, w);
                        spans.emplace_back(from, from + 1 + from % 7);
                    }
                    for (size_t i = 0; i < four.size(); ++i) {  // what was there: grey g of alpha a
                        two[i] = before(i);
                        four[i] = uint32_t(two[i] >> 8) << 24 | (two[i] & 0xFFu) * 0x010101u;
                    }
                    parts.assign(spans.size(), two);
                    const int32_t alignSize[2] = {align, 30};
                    for (const float drawn : {outline, 0.0f}) {
                        layoutText(laid.layout.get(), {}, four.data(), 0, -laid.bounds[1], w, h, pitch, drawn,
                                   alignSize, colour, laid.bounds, nullptr);
                        std::vector<GlyphDraw> draws;
                        listTextDraws(*laid.layout, -laid.bounds[1], h, drawn, alignSize, laid.bounds, &draws);
                        drawTextDraws(draws, two.data(), pitch, w, h, colour, 0, w);
                        for (size_t k = 0; k < parts.size(); ++k) {
                            drawTextDraws(draws, parts[k].data(), pitch, w, h, colour, spans[k].first, spans[k].second);
                        }
                    }
                    size_t changed = 0;
                    for (size_t i = 0; i < four.size(); ++i) {
                        const uint32_t grey = two[i] & 0xFFu, alpha = two[i] >> 8u;
                        const int32_t x = int32_t(i % size_t(pitch));
                        ASSERT_EQ(four[i], alpha << 24 | grey * 0x010101u)
                            << text << " outline " << outline << " align " << align << " colour " << colour[0]
                            << "/" << colour[1] << " at " << x << ", " << i / size_t(pitch);
                        for (size_t k = 0; k < parts.size(); ++k) {
                            const bool drawn = x >= spans[k].first && x < spans[k].second;
                            ASSERT_EQ(parts[k][i], drawn ? two[i] : before(i))
                                << text << " columns " << spans[k].first << " to " << spans[k].second;
                        }
                        changed += two[i] != before(i);
                    }
                    EXPECT_GT(changed, size_t(w));  // the text drew
                }
            }
        }
    }
}

// A letter asked for at one size, another, with an outline and at the first again: each answer is of its own key.
TEST_F(FreeTypeTextTest, AGlyphAskedForAgainAtAnotherSizeOrOutlineIsOfThatSizeOrOutline) {
    FontEntry* font = GetFontEntry();
    GlyphInfo first, other, outlined, again;
    ASSERT_TRUE(getGlyph(font, 'a', 20, 0, first));
    ASSERT_TRUE(getGlyph(font, 'a', 40, 0, other));
    ASSERT_TRUE(getGlyph(font, 'a', 20, 128, outlined));
    ASSERT_TRUE(getGlyph(font, 'a', 20, 0, again));
    EXPECT_GT(other.width, first.width + 5);
    EXPECT_GT(outlined.width, first.width + 2);
    EXPECT_EQ(again.width, first.width);
    EXPECT_EQ(again.advanceX, first.advanceX);
    EXPECT_EQ(again.bitmap, first.bitmap);
}

TEST_F(FreeTypeTextTest, OutlinedGlyphsAreWiderAndTheLayoutKeepsBothSets) {
    Laid plain = Lay("O", 1000, 20);
    Laid outlined = Lay("O", 1000, 20, 2.0f);
    const PlacedGlyph& p = outlined.layout->lines[0].glyphs[0];
    ASSERT_TRUE(p.plain.bitmap);
    EXPECT_EQ(p.plain.width, plain.layout->lines[0].glyphs[0].glyph.width);
    EXPECT_GE(p.glyph.width, p.plain.width + 3);
    EXPECT_EQ(outlined.layout->outline, 128);
    // A huge outline is held to the cap.
    Laid huge = Lay("O", 1000, 20, 1e9f);
    EXPECT_EQ(huge.layout->outline, kMaxOutlinePixels * 64);
    // A label element's outline width comes from the movie file: NaN (found by fuzzing) draws no outline.
    Laid nan = Lay("O", 1000, 20, std::nanf(""));
    EXPECT_EQ(nan.layout->outline, 0);
}

// More distinct glyphs than the cache holds: every placed bitmap stays valid until the layout is drawn.
TEST_F(FreeTypeTextTest, ALayoutOfMoreGlyphsThanTheCacheHoldsDrawsNoFreedBitmap) {
    std::string text;
    for (uint32_t cp = 0x4E00; cp < 0x4E00 + 1100; ++cp) {  // CJK: the last face's missing-glyph shape
        text += char(0xE0 | (cp >> 12));
        text += char(0x80 | ((cp >> 6) & 0x3F));
        text += char(0x80 | (cp & 0x3F));
    }
    Laid laid = Lay(text.c_str(), 400, 6);
    ASSERT_FALSE(laid.layout->lines.empty());
    std::vector<uint32_t> pixels(400 * 400, 0);
    const int32_t alignSize[2] = {0, 6};
    const int32_t colour[2] = {255, 0};
    layoutText(laid.layout.get(), {}, pixels.data(), 0, 0, 400, 400, 400, 0, alignSize, colour, laid.bounds, nullptr);
    for (const TextLine& l : laid.layout->lines)
        for (const PlacedGlyph& g : l.glyphs) ASSERT_TRUE(g.glyph.bitmap);
    EXPECT_EQ(GetFontEntry()->cache->Size(), GlyphCache::kCapacity);
}

// A layout's glyphs borrow the font's bitmaps: once those are freed (evicted from the cache, the font's last glyph
// of each letter another size), drawing the layout looks them up again and draws what it drew before.
TEST_F(FreeTypeTextTest, ALayoutWhoseBorrowedBitmapsWereFreedDrawsAsBefore) {
    Lay("Hello, Wj", 1000, 23);  // its glyphs made (evicting others: that layout holds its bitmaps)
    Laid laid = Lay("Hello, Wj", 1000, 23);
    ASSERT_TRUE(laid.layout->borrowed);
    const int32_t w = laid.bounds[2] - laid.bounds[0], h = laid.bounds[3] - laid.bounds[1];
    const int32_t alignSize[2] = {0, 23};
    const int32_t colour[2] = {255, 0};
    std::vector<uint32_t> before(size_t(w) * size_t(h)), after(before.size());
    layoutText(laid.layout.get(), {}, before.data(), 0, -laid.bounds[1], w, h, w, 0, alignSize, colour, laid.bounds,
               nullptr);
    const uint64_t freed = GlyphBitmap::freed;
    GlyphInfo other;
    for (uint64_t cp = 0x4E00; cp < 0x4E00 + GlyphCache::kCapacity + 8; ++cp) getGlyph(GetFontEntry(), cp, 5, 0, other);
    for (const char c : std::string("Hello, Wj")) getGlyph(GetFontEntry(), uint64_t(c), 6, 0, other);
    EXPECT_GT(GlyphBitmap::freed, freed + 8);
    layoutText(laid.layout.get(), {}, after.data(), 0, -laid.bounds[1], w, h, w, 0, alignSize, colour, laid.bounds,
               nullptr);
    EXPECT_FALSE(laid.layout->borrowed);
    EXPECT_EQ(after, before);
    EXPECT_GT(std::count(before.begin(), before.end(), 0xFFFFFFFFu), 20);
}

// What laying out at a width gives: the unbroken lines, each broken with findLineBreak again and again, every later
// line moved down by the height of each line a break adds.
std::vector<TextLine> BrokenOneBreakAtATime(std::vector<TextLine> lines, int32_t maxWidth) {
    for (size_t i = 0; i < lines.size(); ++i) {
        TextLine added;
        if (!findLineBreak(lines[i], maxWidth, added)) continue;
        const int32_t drop = added.lineHeight;
        lines.insert(lines.begin() + ptrdiff_t(i) + 1, std::move(added));
        for (size_t j = i + 2; j < lines.size(); ++j) {
            lines[j].y += drop;
            lines[j].y0 += drop;
            lines[j].y1 += drop;
        }
    }
    return lines;
}

TEST_F(FreeTypeTextTest, LinesBrokenInOnePassAreThoseOfOneBreakAtATime) {
    const char* texts[] = {
        "ab cd",
        "The quick brown fox jumps over the lazy dog",
        "  leading and trailing spaces  ",
        "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHH",
        "word HHHHHHHHHHHHHHHHHHHHHH word\nsecond line here\n\nafter a blank line, j\xCA\x9Dj",
        "a b c d e f g h i j k l m n o p q r s t u v w x y z",
        "mixed\r\nline ends and    runs of     spaces",
    };
    for (const char* text : texts) {
        Laid whole = Lay(text, INT32_MAX, 20, 0);
        for (int32_t width : {1, 5, 20, 37, 60, 101, 250}) {
            SCOPED_TRACE(testing::Message() << text << " at " << width);
            const std::vector<TextLine> expected = BrokenOneBreakAtATime(whole.layout->lines, width);
            Laid laid = Lay(text, width, 20, 0);
            const std::vector<TextLine>& lines = laid.layout->lines;
            ASSERT_EQ(lines.size(), expected.size());
            int32_t box[4] = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
            for (size_t i = 0; i < lines.size(); ++i) {
                const TextLine& a = lines[i];
                const TextLine& b = expected[i];
                EXPECT_EQ(LineText(a), LineText(b)) << i;
                EXPECT_EQ(std::vector<int32_t>({a.x0, a.y0, a.x1, a.y1, a.y, a.lineHeight}),
                          std::vector<int32_t>({b.x0, b.y0, b.x1, b.y1, b.y, b.lineHeight}))
                    << i;
                ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
                for (size_t k = 0; k < a.glyphs.size(); ++k) EXPECT_EQ(a.glyphs[k].x, b.glyphs[k].x) << i << " " << k;
                box[0] = std::min(box[0], b.x0);
                box[1] = std::min(box[1], b.y0);
                box[2] = std::max(box[2], b.x1);
                box[3] = std::max(box[3], b.y1);
            }
            EXPECT_EQ(std::vector<int32_t>(laid.bounds, laid.bounds + 4), std::vector<int32_t>(box, box + 4));
        }
    }
}

// Breaking once per pass searched each long line from its end and copied its rest: a 100 KB text took minutes and
// gigabytes. Now it is laid out in well under a second, into lines that fit.
TEST_F(FreeTypeTextTest, AHundredKilobyteTextIsLaidOutInWellUnderASecond) {
    std::string text;
    uint32_t state = 12345;
    while (text.size() < 100 * 1024) {
        state = state * 1103515245u + 12345u;
        const uint32_t r = (state >> 16) % 100;
        text += r < 2 ? "\n" : r < 4 ? std::string(60, 'H') : std::string(1 + r % 9, 'a' + char(r % 26));
        text += ' ';
    }
    // Processor time: a busy machine must not fail the test, and the old way took minutes of it.
    const std::clock_t start = std::clock();
    Laid laid = Lay(text.c_str(), 300, 16, 0);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    ASSERT_TRUE(laid.layout);
    EXPECT_GT(laid.layout->lines.size(), 1000u);
    // A text this long gets its glyphs line by line as the lines are drawn: every line here.
    for (TextLine& l : laid.layout->lines) placeTextLine(*laid.layout, l);
    size_t glyphs = 0, room = 0;
    for (const TextLine& l : laid.layout->lines) {
        glyphs += l.glyphs.size();
        room += l.glyphs.capacity();
    }
    EXPECT_GT(glyphs, 90u * 1024u);
    EXPECT_LE(room, 2 * glyphs);  // no line holds the room of the text after it
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(seconds, 5.0);  // the sanitizers' checks slow every access
#else
    EXPECT_LT(seconds, 1.0);
#endif
}

// Long texts (past textPlacedAtOnce) are laid out without their glyphs, which each line gets when it is drawn:
// placed, the lines, boxes, bounds, metrics and glyph drawings are those of the same text laid out at once.
TEST_F(FreeTypeTextTest, ALongTextLaysOutAsAShortOneWithItsLinesPlacedWhenDrawn) {
    std::string mixed;
    for (int i = 0; i < 40; ++i) mixed += i % 7 == 0 ? "\n" : i % 5 == 0 ? "HHHHHHHHHHHHHH " : "word  j\xCA\x9Dj ";
    const std::string texts[] = {
        "ab cd",
        "word HHHHHHHHHHHHHHHHHHHHHH word\nsecond line here\n\nafter a blank line, j\xCA\x9Dj",
        "  leading and trailing spaces  \r\n",
        "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH",
        "\n\nmixed\r\nline ends and    runs of     spaces\n",
        mixed,
        "ab cd\nefgh ab cd\nefgh ab cd\nefgh ",
    };
    struct Way {
        int32_t size;
        float outline;
        int32_t align;
    };
    for (const std::string& text : texts) {
        for (const Way way : {Way{20, 0, 0}, Way{13, 1.5f, 1}, Way{9, 0, 2}, Way{12, 0, 0}}) {
            for (int32_t width : {1, 20, 61, 100, 250, INT32_MAX}) {
                SCOPED_TRACE(testing::Message() << text << " size " << way.size << " at " << width);
                const size_t was = setTextPlacedAtOnceForTesting(SIZE_MAX);
                Laid whole = Lay(text.c_str(), width, way.size, way.outline);
                setTextPlacedAtOnceForTesting(0);
                Laid lines = Lay(text.c_str(), width, way.size, way.outline);
                setTextPlacedAtOnceForTesting(was);
                ASSERT_TRUE(whole.layout && lines.layout);
                EXPECT_EQ(std::vector<int32_t>(lines.bounds, lines.bounds + 4),
                          std::vector<int32_t>(whole.bounds, whole.bounds + 4));
                EXPECT_EQ(std::vector<int32_t>(lines.metrics, lines.metrics + 2),
                          std::vector<int32_t>(whole.metrics, whole.metrics + 2));
                EXPECT_EQ(lines.layout->maxAscender, whole.layout->maxAscender);
                ASSERT_EQ(lines.layout->lines.size(), whole.layout->lines.size());
                // Drawn through a band in the middle: only the lines it meets get glyphs, which draw as before.
                const int32_t alignSize[2] = {way.align, way.size};
                const int32_t band = (whole.bounds[3] - whole.bounds[1]) / 3;
                std::vector<GlyphDraw> expected, drawn;
                listTextDraws(*whole.layout, -band, band, way.outline, alignSize, whole.bounds, &expected);
                listTextDraws(*lines.layout, -band, band, way.outline, alignSize, lines.bounds, &drawn);
                ASSERT_EQ(drawn.size(), expected.size());
                for (size_t i = 0; i < drawn.size(); ++i) {
                    EXPECT_EQ(std::vector<int64_t>({int64_t(drawn[i].codePoint), drawn[i].column, drawn[i].row,
                                                    drawn[i].width, drawn[i].height}),
                              std::vector<int64_t>({int64_t(expected[i].codePoint), expected[i].column, expected[i].row,
                                                    expected[i].width, expected[i].height}))
                        << i;
                }
                for (size_t i = 0; i < lines.layout->lines.size(); ++i) {
                    TextLine& a = lines.layout->lines[i];
                    const TextLine& b = whole.layout->lines[i];
                    const bool met = b.y - band <= band && b.y - band + b.lineHeight >= 0;
                    EXPECT_EQ(a.glyphs.empty(), !met || b.glyphs.empty()) << i;
                    placeTextLine(*lines.layout, a);
                    EXPECT_EQ(LineText(a), LineText(b)) << i;
                    EXPECT_EQ(std::vector<int32_t>({a.x0, a.y0, a.x1, a.y1, a.y, a.lineHeight}),
                              std::vector<int32_t>({b.x0, b.y0, b.x1, b.y1, b.y, b.lineHeight}))
                        << i;
                    ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
                    for (size_t k = 0; k < a.glyphs.size(); ++k) {
                        EXPECT_EQ(a.glyphs[k].x, b.glyphs[k].x) << i << " " << k;
                        EXPECT_EQ(a.glyphs[k].glyph.bitmap, b.glyphs[k].glyph.bitmap) << i << " " << k;
                        EXPECT_EQ(a.glyphs[k].plain.bitmap, b.glyphs[k].plain.bitmap) << i << " " << k;
                    }
                }
            }
        }
    }
}

// Laying out a text of a megabyte for a label of 100 x 20: the work that grows with the text is a few words a
// glyph, and only the lines drawn hold glyphs, as many for 256 KiB as for 1 MiB.
TEST_F(FreeTypeTextTest, AMegabyteTextHoldsTheGlyphsOfTheLinesDrawnOnly) {
    size_t held[2] = {0, 0}, lines[2] = {0, 0};
    const size_t sizes[2] = {256 * 1024, 1024 * 1024};
    for (int i = 0; i < 2; ++i) {
        std::string text;
        while (text.size() < sizes[i]) text += "abcdefghij";  // no space: every line breaks inside the word
        Laid laid = Lay(text.c_str(), 100, 12, 0);
        ASSERT_TRUE(laid.layout);
        const int32_t alignSize[2] = {0, 12};
        std::vector<GlyphDraw> draws;
        listTextDraws(*laid.layout, 0, 20, 0, alignSize, laid.bounds, &draws);
        EXPECT_FALSE(draws.empty());
        lines[i] = laid.layout->lines.size();
        for (const TextLine& l : laid.layout->lines) held[i] += l.glyphs.capacity();
        EXPECT_LT(laid.layout->lines.back().glyphs.capacity(), 100u) << "no line holds the room of the rest";
    }
    EXPECT_GT(lines[0], 10000u);
    EXPECT_NEAR(double(lines[1]) / double(lines[0]), 4.0, 0.01);
    EXPECT_LT(held[1], 200u);
    EXPECT_EQ(held[1], held[0]);
}

TEST_F(FreeTypeTextTest, AOneLineAsciiTextLaysOutAndDrawsAsTheWholeLayoutDoes) {
    // Each text at each size, box width, alignment and row shift: the one-line path gives the bounds, metrics and
    // glyph drawings of the whole layout, or declines (line breaks, code points past ASCII, lines to break, no ink).
    struct Case {
        const char* text;
        bool oneLine;  // at a width of 400
    } cases[] = {
        {"Label 0001     12345", true},
        {"L0042 F00017 abcdefg", true},
        {"  leading and trailing  ", true},
        {"AV Wa To jjj ,,, ;;;", true},  // pairs whose ink overlaps, descenders, ink left of the pen
        {"a\rb", true},                  // a carriage return is skipped
        {"x", true},
        {" ", true},  // a glyph without ink
        {"two\nlines", false},
        {"caf\xC3\xA9", false},
        {"a line far too wide to fit in the box that holds it, so it breaks", false},
        {"", false},
    };
    const int32_t sizes[] = {12, 16, 31};
    const int32_t widths[] = {400, 90};
    OneLine line;
    for (const Case& c : cases) {
        for (const int32_t size : sizes) {
            for (const int32_t width : widths) {
                SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(size) + " in " + std::to_string(width));
                const Laid whole = Lay(c.text, width, size, 0);
                int32_t bounds[4] = {-1, -1, -1, -1}, metrics[2] = {-1, -1};
                const bool laid = layOutOneLine(c.text, width, size, &line, bounds, metrics);
                const bool broken = whole.layout && whole.layout->lines.size() > 1;
                if (width == 400 && size == 16) {
                    EXPECT_EQ(laid, c.oneLine);
                }
                if (!laid) {
                    EXPECT_TRUE(!c.oneLine || broken || whole.bounds[2] > width);
                    continue;
                }
                ASSERT_TRUE(whole.layout);
                ASSERT_EQ(whole.layout->lines.size(), 1u);
                EXPECT_EQ(std::vector<int32_t>(bounds, bounds + 4),
                          std::vector<int32_t>(whole.bounds, whole.bounds + 4));
                EXPECT_EQ(std::vector<int32_t>(metrics, metrics + 2),
                          std::vector<int32_t>(whole.metrics, whole.metrics + 2));
                for (const int32_t align : {0, 1, 2}) {
                    for (const int32_t shift : {-whole.bounds[1], 0, -30, 5}) {
                        const int32_t alignSize[2] = {align, size};
                        std::vector<GlyphDraw> expected, drawn;
                        listTextDraws(*whole.layout, shift, 20, 0, alignSize, whole.bounds, &expected);
                        listOneLineDraws(line, shift, 20, alignSize, bounds, &drawn);
                        ASSERT_EQ(drawn.size(), expected.size()) << align << " " << shift;
                        for (size_t k = 0; k < drawn.size(); ++k) {
                            const GlyphDraw &a = drawn[k], &e = expected[k];
                            EXPECT_EQ(a.codePoint, e.codePoint);
                            EXPECT_EQ(a.glyph->bitmap.get(), e.glyph->bitmap.get());
                            EXPECT_EQ(std::vector<int32_t>({a.column, a.row, a.width, a.height}),
                                      std::vector<int32_t>({e.column, e.row, e.width, e.height}))
                                << "drawing " << k << " align " << align << " shift " << shift;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kelo
