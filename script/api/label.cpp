// Methods of label shapes.
#include <cstring>
#include <string>

#include "engine/bounds.h"
#include "engine/movie_data.h"
#include "engine/tree_shape.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

ElementLabel* LabelOf(TreeItemShapeLabel& self) {
    Element* e = self.working.element;
    if (!e || e->tag != kTagLabel || e->length < sizeof(ElementLabel)) return nullptr;
    return static_cast<ElementLabel*>(e);
}

// Runs the change on the working element and marks the renderer dirty.
template <class F>
int Change(TreeItemShapeLabel& self, F change) {
    if (ElementLabel* e = LabelOf(self)) {
        change(*e);
        self.rendererDirty = 1;
    }
    return 0;
}

uint32_t Rgba(lua_State* L) {
    return uint32_t(getInt(L, 5)) << 24 | uint32_t(getInt(L, 2)) << 16 | uint32_t(getInt(L, 3)) << 8 |
           uint32_t(getInt(L, 4));
}

int SetText(lua_State* L, TreeItemShapeLabel& self) {
    if (lua_type(L, 2) != LUA_TSTRING) return 0;
    self.SetText(getString(L, 2));
    return 0;
}

int GetText(lua_State* L, TreeItemShapeLabel& self) {
    const std::string text = LabelText(self.working);
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int SetFont(lua_State* L, TreeItemShapeLabel& self) {
    self.SetFont(getString(L, 2));
    return 0;
}

int GetFont(lua_State* L, TreeItemShapeLabel& self) {
    const ElementLabel* e = LabelOf(self);
    if (!e) return pushString(L, "");
    lua_pushlstring(L, e->fontName, strnlen(e->fontName, sizeof(e->fontName)));
    return 1;
}

int SetFontSize(lua_State* L, TreeItemShapeLabel& self) {
    const int32_t size = getInt(L, 2);
    return Change(self, [&](ElementLabel& e) { e.fontSize = size; });
}

int GetFontSize(lua_State* L, TreeItemShapeLabel& self) {
    const ElementLabel* e = LabelOf(self);
    return pushInt(L, e ? e->fontSize : 0);
}

// The box changes the item's rectangle at once.
int SetSize(TreeItemShapeLabel& self, float value, bool width) {
    ElementLabel* e = LabelOf(self);
    if (!e) return 0;
    (width ? e->width : e->height) = value;
    self.rendererDirty = 1;
    self.SettleBounds();
    self.localRect = GetElementRect(self.working);
    self.transformDirty = 1;
    self.UpdateTransform();
    return 0;
}

int SetWidth(lua_State* L, TreeItemShapeLabel& self) { return SetSize(self, getFloat(L, 2), true); }
int SetHeight(lua_State* L, TreeItemShapeLabel& self) { return SetSize(self, getFloat(L, 2), false); }

int GetWidth(lua_State* L, TreeItemShapeLabel& self) {
    const ElementLabel* e = LabelOf(self);
    return pushFloat(L, e ? e->width : 0.0f);
}

int GetHeight(lua_State* L, TreeItemShapeLabel& self) {
    const ElementLabel* e = LabelOf(self);
    return pushFloat(L, e ? e->height : 0.0f);
}

int SetTextAlign(lua_State* L, TreeItemShapeLabel& self) {
    const uint8_t align = uint8_t(getInt(L, 2));
    return Change(self, [&](ElementLabel& e) { e.textAlign = align; });
}

int GetTextAlign(lua_State* L, TreeItemShapeLabel& self) {
    const ElementLabel* e = LabelOf(self);
    return pushInt(L, e ? e->textAlign : 0);
}

int SetThickness(lua_State* L, TreeItemShapeLabel& self) {
    const int16_t thickness = getShort(L, 2);
    return Change(self, [&](ElementLabel& e) { e.outlineThickness = thickness; });
}

int SetColor(lua_State* L, TreeItemShapeLabel& self) {
    const uint32_t colour = uint32_t(getInt(L, 2));
    return Change(self, [&](ElementLabel& e) { e.textColor = colour; });
}

int SetColorRGBA(lua_State* L, TreeItemShapeLabel& self) {
    const uint32_t colour = Rgba(L);
    return Change(self, [&](ElementLabel& e) { e.textColor = colour; });
}

int SetFillColor(lua_State* L, TreeItemShapeLabel& self) {
    const uint32_t colour = uint32_t(getInt(L, 2));
    return Change(self, [&](ElementLabel& e) { e.fillColor = colour; });
}

int SetFillColorRGBA(lua_State* L, TreeItemShapeLabel& self) {
    const uint32_t colour = Rgba(L);
    return Change(self, [&](ElementLabel& e) { e.fillColor = colour; });
}

int GetFillColor(lua_State* L, TreeItemShapeLabel& self) {
    const ElementLabel* e = LabelOf(self);
    return pushUInt(L, e ? e->fillColor : 0u);
}

}  // namespace

const luaL_Reg kLabelMethods[] = {
    {"SetText", Method<TreeItemShapeLabel, SetText>},
    {"GetText", Method<TreeItemShapeLabel, GetText>},
    {"SetFont", MethodStringsFirst<TreeItemShapeLabel, SetFont, 2>},
    {"GetFont", Method<TreeItemShapeLabel, GetFont>},
    {"SetFontSize", Method<TreeItemShapeLabel, SetFontSize>},
    {"GetFontSize", Method<TreeItemShapeLabel, GetFontSize>},
    {"SetWidth", Method<TreeItemShapeLabel, SetWidth>},
    {"SetHeight", Method<TreeItemShapeLabel, SetHeight>},
    {"GetWidth", Method<TreeItemShapeLabel, GetWidth>},
    {"GetHeight", Method<TreeItemShapeLabel, GetHeight>},
    {"SetTextAlign", Method<TreeItemShapeLabel, SetTextAlign>},
    {"GetTextAlign", Method<TreeItemShapeLabel, GetTextAlign>},
    {"SetThickness", Method<TreeItemShapeLabel, SetThickness>},
    {"SetColor", Method<TreeItemShapeLabel, SetColor>},
    {"SetColorRGBA", Method<TreeItemShapeLabel, SetColorRGBA>},
    {"SetFillColor", Method<TreeItemShapeLabel, SetFillColor>},
    {"SetFillColorRGBA", Method<TreeItemShapeLabel, SetFillColorRGBA>},
    {"GetFillColor", Method<TreeItemShapeLabel, GetFillColor>},
    {nullptr, nullptr},
};

}  // namespace kelo
