// kelo-font: makes AngelCode BMFont bitmap fonts from a TrueType font, for tests and the demo.
//
//   kelo-font FONT.ttf SIZE OUT_DIR NAME [--xml] [--chars FIRST-LAST]
//
// Writes OUT_DIR/NAME.png (one page of white glyphs whose alpha is their coverage) and OUT_DIR/NAME.fnt, in the
// text form or, with --xml, the XML form. Characters FIRST to LAST (code points, default 32-126).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/png_writer.h"
#include "tools/common/command_line.h"

namespace {

// Pages are always this wide; only the height varies, growing in powers of two to fit the rows of
// glyphs.
constexpr int kPageWidth = 256;
constexpr int kGap = 2;  // transparent texels between glyphs, so filtering does not bleed
// A set of glyphs needing a taller page is refused with status 1 after rendering, before either
// output file is written.
constexpr int kMaxPageHeight = 4096;

// One rendered character and where it sits on the page. The coverage holds width × height bytes,
// top row first, copied out of FreeType's glyph slot because the next glyph load overwrites that
// slot.
struct Glyph {
    unsigned id;
    int x = 0, y = 0, width = 0, height = 0, xoffset = 0, yoffset = 0, xadvance = 0;
    std::vector<uint8_t> coverage;
};

const char kUsage[] =
    "usage: kelo-font FONT.ttf SIZE OUT_DIR NAME [--xml] [--chars FIRST-LAST]\n"
    "Renders the characters FIRST-LAST (default 32-126) of a TrueType font at SIZE pixels (4..256) into the bitmap\n"
    "font OUT_DIR/NAME.fnt (text form, or XML with --xml) and its page OUT_DIR/NAME.png.\n";

// Status 2 is also what CheckCommandLine uses for an unknown option.
int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // This runs before anything else, so --help or -h anywhere exits 0 before the positional
    // arguments are read. "--chars" and "--xml" are listed so they pass the check.
    kelo_tool::CheckCommandLine(argc, argv, "kelo-font", kUsage, {"--xml", "--chars"});
    if (argc < 5) return Usage();
    const char* fontPath = argv[1];
    // atoi gives 0 for text that is not a number, and the size range check below refuses 0.
    const int size = std::atoi(argv[2]);
    const std::string dir = argv[3], name = argv[4];
    bool xml = false;
    unsigned first = 32, last = 126;
    // Only the options may follow the four positional arguments. A --chars with no value after it
    // falls through to the usage message.
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--xml") == 0) {
            xml = true;
        } else if (std::strcmp(argv[i], "--chars") == 0 && i + 1 < argc) {
            // For example, "65-90" gives first 65 and last 90. A reversed range or one reaching
            // past 0xFFFF is refused.
            if (std::sscanf(argv[++i], "%u-%u", &first, &last) != 2 || first > last || last > 0xFFFF) return Usage();
        } else {
            return Usage();
        }
    }
    if (size < 4 || size > 256) return Usage();
    FT_Library library;
    FT_Face face;
    // The three calls short-circuit, and any of them failing is reported as an unreadable font.
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath, 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(size))) {
        std::fprintf(stderr, "kelo-font: cannot open %s\n", fontPath);
        return 1;
    }
    // FreeType metrics are 26.6 fixed point; the shift drops the 1/64 fraction, so an ascender of
    // 1216 becomes 19 pixels.
    const int base = int(face->size->metrics.ascender >> 6);
    const int lineHeight = int(face->size->metrics.height >> 6);
    std::vector<Glyph> glyphs;
    int penX = kGap, penY = kGap, rowHeight = 0;
    for (unsigned c = first; c <= last; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        // Characters the font lacks (index 0), or that fail to render, are left out of the page,
        // the char list and the count.
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER)) continue;
        const FT_Bitmap& b = face->glyph->bitmap;
        Glyph g;
        g.id = c;
        g.width = int(b.width);
        g.height = int(b.rows);
        g.xoffset = face->glyph->bitmap_left;
        // BMFont measures yoffset down from the top of the line: base 19 and bitmap_top 14 give 5.
        g.yoffset = base - face->glyph->bitmap_top;
        g.xadvance = int(face->glyph->advance.x >> 6);
        g.coverage.resize(size_t(g.width) * size_t(g.height));
        for (int r = 0; r < g.height; ++r) {
            // Rows are copied one at a time through the pitch, because a FreeType bitmap row can
            // be longer than the glyph's width.
            std::memcpy(&g.coverage[size_t(r) * g.width], b.buffer + ptrdiff_t(r) * b.pitch, size_t(g.width));
        }
        // Shelf packing: a glyph whose trailing gap would pass the page edge starts a new row
        // below the tallest glyph so far. At penX 240, a glyph 14 wide still fits, since 240 + 14
        // + 2 = 256.
        if (penX + g.width + kGap > kPageWidth) {
            penX = kGap;
            penY += rowHeight + kGap;
            rowHeight = 0;
        }
        g.x = penX;
        g.y = penY;
        penX += g.width + kGap;
        if (g.height > rowHeight) rowHeight = g.height;
        glyphs.push_back(std::move(g));
    }
    int pageHeight = 1;
    while (pageHeight < penY + rowHeight + kGap) pageHeight *= 2;
    if (pageHeight > kMaxPageHeight) {
        std::fprintf(stderr, "kelo-font: the glyphs do not fit one page\n");
        return 1;
    }
    // Every texel starts fully transparent, so the gaps stay clear.
    std::vector<uint8_t> page(size_t(kPageWidth) * size_t(pageHeight) * 4, 0);
    for (const Glyph& g : glyphs) {
        for (int r = 0; r < g.height; ++r) {
            for (int c = 0; c < g.width; ++c) {
                uint8_t* p = &page[(size_t(g.y + r) * kPageWidth + size_t(g.x + c)) * 4];
                // The colour is always white, and only the alpha carries the glyph shape.
                p[0] = p[1] = p[2] = 255;
                p[3] = g.coverage[size_t(r) * g.width + c];
            }
        }
    }
    const std::string pngName = name + ".png";
    if (!WritePngRgba(dir + "/" + pngName, kPageWidth, pageHeight, page.data())) {
        std::fprintf(stderr, "kelo-font: cannot write %s/%s\n", dir.c_str(), pngName.c_str());
        return 1;
    }
    // Pairs are looked up only among the glyphs that were rendered, every ordered pair once.
    // Amounts that come to zero whole pixels are left out.
    std::vector<std::vector<int>> kernings;  // first, second, amount
    if (FT_HAS_KERNING(face)) {
        for (const Glyph& a : glyphs) {
            for (const Glyph& b : glyphs) {
                FT_Vector k;
                if (!FT_Get_Kerning(face, FT_Get_Char_Index(face, a.id), FT_Get_Char_Index(face, b.id),
                                    FT_KERNING_DEFAULT, &k) &&
                    (k.x >> 6) != 0) {
                    kernings.push_back({int(a.id), int(b.id), int(k.x >> 6)});
                }
            }
        }
    }
    // The .fnt names its page by file name alone, so it expects the PNG in the same directory.
    const std::string fntPath = dir + "/" + name + ".fnt";
    FILE* out = std::fopen(fntPath.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "kelo-font: cannot write %s\n", fntPath.c_str());
        return 1;
    }
    if (xml) {
        std::fprintf(out, "<?xml version=\"1.0\"?>\n<font>\n");
        std::fprintf(out, "  <info face=\"%s\" size=\"%d\" outline=\"0\"/>\n", face->family_name, size);
        std::fprintf(out, "  <common lineHeight=\"%d\" base=\"%d\" scaleW=\"%d\" scaleH=\"%d\" pages=\"1\"/>\n",
                     lineHeight, base, kPageWidth, pageHeight);
        std::fprintf(out, "  <pages>\n    <page id=\"0\" file=\"%s\"/>\n  </pages>\n", pngName.c_str());
        std::fprintf(out, "  <chars count=\"%zu\">\n", glyphs.size());
        for (const Glyph& g : glyphs) {
            std::fprintf(out,
                         "    <char id=\"%u\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" xoffset=\"%d\" "
                         "yoffset=\"%d\" xadvance=\"%d\" page=\"0\"/>\n",
                         g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
        }
        std::fprintf(out, "  </chars>\n  <kernings count=\"%zu\">\n", kernings.size());
        for (const auto& k : kernings) {
            std::fprintf(out, "    <kerning first=\"%d\" second=\"%d\" amount=\"%d\"/>\n", k[0], k[1], k[2]);
        }
        std::fprintf(out, "  </kernings>\n</font>\n");
    } else {
        std::fprintf(out, "info face=\"%s\" size=%d outline=0\n", face->family_name, size);
        std::fprintf(out, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=1\n", lineHeight, base, kPageWidth,
                     pageHeight);
        std::fprintf(out, "page id=0 file=\"%s\"\n", pngName.c_str());
        std::fprintf(out, "chars count=%zu\n", glyphs.size());
        for (const Glyph& g : glyphs) {
            std::fprintf(out, "char id=%u x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=0 \n",
                         g.id, g.x, g.y, g.width, g.height, g.xoffset, g.yoffset, g.xadvance);
        }
        std::fprintf(out, "kernings count=%zu\n", kernings.size());
        for (const auto& k : kernings) std::fprintf(out, "kerning first=%d second=%d amount=%d \n", k[0], k[1], k[2]);
    }
    // A failing fclose can mean buffered text was lost, so it turns the status into 1.
    const bool ok = std::fclose(out) == 0;
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok ? 0 : 1;
}
