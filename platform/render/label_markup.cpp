// Markup labels: the XML text parsed into styled runs (text, spacers, line breaks, pictures) and their placement.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <tinyxml.h>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/movie_data.h"
#include "platform/media/font_file.h"
#include "platform/render/label_renderer.h"
#include "script/libs/xml_depth.h"

namespace {

void ReleaseHandle(uint32_t& handle) {
    if (handle == 0) return;
    if (TextureMgr* mgr = TextureMgr::GetInstance()) mgr->Release(handle);
    handle = 0;
}

const kelo::ElementLabel* LabelOf(const kelo::ElementHolder* holder) {
    const kelo::Element* e = holder ? holder->element : nullptr;
    if (!e || e->tag != kelo::kTagLabel || e->length < sizeof(kelo::ElementLabel)) return nullptr;
    return static_cast<const kelo::ElementLabel*>(e);
}

int32_t ReadSize(const char* value) {
    const long n = std::strtol(value, nullptr, 10);
    return int32_t(std::min<long>(std::max<long>(n, INT32_MIN), INT32_MAX));
}

// The picture's drawn size: a pack frame's untrimmed size, else the texture's. False when it has neither.
bool PictureSize(uint32_t handle, float& w, float& h) {
    TextureMgr* mgr = TextureMgr::GetInstance();
    if (!mgr || !handle) return false;
    const TextureMgr::HandleType hh(handle);
    Tex2D* payload = mgr->Get(hh);
    if (payload && payload->packFrame) {
        w = payload->packFrame->geometry.sourceWidth;
        h = payload->packFrame->geometry.sourceHeight;
        return true;
    }
    const TextureRecord* record = mgr->GetTexture(hh);
    if (!record) return false;
    w = record->width;
    h = record->height;
    return true;
}

// The label's text on one line, cut to a length a log line can carry (never inside a UTF-8 sequence).
std::string ShownText(const char* text) {
    constexpr size_t kShown = 80;
    std::string shown;
    for (const char* c = text; *c; ++c) {
        if (shown.size() >= kShown && (uint8_t(*c) & 0xC0) != 0x80) return shown + "...";
        shown += *c == '\n' ? ' ' : *c;
    }
    return shown;
}

// Text that looks like markup but is not read as such is drawn as it stands, cut short: the writer is told why.
void LogUnreadMarkup(const char* text, const std::string& why) {
    kelo::LogProblemOnce("Label markup cannot be read (%s): \"%s\"", why.c_str(), ShownText(text).c_str());
}

}  // namespace

LabelLayout::LabelLayout(const LabelLayout& o)
    : size(o.size),
      bold(o.bold),
      spacer(o.spacer),
      picture(o.picture),
      colour(o.colour),
      text(o.text),
      x(o.x),
      y(o.y),
      w(o.w),
      h(o.h),
      trailing(o.trailing),
      bottomGap(o.bottomGap),
      lineTop(o.lineTop),
      lineWidth(o.lineWidth),
      lineHeight(o.lineHeight) {}

LabelLayout::LabelLayout(LabelLayout&& o) noexcept : LabelLayout(static_cast<const LabelLayout&>(o)) {
    pictures.swap(o.pictures);
    std::swap(textTexture, o.textTexture);
}

LabelLayout& LabelLayout::operator=(LabelLayout other) noexcept {
    size = other.size;
    bold = other.bold;
    spacer = other.spacer;
    picture = other.picture;
    colour = other.colour;
    text.swap(other.text);
    x = other.x, y = other.y, w = other.w, h = other.h;
    trailing = other.trailing, bottomGap = other.bottomGap;
    lineTop = other.lineTop, lineWidth = other.lineWidth, lineHeight = other.lineHeight;
    pictures.swap(other.pictures);
    std::swap(textTexture, other.textTexture);
    return *this;
}

LabelLayout::~LabelLayout() {
    ReleaseHandle(textTexture);
    for (uint32_t& p : pictures) ReleaseHandle(p);
}

void LabelRenderer::ParseMarkupNode(const TiXmlNode* node, const LabelLayout& parent, std::vector<LabelLayout>& runs,
                                    int depth) {
    if (!node || depth > kMarkupMaxDepth) return;
    LabelLayout style(parent);
    if (const TiXmlElement* element = node->ToElement()) {
        const std::string name = element->ValueStr();
        const char* sizeAttribute = element->Attribute("size");
        if (name == "sp") {
            LabelLayout spacer;
            spacer.spacer = 1;
            spacer.size = sizeAttribute ? ReadSize(sizeAttribute) : style.size;
            spacer.colour = 0;
            runs.push_back(spacer);
            runs.push_back(spacer);
            return;
        }
        if (name == "br") {
            LabelLayout lineBreak;
            lineBreak.text = "\n";
            lineBreak.size = sizeAttribute ? ReadSize(sizeAttribute) : 0;
            runs.push_back(lineBreak);
            return;
        }
        if (name == "img") {
            style.picture = 1;
            style.colour = 0xFFFFFFFFu;
        }
        for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
            const std::string attribute = a->Name();
            if (attribute == "color") {
                unsigned value = 0;
                if (std::sscanf(a->Value(), "%x", &value) == 1) style.colour = value;
            } else if (attribute == "style") {
                style.bold = std::strstr(a->Value(), "bold") != nullptr;
            } else if (attribute == "size") {
                style.size = ReadSize(a->Value());
            }
        }
    }
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        if (child->ToElement()) {
            ParseMarkupNode(child, style, runs, depth + 1);
        } else if (const TiXmlText* textNode = child->ToText()) {
            const char* value = textNode->Value();
            if (value && value[0]) {
                LabelLayout run(style);
                run.text = value;
                runs.push_back(std::move(run));
            }
        }
    }
}

bool LabelRenderer::BuildRuns(kelo::ElementHolder* holder, bool measure) {
    const kelo::ElementLabel* e = LabelOf(holder);
    const char* text = holder && !holder->extra.empty() ? reinterpret_cast<const char*>(holder->extra.data()) : "";
    if (!e || !std::memchr(text, 0, holder->extra.size()) || !text[0]) {
        bounds_ = kelo::Rect{};
        return false;
    }
    runs_.clear();
    LabelLayout defaults;
    defaults.size = e->fontSize;
    defaults.colour = e->fillColor;
    TiXmlBase::SetCondenseWhiteSpace(false);
    // TinyXML recurses per element: deeper text is refused before it gets there.
    if (kelo::XmlNestingDepth(text, kMarkupMaxDepth) > kMarkupMaxDepth) {
        LogUnreadMarkup(text, "elements nested deeper than " + std::to_string(kMarkupMaxDepth));
        return false;
    }
    TiXmlDocument document;
    document.Parse(text);
    if (document.Error()) {
        // TinyXML counts rows and columns from 1; for an unclosed element it points at the end tag that did not match.
        LogUnreadMarkup(text, std::string(document.ErrorDesc()) + " at line " + std::to_string(document.ErrorRow()) +
                                  ", column " + std::to_string(document.ErrorCol()));
    } else {
        ParseMarkupNode(&document, defaults, runs_);
    }
    if (runs_.empty()) return false;

    bounds_ = kelo::Rect{};
    kelo::IContext* context = kelo::GetContext();
    const kelo::Point canvas = context ? context->GetCanvasScale() : kelo::Point{1.0f, 1.0f};
    const kelo::Point s = TextScale(*e);
    const float m = std::min(s.x, s.y);
    TextureMgr* mgr = TextureMgr::GetInstance();
    const float boxW = e->width;
    float X = 0, D = 0, T = 0;
    size_t c = 0;
    auto endLine = [&](size_t until) {
        for (size_t k = c; k < until; ++k) {
            runs_[k].lineWidth = X;
            runs_[k].lineHeight = D;
        }
    };
    for (size_t i = 0; i < runs_.size(); ++i) {
        LabelLayout& run = runs_[i];
        if (run.IsLineBreak()) {
            endLine(i);
            T += run.size > 0 ? std::max(D, float(run.size)) : D;
            X = D = 0;
            c = i + 1;
            continue;
        }
        if (run.spacer) {
            run.w = std::fabs(std::trunc(std::min(canvas.x, canvas.y) * float(run.size))) / 7.4f / canvas.x;
        } else if (run.picture) {
            size_t from = 0;
            const std::string& names = run.text;
            while (true) {
                const size_t comma = names.find(',', from);
                const std::string piece =
                    names.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                if (piece.size() <= kMaxPictureName && mgr) {
                    const uint32_t handle = uint32_t(mgr->Acquire(piece.c_str(), TextureParams()));
                    if (handle) run.pictures.push_back(handle);
                    float pw = 0, ph = 0;
                    if (PictureSize(handle, pw, ph)) {
                        run.w = std::max(run.w, pw);
                        run.h = std::max(run.h, ph);
                    }
                }
                if (comma == std::string::npos) break;
                from = comma + 1;
            }
        } else {
            const int32_t fontPx =
                int32_t(std::min(std::max(m * float(run.size), -float(kMaxGlyphPixelSize)), float(kMaxGlyphPixelSize)));
            const float outlinePx = m * e->outlineWidth;
            const float boxPxW = e->width * s.x, boxPxH = e->height * s.x;
            float rect[4] = {0, 0, 0, 0}, metrics[2] = {0, 0};
            if (measure) {
                RenderTextToTexture(nullptr, run.text.c_str(), fontPx, 0, true, rect, metrics, boxPxW, boxPxH,
                                    outlinePx);
                metrics[0] /= s.x;
                metrics[1] /= s.y;
            } else if (mgr) {
                ReleaseTextTexture();
                TextureParams params;
                params.kind = kTextureText;
                params.width = boxPxW;
                params.height = boxPxH;
                params.fontSize = int16_t(fontPx);
                params.outlineWidth = outlinePx;
                run.textTexture = uint32_t(mgr->Acquire(run.text.c_str(), params));
                if (Tex2D* payload = mgr->Get(TextureMgr::HandleType(run.textTexture))) {
                    std::copy(payload->textRect, payload->textRect + 4, rect);
                    metrics[0] = payload->textMetrics[0] / s.x;
                    metrics[1] = payload->textMetrics[1] / s.x;
                }
            }
            run.x = rect[0] / s.x;
            run.y = rect[1] / s.y;
            run.w = rect[2] / s.x;
            run.h = rect[3] / s.y;
            run.trailing = metrics[0];
            run.bottomGap = metrics[1];
        }
        if (boxW < X + run.x + run.w) {
            endLine(i);
            T += D;
            X = D = 0;
            c = i;
        }
        if (run.spacer && X <= 0) run.w = 0;
        run.lineTop = T;
        const float next = X + run.x + run.w + run.trailing;
        D = std::max(D, run.y + run.h + run.bottomGap);
        run.x = X + run.x;
        run.y = T + run.y;
        X = next;
    }
    endLine(runs_.size());
    const float H = T + D;
    const float Wb = e->width, Hb = e->height;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    // Line breaks are aligned and joined too: their zero rectangles (at the aligned origin of no line) count.
    for (LabelLayout& run : runs_) {
        if (e->textAlign & kTextAlignRight) {
            run.x += Wb - run.lineWidth;
        } else if (e->textAlign & kTextAlignCentre) {
            run.x += (Wb - run.lineWidth) / 2;
        }
        const float slack = run.lineHeight - (run.y - run.lineTop + run.h + run.bottomGap);
        if (e->textAlign & kTextAlignBottom) {
            run.y += slack + (Hb - H);
        } else if (e->textAlign & kTextAlignMiddle) {
            run.y += slack / 2 + (Hb - H) / 2;
        }
        const float x1 = run.x + run.w + run.trailing, y1 = run.y + run.h + run.bottomGap;
        if (!any) {
            minX = run.x, minY = run.y, maxX = x1, maxY = y1;
            any = true;
        } else {
            minX = std::min(minX, run.x), minY = std::min(minY, run.y);
            maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
        }
    }
    bounds_ = kelo::Rect{minX, minY, maxX - minX, maxY - minY};
    return true;
}
