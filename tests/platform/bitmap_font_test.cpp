// Bitmap fonts: both file forms as kelo-font writes them, the font manager and its list, and files that are cut,
// malformed or out of range.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/media/bitmap_font.h"
#include "platform/media/font_manager.h"
#include "platform/render/texture_manager.h"
#include "tests/support/game_bundle.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/support/test_font.h"

namespace {

using kelo::ScopedContext;
using kelo::TestContext;

class BitmapFontTest : public ::testing::Test {
protected:
    void SetUp() override { platform_.resourceDir = dir_.path(); }

    std::string PageName(const BitmapFont& font, size_t page) {
        const TextureMgr::Entry* e = mgr_.GetEntry(TextureMgr::HandleType(font.pageTextures.at(page)));
        return e ? e->name : std::string();
    }
    // kelo-font into media/font of the bundle.
    void MakeFont(const std::string& name, const std::string& options) {
        const std::string tool = kelo_test::BinDir() + "/kelo-font";
        const std::string command =
            "'" + tool + "' '" + kelo::kTestFontPath + "' 16 '" + dir_.Join("media/font") + "' " + name + " " + options;
        dir_.Write("media/font/.keep", "");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::unique_ptr<BitmapFont> Read(const std::string& file) {
        return std::unique_ptr<BitmapFont>(ReadFont("media/font", "f", file.c_str()));
    }

    kelo_test::TempDir dir_;
    TestContext platform_;
    ScopedContext scope_{&platform_};
    TextureMgr mgr_;
};

TEST_F(BitmapFontTest, TextAndXmlFormsOfOneFontReadAlike) {
    MakeFont("plain", "");
    MakeFont("marked", "--xml");
    std::unique_ptr<BitmapFont> text = Read("plain.fnt");
    std::unique_ptr<BitmapFont> xml = Read("marked.fnt");
    ASSERT_TRUE(text);
    ASSERT_TRUE(xml);
    EXPECT_EQ(text->glyphs.size(), 95u);  // ' ' to '~'
    EXPECT_EQ(xml->glyphs.size(), 95u);
    for (const BitmapFont* f : {text.get(), xml.get()}) {
        EXPECT_GT(f->lineHeight, 16);
        EXPECT_GT(f->base, 10);
        EXPECT_EQ(f->scaleW, 256);
        EXPECT_EQ(f->pages, 1);
        EXPECT_EQ(f->scale, 1.0f);
        ASSERT_EQ(f->pageTextures.size(), 1u);
    }
    EXPECT_EQ(PageName(*text, 0), "media/font/plain.png");
    EXPECT_EQ(PageName(*xml, 0), "media/font/marked.png");
    const BitmapGlyph* a = text->Glyph('A');
    const BitmapGlyph* b = xml->Glyph('A');
    ASSERT_TRUE(a && b);
    EXPECT_GT(a->width, 5);
    EXPECT_GT(a->xadvance, 5);
    EXPECT_EQ(a->width, b->width);
    EXPECT_EQ(a->yoffset, b->yoffset);
    EXPECT_EQ(text->kernings, xml->kernings);
    EXPECT_EQ(text->Glyph(0x263A), nullptr);
}

TEST_F(BitmapFontTest, TextFormLinesAreScannedWithinBounds) {
    const std::string head = "info face=x outline=3\ncommon lineHeight=20 base=16 scaleW=64 scaleH=64 pages=1\n";
    struct Case {
        const char* name;
        std::string body;
        bool loads;
    } cases[] = {
        {"two-number kerning", "kerning first=65 second=66 \n", false},
        {"short char", "char id=65 x=1 y=2\n", false},
        {"info without outline", "info face=x\n", false},
        {"long comment",
         std::string(100000, 'z') + "\nchar id=65 x=1 y=2 width=3 height=4 xoffset=0 yoffset=0 "
                                    "xadvance=5 page=0 \n",
         true},
        {"id beyond 16 bits", "char id=65601 x=9 y=9 width=9 height=9 xoffset=0 yoffset=0 xadvance=9 page=0 \n", true},
        {"long page name", "page id=0 file=\"" + std::string(5000, 'p') + ".png\"\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.Write("media/font/case.fnt", head + c.body);
        std::unique_ptr<BitmapFont> font = Read("case.fnt");
        ASSERT_EQ(bool(font), c.loads);
        if (font) {
            EXPECT_EQ(font->Glyph(0x41) != nullptr, std::string(c.name) == "long comment");
        }
    }
    dir_.Write("media/font/case.fnt", head + "page id=0 file=\"my page.png\"\nkerning first=65 second=66 amount=-2 \n");
    std::unique_ptr<BitmapFont> font = Read("case.fnt");
    ASSERT_TRUE(font);
    EXPECT_EQ(font->outline, 3);
    EXPECT_EQ(PageName(*font, 0), "media/font/my");  // cut at the blank
    EXPECT_EQ(font->Kerning('A', 'B'), -2);
    EXPECT_EQ(font->Kerning('B', 'A'), 0);
    BitmapGlyph stray;
    stray.page = 5;
    EXPECT_EQ(font->PageTexture(stray), 0u);  // page indices are checked
    EXPECT_EQ(Read("missing.fnt"), nullptr);
}

TEST_F(BitmapFontTest, XmlFormPagesSectionsAndMissingAttributes) {
    const std::string doc =
        "<?xml version=\"1.0\"?>\n<font><info outline=\"1\"/><common lineHeight=\"20\" base=\"15\"/>"
        "<pages><page id=\"0\" file=\"../ui/x.png\"/><page file=\"y.png\"/></pages>"
        "<chars><char id=\"66\" x=\"4\" width=\"7\"/></chars></font>";
    dir_.Write("media/font/x.fnt", doc);
    std::unique_ptr<BitmapFont> font = Read("x.fnt");
    ASSERT_TRUE(font);
    EXPECT_EQ(PageName(*font, 0), "media/ui/x.png");
    EXPECT_EQ(PageName(*font, 1), "media/font/y.png");
    const BitmapGlyph* b = font->Glyph('B');
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x, 4);
    EXPECT_EQ(b->width, 7);
    EXPECT_EQ(b->y, 0);  // missing: 0, not whatever the memory held
    EXPECT_EQ(b->xadvance, 0);
    for (const char* section : {"<info outline=\"1\"/>", "<pages>", "<chars>"}) {
        std::string cut = doc;
        const std::string tag = section;
        const size_t at = cut.find(tag);
        cut.replace(at, 1, "<x");  // renames the element
        dir_.Write("media/font/x.fnt", cut);
        EXPECT_EQ(Read("x.fnt"), nullptr) << section;
    }
    dir_.Write("media/font/x.fnt", "<?xml version=\"1.0\"?>\n<font><unclosed></font>");
    EXPECT_EQ(Read("x.fnt"), nullptr);
}

TEST_F(BitmapFontTest, DeeplyNestedXmlIsRefusedBeforeItIsParsed) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    dir_.Write("media/font/deep.fnt", "<?xml version=\"1.0\"?>\n<font>" + deep);
    EXPECT_EQ(Read("deep.fnt"), nullptr);
    dir_.Write("media/font/font.xml", "<fonts>" + deep);
    FontMgr fonts;
    EXPECT_FALSE(AddFontList(kFontListPath));
    EXPECT_EQ(platform_.logLines, (std::vector<std::string>{"ReadFontXML(media/font,f) failed(nested too deeply)",
                                                            "AddFontList failed(nested too deeply)"}));
    // Nesting within the bound is no fault: an element 999 levels down inside the font is ignored.
    std::string inner;
    for (int i = 0; i < 997; ++i) inner += "<a>";
    for (int i = 0; i < 997; ++i) inner += "</a>";
    dir_.Write("media/font/x.fnt",
               "<?xml version=\"1.0\"?>\n<font><info outline=\"1\"/><common lineHeight=\"20\"/>"
               "<pages/><chars><char id=\"66\"/></chars><extra>" +
                   inner + "</extra></font>");
    EXPECT_NE(Read("x.fnt"), nullptr);
}

TEST_F(BitmapFontTest, TheManagerKeepsFontsByExactNameAndTheListNamesThem) {
    MakeFont("Title", "");
    MakeFont("title", "--xml");
    dir_.Write("media/font/font.xml",
               "<fonts><list fontName=\"Heading\" fileName=\"Title.fnt\"/><list fontName=\"NoFile\"/></fonts>");
    FontMgr fonts;
    EXPECT_EQ(FontMgr::GetInstance(), &fonts);
    ASSERT_TRUE(AddFontList(kFontListPath));
    EXPECT_EQ(fonts.Count(), 1u);  // the element without fileName is skipped
    EXPECT_NE(fonts.GetFont("Heading"), nullptr);
    BitmapFont* upper = fonts.GetFont("Title");
    BitmapFont* lower = fonts.GetFont("title");
    EXPECT_NE(upper, nullptr);
    EXPECT_NE(lower, nullptr);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(fonts.GetFont("Title"), upper);
    EXPECT_EQ(fonts.GetFont("Missing"), nullptr);
    EXPECT_EQ(fonts.GetFont("Missing"), nullptr);
    EXPECT_EQ(fonts.Count(), 4u);             // the failed one is kept, not tried again
    ASSERT_TRUE(AddFontList(kFontListPath));  // read again on a mount: nothing loads twice
    EXPECT_EQ(fonts.Count(), 4u);
    dir_.Write("media/font/font.xml", "<fonts><list");
    EXPECT_FALSE(AddFontList(kFontListPath));
}

}  // namespace
