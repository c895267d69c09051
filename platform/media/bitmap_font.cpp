#include "platform/media/bitmap_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <tinyxml.h>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "platform/package/my_file.h"
#include "platform/render/texture_manager.h"
#include "script/libs/xml_depth.h"

namespace {

constexpr size_t kPageNameSize = 256;

std::unique_ptr<zelk::IBaseFile> OpenFontFile(const char* directory, const char* file, std::string* path) {
    kelo::IContext* context = kelo::GetContext();
    if (!context || !directory || !file) return nullptr;
    *path = context->GetResourcePath() + "/" + directory + "/" + file;
    return std::unique_ptr<zelk::IBaseFile>(context->OpenFile(path->c_str(), kelo::kOpenRead));
}

uint32_t AcquirePage(const std::string& path) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    return mgr ? uint32_t(mgr->Acquire(path.c_str(), TextureParams())) : 0u;
}

// Glyph ids outside uint16 would land on another character.
bool AddGlyph(BitmapFont& font, int32_t id, const BitmapGlyph& glyph) {
    if (id < 0 || id > 0xFFFF) return false;
    font.glyphs[uint16_t(id)] = glyph;
    return true;
}

void AddKerning(BitmapFont& font, int32_t first, int32_t second, int32_t amount) {
    font.kernings[uint32_t(first) << 16 | (uint32_t(second) & 0xFFFFu)] = amount;
}

bool ParseTextLine(BitmapFont& font, const char* line) {
    if (std::strncmp(line, "common ", 7) == 0) {
        return std::sscanf(line, "common lineHeight=%d base=%d scaleW=%d scaleH=%d pages=%d", &font.lineHeight,
                           &font.base, &font.scaleW, &font.scaleH, &font.pages) == 5;
    }
    if (std::strncmp(line, "info ", 5) == 0) {
        const char* at = std::strstr(line, "outline");
        if (!at || std::sscanf(at, "outline=%d", &font.outline) != 1) return false;
        font.outline = std::min(std::max(font.outline, 0), kMaxFontOutline);
        return true;
    }
    if (std::strncmp(line, "char ", 5) == 0) {
        int32_t id = 0;
        BitmapGlyph g;
        if (std::sscanf(line, "char id=%d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=%d", &id,
                        &g.x, &g.y, &g.width, &g.height, &g.xoffset, &g.yoffset, &g.xadvance, &g.page) != 9) {
            return false;
        }
        AddGlyph(font, id, g);
        return true;
    }
    if (std::strncmp(line, "kerning first", 13) == 0) {
        int32_t first = 0, second = 0, amount = 0;
        if (std::sscanf(line, "kerning first=%d second=%d amount=%d", &first, &second, &amount) != 3) return false;
        AddKerning(font, first, second, amount);
        return true;
    }
    if (std::strncmp(line, "page id", 7) == 0) {
        int32_t id = 0;
        char file[kPageNameSize] = {};
        if (std::sscanf(line, "page id=%d file=\"%255s", &id, file) != 2) return false;
        const size_t n = std::strlen(file);
        if (n && file[n - 1] == '"') file[n - 1] = '\0';
        font.pageTextures.push_back(AcquirePage(std::string("media/font/") + file));
        return true;
    }
    return true;
}

int32_t IntAttribute(const TiXmlElement* e, const char* name) {
    int value = 0;
    return e->QueryIntAttribute(name, &value) == TIXML_SUCCESS ? int32_t(value) : 0;
}

}  // namespace

BitmapFont::~BitmapFont() {
    if (TextureMgr* mgr = TextureMgr::GetInstance()) {
        for (uint32_t& handle : pageTextures) mgr->Release(handle);
    }
    pageTextures.clear();
    glyphs.clear();
    kernings.clear();
}

const BitmapGlyph* BitmapFont::Glyph(uint16_t id) const {
    auto it = glyphs.find(id);
    return it == glyphs.end() ? nullptr : &it->second;
}

int32_t BitmapFont::Kerning(uint32_t previous, uint32_t id) const {
    auto it = kernings.find(previous << 16 | (id & 0xFFFFu));
    return it == kernings.end() ? 0 : it->second;
}

uint32_t BitmapFont::PageTexture(const BitmapGlyph& glyph) const {
    if (glyph.page < 0 || size_t(glyph.page) >= pageTextures.size()) return 0;
    return pageTextures[size_t(glyph.page)];
}

// A label naming a font that fails draws no glyphs: the reason is told once (the font manager keeps the failure).
BitmapFont* ReadFont(const char* directory, const char* name, const char* file) {
    std::string path;
    std::unique_ptr<zelk::IBaseFile> in = OpenFontFile(directory, file, &path);
    const std::string shown = std::string(directory ? directory : "") + "/" + (file ? file : "");
    if (!in) {
        const std::string& why = MyFile::LastFailure();
        kelo::LogProblem("ReadFont:%s: %s", shown.c_str(), why.empty() ? "file not found" : why.c_str());
        return nullptr;
    }
    std::unique_ptr<char[]> bytes;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*in, bytes, size)) {
        kelo::LogProblem("ReadFont:%s: cannot be read", shown.c_str());
        return nullptr;
    }
    in.reset();
    const char* text = bytes.get();
    const char* firstEnd = static_cast<const char*>(std::memchr(text, '\n', size));
    const std::string firstLine(text, firstEnd ? size_t(firstEnd - text) : size);
    if (firstLine.find("<?xml") != std::string::npos) return ReadFontXML(directory, name, file);
    std::unique_ptr<BitmapFont> font(new BitmapFont());
    // Whole lines, whatever their length: a long line never spills into a second one.
    size_t at = 0;
    for (int lineNumber = 1; at < size; ++lineNumber) {
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        const size_t length = end ? size_t(end - (text + at)) : size - at;
        const std::string line(text + at, length);
        if (!ParseTextLine(*font, line.c_str())) {
            kelo::LogProblem("ReadFont:%s: line %d cannot be read: %.60s", shown.c_str(), lineNumber, line.c_str());
            return nullptr;
        }
        at += length + 1;
    }
    return font.release();
}

BitmapFont* ReadFontXML(const char* directory, const char* name, const char* file) {
    std::string path;
    std::unique_ptr<zelk::IBaseFile> in = OpenFontFile(directory, file, &path);
    if (!in) return nullptr;
    const int32_t fileSize = in->GetSize();
    std::unique_ptr<char[]> bytes;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*in, bytes, size)) {
        kelo::LogProblem("ReadFontXML(%s,%s) failed(%d)", directory, name, 1);
        return nullptr;
    }
    // TinyXML recurses per element; deeper text is refused before it gets there.
    if (kelo::XmlNestingDepth(bytes.get(), kelo::kXmlMaxDepth) > kelo::kXmlMaxDepth) {
        kelo::LogProblem("ReadFontXML(%s,%s) failed(nested too deeply)", directory, name);
        return nullptr;
    }
    TiXmlDocument document;
    document.Parse(bytes.get());
    if (document.Error()) {
        kelo::LogProblem("ReadFontXML(%s,%s) failed(%s,%d,%d,%d)", directory, name, document.ErrorDesc(),
                     document.ErrorRow() + 1, document.ErrorCol() + 1, fileSize);
        return nullptr;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) {
        kelo::LogProblem("ReadFontXML(%s,%s) failed(%d)", directory, name, 3);
        return nullptr;
    }
    const TiXmlElement* common = root->FirstChildElement("common");
    const TiXmlElement* info = root->FirstChildElement("info");
    const TiXmlElement* pages = root->FirstChildElement("pages");
    const TiXmlElement* chars = root->FirstChildElement("chars");
    const int code = !common ? 4 : !info ? 5 : !pages ? 6 : !chars ? 7 : 0;
    if (code) {
        kelo::LogProblem("ReadFontXML(%s,%s) failed(%d)", directory, name, code);
        return nullptr;
    }
    std::unique_ptr<BitmapFont> font(new BitmapFont());
    font->lineHeight = IntAttribute(common, "lineHeight");
    font->base = IntAttribute(common, "base");
    font->scaleW = IntAttribute(common, "scaleW");
    font->scaleH = IntAttribute(common, "scaleH");
    font->pages = IntAttribute(common, "pages");
    font->outline = std::min(std::max(IntAttribute(info, "outline"), 0), kMaxFontOutline);
    for (const TiXmlElement* page = pages->FirstChildElement("page"); page; page = page->NextSiblingElement("page")) {
        const char* f = page->Attribute("file");
        if (!f) f = "";
        const std::string texture = std::strncmp(f, "..", 2) == 0
                                        ? std::string("media/") + (std::strlen(f) > 3 ? f + 3 : "")
                                        : std::string("media/font/") + f;
        font->pageTextures.push_back(AcquirePage(texture));
    }
    for (const TiXmlElement* c = chars->FirstChildElement("char"); c; c = c->NextSiblingElement("char")) {
        BitmapGlyph g;
        g.x = IntAttribute(c, "x");
        g.y = IntAttribute(c, "y");
        g.width = IntAttribute(c, "width");
        g.height = IntAttribute(c, "height");
        g.xoffset = IntAttribute(c, "xoffset");
        g.yoffset = IntAttribute(c, "yoffset");
        g.xadvance = IntAttribute(c, "xadvance");
        g.page = IntAttribute(c, "page");
        AddGlyph(*font, IntAttribute(c, "id"), g);
    }
    if (const TiXmlElement* kernings = root->FirstChildElement("kernings")) {
        for (const TiXmlElement* k = kernings->FirstChildElement("kerning"); k; k = k->NextSiblingElement("kerning")) {
            AddKerning(*font, IntAttribute(k, "first"), IntAttribute(k, "second"), IntAttribute(k, "amount"));
        }
    }
    return font.release();
}
