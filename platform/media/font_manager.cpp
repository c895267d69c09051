#include "platform/media/font_manager.h"

#include <memory>

#include <tinyxml.h>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/whole_file.h"
#include "platform/media/bitmap_font.h"
#include "engine/base_file.h"
#include "script/libs/xml_depth.h"

namespace {
FontMgr* g_instance = nullptr;
}

FontMgr::FontMgr() { g_instance = this; }

FontMgr::~FontMgr() {
    for (Entry& e : fonts_) delete e.font;
    fonts_.clear();
    if (g_instance == this) g_instance = nullptr;
}

FontMgr* FontMgr::GetInstance() { return g_instance; }

BitmapFont* FontMgr::GetFont(const char* name) {
    if (!name) return nullptr;
    for (const Entry& e : fonts_) {
        if (e.name == name) return e.font;
    }
    return LoadFont(name, (std::string(name) + ".fnt").c_str());
}

bool FontMgr::Has(const char* name) const {
    for (const Entry& e : fonts_) {
        if (name && e.name == name) return true;
    }
    return false;
}

BitmapFont* FontMgr::LoadFont(const char* name, const char* file) {
    BitmapFont* font = ReadFont("media/font", name, file);
    fonts_.push_back(Entry{name ? name : "", font});
    return font;
}

bool AddFontList(const char* path) {
    kelo::IContext* context = kelo::GetContext();
    FontMgr* mgr = FontMgr::GetInstance();
    if (!context || !path) return false;
    std::unique_ptr<zelk::IBaseFile> file(context->OpenFile(path, kelo::kOpenRead));
    if (!file) return false;
    std::unique_ptr<char[]> bytes;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*file, bytes, size)) return false;
    // TinyXML recurses per element; deeper text is refused before it gets there.
    if (kelo::XmlNestingDepth(bytes.get(), kelo::kXmlMaxDepth) > kelo::kXmlMaxDepth) {
        kelo::LogProblem("AddFontList failed(nested too deeply)");
        return false;
    }
    TiXmlDocument document;
    document.Parse(bytes.get());
    if (document.Error()) {
        kelo::LogProblem("AddFontList failed(%s)", document.ErrorDesc());
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root) return false;
    for (const TiXmlElement* e = root->FirstChildElement("list"); e; e = e->NextSiblingElement("list")) {
        const char* fontName = e->Attribute("fontName");
        const char* fileName = e->Attribute("fileName");
        if (fontName && fileName && mgr && !mgr->Has(fontName)) mgr->LoadFont(fontName, fileName);
    }
    return true;
}
