#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <lua.hpp>

#include "engine/lua_method_call.h"
#include "engine/movie_clip.h"
#include "engine/tree_root.h"
#include "engine/tree_shape.h"

namespace kelo {

namespace {

constexpr size_t kFontNameSize = sizeof(ElementLabel::fontName);  // 16: at most 15 characters and the NUL
constexpr size_t kDirectiveBufferSize = 128;

ElementLabel* LabelElement(ElementHolder& holder) {
    Element* e = holder.element;
    if (!e || e->tag != kTagLabel || e->length < sizeof(ElementLabel)) return nullptr;
    return static_cast<ElementLabel*>(e);
}

std::string FontName(const ElementLabel* e) { return std::string(e->fontName, strnlen(e->fontName, kFontNameSize)); }

void StoreFontName(ElementLabel* e, const char* name) {
    char field[kFontNameSize] = {};
    std::memcpy(field, name, strnlen(name, kFontNameSize - 1));
    std::memcpy(e->fontName, field, kFontNameSize);
}

// atoi's reading (leading blanks, sign, digits; 0 when none) without its overflow.
int32_t ReadInt(const char* text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool FindLanguage(lua_State* L, const std::string& key, std::string* out) {
    if (!L) return false;
    lua_pushglobaltable(L);
    const bool found = CallMethodWithString(L, -1, "onFindLanguage", key.c_str(), out);
    lua_pop(L, 1);
    return found;
}

// Applies the leading {directive} groups of a translation to the element; returns the text after them. A
// directive longer than the buffer is cut to it. `changed` is set when a directive changed the element.
const char* ApplyDirectives(const char* r, ElementLabel* e, bool& changed) {
    while (*r == '{') {
        const char* body = r + 1;
        const char* close = std::strchr(body, '}');
        const size_t length = close ? static_cast<size_t>(close - body) : std::strlen(body);
        char directive[kDirectiveBufferSize];
        const size_t kept = length < sizeof(directive) - 1 ? length : sizeof(directive) - 1;
        std::memcpy(directive, body, kept);
        directive[kept] = '\0';
        if (std::strncmp(directive, "fSize=", 6) == 0) {
            e->fontSize = ReadInt(directive + 6);
            changed = true;
        } else if (std::strncmp(directive, "fName=", 6) == 0) {
            StoreFontName(e, directive + 6);
            changed = true;
        }
        r = close ? close + 1 : body + length;
    }
    return r;
}

}  // namespace

std::string LabelText(const ElementHolder& holder) {
    const auto& extra = holder.extra;
    // An empty vector's data() may be null, which memchr must not see even for a length of 0.
    if (extra.empty()) return std::string();
    const void* nul = std::memchr(extra.data(), 0, extra.size());
    const size_t n = nul ? static_cast<const uint8_t*>(nul) - extra.data() : extra.size();
    return std::string(reinterpret_cast<const char*>(extra.data()), n);
}

TreeItemShapeLabel::TreeItemShapeLabel(TreeItem* parent_item, TreeItemMovieClip* owner_clip,
                                       const ElementHolder* source)
    : TreeItemShape(parent_item, owner_clip, source) {}

TreeItemShapeLabel::~TreeItemShapeLabel() {}

// In line: with nothing but reads and prefetches, a call of its own would be found to have no effect and dropped.
// A text change takes microseconds: the item's lines are asked for four places on, and the text, element and
// renderer they point to two places on, by when those lines have come in.
[[gnu::always_inline]] inline void TreeItemShapeLabel::AskForLabelsAhead() const {
    constexpr size_t kItemsAhead = 4, kPartsAhead = 2;
    if (!owner) return;
    const DepthList<TreeItemShape>& list = owner->displayList;
    const size_t at = displayIndex;
    if (at >= list.size() || list[at] != this) return;
    if (at + kItemsAhead < list.size()) {
        // The first two lines (type, element, renderer) and the label's flags, which follow the shape's members.
        // Another kind of item there is as long as a shape at least, and a prefetch of whatever line lies there
        // reads nothing.
        const uintptr_t item = reinterpret_cast<uintptr_t>(list[at + kItemsAhead]);
        const uintptr_t flags = reinterpret_cast<uintptr_t>(&localised) - reinterpret_cast<uintptr_t>(this);
        __builtin_prefetch(reinterpret_cast<const void*>(item));
        __builtin_prefetch(reinterpret_cast<const void*>(item + 64));
        __builtin_prefetch(reinterpret_cast<const void*>(item + flags));
    }
    if (at + kPartsAhead < list.size()) {
        const TreeItemShape* next = list[at + kPartsAhead];
        __builtin_prefetch(next->working.extra.data());
        __builtin_prefetch(next->working.element);
        if (const char* r = reinterpret_cast<const char*>(next->renderer)) {
            __builtin_prefetch(r);
            __builtin_prefetch(r + 64);
        }
    }
}

void TreeItemShapeLabel::SetText(const char* text) {
    if (!text) return;
    AskForLabelsAhead();
    localised |= 1;
    const size_t size = std::strlen(text) + 1;
    if (working.extra.size() == size && std::memcmp(working.extra.data(), text, size) == 0) return;
    rendererDirty = 1;
    working.extra.assign(text, text + size);
    if (working.element) working.element->extraBytes = static_cast<uint32_t>(size);
    RefreshRenderer();
}

void TreeItemShapeLabel::SetFont(const char* font) {
    ElementLabel* e = LabelElement(working);
    if (!font || !e) return;
    if (FontName(e) == font) return;
    rendererDirty = 1;
    StoreFontName(e, font);
}

void TreeItemShapeLabel::Event(uint32_t type, uint32_t flags, double time) {
    TreeItemShape::Event(type, flags, time);
    if (type == kEventAlign) {
        rendererDirty = 1;
        RefreshRenderer();
    } else if (type == kEventLeave) {
        localised &= ~1u;
    }
}

TreeItemShape* TreeItemShapeLabel::Clone() { return new TreeItemShapeLabel(parent, owner, &working); }

void TreeItemShapeLabel::Render(uint32_t pass, IRenderer* frameRenderer, const Rect& view) {
    ElementLabel* e = LabelElement(working);
    if (e && e->display != kDisplayHidden && renderer && !(localised & 1)) {
        localised |= 1;
        lua_State* L = GetItemLuaState(this);
        std::string text = LabelText(working);
        const uint8_t lead = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
        if (!text.empty() && (lead < 0x25 || lead > 0x7A)) {
            const std::string key = lead == '$' ? text.substr(1) : text;
            std::string translation;
            const bool found = FindLanguage(L, key, &translation);
            // The handler may have moved or removed the label: a Leave cleared the flag, and the text belongs to a
            // stay that has ended. The label is looked up again at its next draw.
            if (!(localised & 1)) return;
            if (found) {
                bool changed = false;
                text = ApplyDirectives(translation.c_str(), e, changed);
                if (changed) rendererDirty = 1;
            } else {
                text = key;
            }
        }
        SetText(text.c_str());
        const std::string font = FontName(e);
        if (!font.empty() && font[0] == '$') {
            std::string translated;
            const bool found = FindLanguage(L, font.substr(1), &translated);
            if (!(localised & 1)) return;
            SetFont(found ? translated.c_str() : font.c_str() + 1);
        }
    }
    TreeItemShape::Render(pass, frameRenderer, view);
}

}  // namespace kelo
