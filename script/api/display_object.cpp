// Methods of every display object: movie clips, movies and shapes. Each reads its arguments and touches the item's
// working element (or original where it says so), or calls one tree operation.
#include <cstring>
#include <vector>

#include "engine/item_lua_object.h"
#include "engine/movie_clip.h"
#include "engine/tree_shape.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

constexpr float kPi = 3.1415927f;

// Items without a working element (none are made, but a record may fail to allocate) answer nothing.
// The method adapter of this table: every call of a script's game loop comes through here, so the item is reached
// through its own display-item link rather than a run-time type check. Does nothing on anything but a live display
// item. Inline in each adapter: a call of its own costs as much as the item's check.
[[gnu::always_inline]] inline TreeItemShape* LiveShape(lua_State* L) {
    auto* item = static_cast<TreeItem*>(getThisOfMethod(L, ScriptTag<TreeItem>()));
    TreeItemShape* self = item ? item->shape : nullptr;
    return self && self->working.element ? self : nullptr;
}

template <int (*Fn)(lua_State*, TreeItemShape&, Element&)>
int ShapeMethod(lua_State* L) {
    TreeItemShape* self = LiveShape(L);
    return self ? Fn(L, *self, *self->working.element) : 0;
}

template <int (*Fn)(lua_State*, TreeItemShape&, Element&)>
constexpr lua_CFunction ShapeM = ShapeMethod<Fn>;

// A name argument given as a number is converted before the item is taken: converting allocates, and an allocation
// may run a finaliser that removes or moves the item.
template <int (*Fn)(lua_State*, TreeItemShape&, Element&)>
int NamedShapeMethod(lua_State* L) {
    numbersToStrings<2>(L);
    return ShapeMethod<Fn>(L);
}

// Methods whose arguments run Lua as they are read (a table's metamethods, another object's): that Lua may move the
// item, whose Leave replaces its working element, or remove it. The arguments are read first; the item and its
// element are taken afterwards (MethodReadFirst).
template <class Args, void (*Read)(lua_State*, Args&), int (*Fn)(lua_State*, TreeItemShape&, Element&, const Args&)>
int ShapeMethodReadFirst(lua_State* L) {
    if (!LiveShape(L)) return 0;
    Args args{};
    Read(L, args);
    TreeItemShape* self = LiveShape(L);
    return self ? Fn(L, *self, *self->working.element, args) : 0;
}

template <class Args, void (*Read)(lua_State*, Args&), int (*Fn)(lua_State*, TreeItemShape&, Element&, const Args&)>
constexpr lua_CFunction ShapeR = ShapeMethodReadFirst<Args, Read, Fn>;

void ReadPoint(lua_State* L, Point& p) { p = getPointF(L, 2); }
void ReadRect(lua_State* L, Rect& r) { r = getRectF(L, 2); }

void Update(TreeItemShape& self) {
    self.transformDirty = 1;
    self.UpdateTransform();
}

// Position, scale, shear, rotation.

int SetX(lua_State* L, TreeItemShape& self, Element& e) {
    const float v = getFloat(L, 2);
    if (e.x != v) {
        e.x = v;
        self.UpdatePosition();
    }
    return 0;
}

int SetY(lua_State* L, TreeItemShape& self, Element& e) {
    const float v = getFloat(L, 2);
    if (e.y != v) {
        e.y = v;
        self.UpdatePosition();
    }
    return 0;
}

int GetX(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.x); }
int GetY(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.y); }

int SetPosOrg(lua_State* L, TreeItemShape& self, Element&) {
    if (Element* o = self.original.element) {
        o->x = getFloat(L, 2);
        o->y = getFloat(L, 3);
    }
    return 0;
}

int GetOrgX(lua_State* L, TreeItemShape& self, Element&) {
    return pushFloat(L, self.original.element ? self.original.element->x : 0.0f);
}

int GetOrgY(lua_State* L, TreeItemShape& self, Element&) {
    return pushFloat(L, self.original.element ? self.original.element->y : 0.0f);
}

int SetPos(lua_State* L, TreeItemShape& self, Element& e) {
    const float x = getFloat(L, 2), y = getFloat(L, 3);
    if (e.x != x || e.y != y) {
        e.x = x;
        e.y = y;
        self.UpdatePosition();
    }
    return 0;
}

int GetPos(lua_State* L, TreeItemShape&, Element& e) { return pushFloat2(L, e.x, e.y); }

int SetScaleX(lua_State* L, TreeItemShape& self, Element& e) {
    const float v = getFloat(L, 2);
    if (e.scaleX != v) {
        e.scaleX = v;
        Update(self);
    }
    return 0;
}

int SetScaleY(lua_State* L, TreeItemShape& self, Element& e) {
    const float v = getFloat(L, 2);
    if (e.scaleY != v) {
        e.scaleY = v;
        Update(self);
    }
    return 0;
}

int GetScaleX(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.scaleX); }
int GetScaleY(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.scaleY); }

int SetScale(lua_State* L, TreeItemShape& self, Element& e) {
    const float x = getFloat(L, 2), y = getFloat(L, 3);
    if (e.scaleX != x || e.scaleY != y) {
        e.scaleX = x;
        e.scaleY = y;
        Update(self);
    }
    return 0;
}

int GetScale(lua_State* L, TreeItemShape&, Element& e) { return pushFloat2(L, e.scaleX, e.scaleY); }

int SetShearX(lua_State* L, TreeItemShape& self, Element& e) {
    const float v = getFloat(L, 2);
    if (e.shearX != v) {
        e.shearX = v;
        Update(self);
    }
    return 0;
}

int SetShearY(lua_State* L, TreeItemShape& self, Element& e) {
    const float v = getFloat(L, 2);
    if (e.shearY != v) {
        e.shearY = v;
        Update(self);
    }
    return 0;
}

int GetShearX(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.shearX); }
int GetShearY(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.shearY); }

void StoreRotation(TreeItemShape& self, Element& e, float degrees) {
    if (e.rotation != degrees) {
        e.rotation = degrees;
        Update(self);
    }
}

int SetRotate(lua_State* L, TreeItemShape& self, Element& e) {
    StoreRotation(self, e, getFloat(L, 2));
    return 0;
}

int GetRotate(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.rotation); }

int SetAngle(lua_State* L, TreeItemShape& self, Element& e) {
    StoreRotation(self, e, getFloat(L, 2) * 180.0f / kPi);
    return 0;
}

int GetAngle(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.rotation * kPi / 180.0f); }

// Colour and blending.

int SetAlphaDepth(lua_State* L, TreeItemShape& self, Element& e) {
    const float scaled = getFloat(L, 2) * 255.0f;
    const uint32_t alpha = static_cast<uint32_t>(saturateToInt32(scaled)) & 0xFFu;
    if ((e.color >> 24) != alpha) {
        e.color = (e.color & 0x00FFFFFFu) | (alpha << 24);
        Update(self);
    }
    return 0;
}

int GetAlphaDepth(lua_State* L, TreeItemShape&, Element& e) {
    return pushFloat(L, static_cast<float>(e.color >> 24) / 255.0f);
}

void StoreColor(TreeItemShape& self, Element& e, uint32_t color) {
    if (e.color != color) {
        e.color = color;
        Update(self);
    }
}

int SetAlphaColor(lua_State* L, TreeItemShape& self, Element& e) {
    StoreColor(self, e, static_cast<uint32_t>(getInt(L, 2)));
    return 0;
}

int SetAlphaColorRGBA(lua_State* L, TreeItemShape& self, Element& e) {
    // Not masked: a channel past 255 spills into the next one, as scripts have always seen.
    const uint32_t r = static_cast<uint32_t>(getInt(L, 2)), g = static_cast<uint32_t>(getInt(L, 3));
    const uint32_t b = static_cast<uint32_t>(getInt(L, 4)), a = static_cast<uint32_t>(getInt(L, 5));
    StoreColor(self, e, (a << 24) | (r << 16) | (g << 8) | b);
    return 0;
}

int GetAlphaColor(lua_State* L, TreeItemShape&, Element& e) { return pushUInt(L, e.color); }

int SetBlendColor(lua_State* L, TreeItemShape& self, Element& e) {
    const uint32_t v = static_cast<uint32_t>(getInt(L, 2));
    if (e.blendColor != v) {
        e.blendColor = v;
        Update(self);
    }
    return 0;
}

int GetBlendColor(lua_State* L, TreeItemShape&, Element& e) { return pushUInt(L, e.blendColor); }

int SetBlendType(lua_State* L, TreeItemShape& self, Element& e) {
    const uint32_t v = static_cast<uint32_t>(getInt(L, 2));
    if (e.blendType != v) {
        e.blendType = v;
        Update(self);
    }
    return 0;
}

int GetBlendType(lua_State* L, TreeItemShape&, Element& e) { return pushInt(L, static_cast<int32_t>(e.blendType)); }

int SetScaleType(lua_State* L, TreeItemShape& self, Element& e) {
    const uint32_t v = static_cast<uint32_t>(getInt(L, 2));
    if (e.scaleType != v) {
        e.scaleType = v;
        Update(self);
    }
    return 0;
}

int GetScaleType(lua_State* L, TreeItemShape&, Element& e) { return pushInt(L, static_cast<int32_t>(e.scaleType)); }

// Visibility and alignment.

int SetVisible(lua_State* L, TreeItemShape&, Element& e) {
    const bool visible = getBool(L, 2) != 0;
    if (visible != (e.display == kDisplayShown)) e.display = visible ? kDisplayShown : kDisplayHidden;
    return 0;
}

int GetVisible(lua_State* L, TreeItemShape&, Element& e) { return pushBool(L, e.display != kDisplayHidden); }

int SetAlign(lua_State* L, TreeItemShape& self, Element& e) {
    Element* o = self.original.element;
    if (!o) return 0;
    e.x = o->x;
    e.y = o->y;
    o->alignFlags = static_cast<uint32_t>(getInt(L, 2));
    self.ApplyAlign();
    Update(self);
    return 0;
}

int GetAlign(lua_State* L, TreeItemShape& self, Element&) {
    const Element* o = self.original.element;
    return pushFloat(L, o ? static_cast<float>(o->alignFlags) : 0.0f);
}

int SetAlignOrg(lua_State*, TreeItemShape& self, Element&) {
    self.SetAlignOrg();
    return 0;
}

int SetCenter(lua_State* L, TreeItemShape& self, Element& e) {
    e.originX = getFloat(L, 2) - e.x;
    e.originY = getFloat(L, 3) - e.y;
    Update(self);
    return 0;
}

int GetCenter(lua_State* L, TreeItemShape&, Element& e) { return pushFloat2(L, e.x + e.originX, e.y + e.originY); }

int SetOrigin(lua_State*, TreeItemShape& self, Element& e, const Point& p) {
    e.originX = p.x;
    e.originY = p.y;
    Update(self);
    return 0;
}

int GetOrigin(lua_State* L, TreeItemShape&, Element& e) { return pushFloat2(L, e.originX, e.originY); }

int SetOffsetR(lua_State* L, TreeItemShape& self, Element& e) {
    e.offsetR = getFloat(L, 2);
    Update(self);
    return 0;
}

int GetOffsetR(lua_State* L, TreeItemShape&, Element& e) { return pushFloat(L, e.offsetR); }

// Bounds, hit test, depth.

int GetRendererRect(lua_State* L, TreeItemShape& self, Element&) {
    const Rect r = self.GetRendererRect();
    return pushFloat4(L, r.x, r.y, r.width, r.height);
}

int GetBound(lua_State* L, TreeItemShape& self, Element&) {
    const Rect& r = self.localRect;
    return pushFloat4(L, r.x, r.y, r.width, r.height);
}

int SetBound(lua_State*, TreeItemShape& self, Element&, const Rect& r) {
    self.SettleBounds();
    self.localRect = r;
    Update(self);
    return 0;
}

int GetAABB(lua_State* L, TreeItemShape& self, Element&) {
    const Rect& r = self.Bounds();
    return pushFloat4(L, r.x, r.y, r.width, r.height);
}

int GetHitTest(lua_State* L, TreeItemShape& self, Element&) {
    Point p{getFloat(L, 2), getFloat(L, 3)};
    return pushBool(L, self.HitTest(p));
}

int GetZOrder(lua_State* L, TreeItemShape& self, Element&) { return pushInt(L, self.depth); }

int SetZOrder(lua_State* L, TreeItemShape& self, Element&) {
    self.SetZOrder(getInt(L, 2));
    return 0;
}

// Naming, copying, removal.

int GetName(lua_State* L, TreeItemShape&, Element& e) {
    char name[kInstanceNameSize + 1];
    CopyInstanceName(&e, name);
    return pushString(L, name);
}

int SetName(lua_State* L, TreeItemShape& self, Element& e) {
    const char* name = luaL_checkstring(L, 2);
    // An ownerless clip (the root) is found through the global of its name: renaming it would lose it.
    if (!self.owner) return 0;
    char old[kInstanceNameSize + 1];
    CopyInstanceName(&e, old);
    lua_State* E = EngineThreadOf(L, &self);
    PushParentOnto(L, 1, E);
    RenameLuaObject(E, &self, old, name);
    lua_pop(E, 1);
    WriteInstanceName(&e, name);
    return 0;
}

int Duplicate(lua_State* L, TreeItemShape& self, Element&) {
    const char* name = luaL_checkstring(L, 2);
    lua_State* E = EngineThreadOf(L, &self);
    PushParentOnto(L, 1, E);
    TreeItemShape* copy = self.Duplicate(name);
    return ReturnChildObject(L, E, copy);
}

int Remove(lua_State* L, TreeItemShape& self, Element&) {
    lua_State* E = EngineThreadOf(L, &self);
    PushParentOnto(L, 1, E);
    // A clip reached through this table still goes the clip's way (cleared, deferred).
    if (auto* clip = AsMovieClip(&self)) {
        clip->Remove();
    } else {
        self.Remove();
    }
    // On the method's own thread the parent's table goes with the call's stack.
    if (E != L) lua_pop(E, 1);
    return 0;
}

// Coordinates and extra points.

int GetWorldPos(lua_State* L, TreeItemShape& self, Element&) {
    const Point p = self.GetWorldPos(getFloat(L, 2), getFloat(L, 3));
    return pushFloat2(L, p.x, p.y);
}

int GetLocalPos(lua_State* L, TreeItemShape& self, Element&) {
    const Point p = self.GetLocalPos(getFloat(L, 2), getFloat(L, 3));
    return pushFloat2(L, p.x, p.y);
}

// The other object of a conversion, read as every object argument: nil gives none, a value that cannot be
// indexed (a number) raises Lua's indexing error. Then the point, 0 when absent.
struct RelativeArgs {
    TreeItemShape* other = nullptr;
    float x = 0.0f, y = 0.0f;
};

void ReadRelative(lua_State* L, RelativeArgs& args) {
    if (lua_isnoneornil(L, 2)) return;
    args.other = Self<TreeItemShape>(L, 2);
    if (!args.other) return;
    // Numbers only: nothing read after the object runs Lua.
    args.x = static_cast<float>(luaL_optnumber(L, 3, 0.0));
    args.y = static_cast<float>(luaL_optnumber(L, 4, 0.0));
}

int GetRelativePos(lua_State* L, TreeItemShape& self, Element&, const RelativeArgs& args) {
    if (!args.other) return 0;
    const Point p = self.GetRelativePos(args.other, args.x, args.y);
    return pushFloat2(L, p.x, p.y);
}

int GetInvRelativePos(lua_State* L, TreeItemShape& self, Element&, const RelativeArgs& args) {
    if (!args.other) return 0;
    const Point p = self.GetInvRelativePos(args.other, args.x, args.y);
    return pushFloat2(L, p.x, p.y);
}

struct LineArgs {
    float thickness = 0.0f;
    std::vector<Point> points;
};

void ReadLineRect(lua_State* L, LineArgs& args) {
    args.thickness = getFloat(L, 2);
    args.points = ReadPointArray(getStackRef(L, 3));
}

void ReadLines(lua_State* L, LineArgs& args) { args.points = ReadPointArray(getStackRef(L, 2)); }

int MakeLineRect(lua_State*, TreeItemShape& self, Element&, const LineArgs& args) {
    self.MakeLineRect(args.thickness, args.points);
    return 0;
}

int MakeLines(lua_State*, TreeItemShape& self, Element&, const LineArgs& args) {
    self.MakeLines(args.points);
    return 0;
}

}  // namespace

const luaL_Reg kDisplayObjectMethods[] = {
    {"SetX", ShapeM<SetX>},
    {"SetY", ShapeM<SetY>},
    {"SetPosOrg", ShapeM<SetPosOrg>},
    {"SetScaleX", ShapeM<SetScaleX>},
    {"SetScaleY", ShapeM<SetScaleY>},
    {"SetAlphaDepth", ShapeM<SetAlphaDepth>},
    {"SetAlphaColor", ShapeM<SetAlphaColor>},
    {"SetBlendColor", ShapeM<SetBlendColor>},
    {"SetAlphaColorRGBA", ShapeM<SetAlphaColorRGBA>},
    {"SetBlendType", ShapeM<SetBlendType>},
    {"SetRotate", ShapeM<SetRotate>},
    {"SetAngle", ShapeM<SetAngle>},
    {"GetAngle", ShapeM<GetAngle>},
    {"SetVisible", ShapeM<SetVisible>},
    {"GetX", ShapeM<GetX>},
    {"GetY", ShapeM<GetY>},
    {"GetOrgX", ShapeM<GetOrgX>},
    {"GetOrgY", ShapeM<GetOrgY>},
    {"SetAlign", ShapeM<SetAlign>},
    {"GetAlign", ShapeM<GetAlign>},
    {"SetAlignOrg", ShapeM<SetAlignOrg>},
    {"SetPos", ShapeM<SetPos>},
    {"GetPos", ShapeM<GetPos>},
    {"SetCenter", ShapeM<SetCenter>},
    {"GetCenter", ShapeM<GetCenter>},
    {"SetShearX", ShapeM<SetShearX>},
    {"SetShearY", ShapeM<SetShearY>},
    {"GetShearX", ShapeM<GetShearX>},
    {"GetShearY", ShapeM<GetShearY>},
    {"GetRendererRect", ShapeM<GetRendererRect>},
    {"GetScaleX", ShapeM<GetScaleX>},
    {"GetScaleY", ShapeM<GetScaleY>},
    {"SetScale", ShapeM<SetScale>},
    {"GetScale", ShapeM<GetScale>},
    {"SetScaleType", ShapeM<SetScaleType>},
    {"GetScaleType", ShapeM<GetScaleType>},
    {"GetAlphaDepth", ShapeM<GetAlphaDepth>},
    {"GetAlphaColor", ShapeM<GetAlphaColor>},
    {"GetBlendColor", ShapeM<GetBlendColor>},
    {"GetBlendType", ShapeM<GetBlendType>},
    {"GetRotate", ShapeM<GetRotate>},
    {"GetVisible", ShapeM<GetVisible>},
    {"GetHitTest", ShapeM<GetHitTest>},
    {"GetName", ShapeM<GetName>},
    {"SetName", NamedShapeMethod<SetName>},
    {"Duplicate", NamedShapeMethod<Duplicate>},
    {"Remove", ShapeM<Remove>},
    {"GetBound", ShapeM<GetBound>},
    {"SetBound", ShapeR<Rect, ReadRect, SetBound>},
    {"GetAABB", ShapeM<GetAABB>},
    {"GetZOrder", ShapeM<GetZOrder>},
    {"SetZOrder", ShapeM<SetZOrder>},
    {"SetOrigin", ShapeR<Point, ReadPoint, SetOrigin>},
    {"GetOrigin", ShapeM<GetOrigin>},
    {"SetOffsetR", ShapeM<SetOffsetR>},
    {"GetOffsetR", ShapeM<GetOffsetR>},
    {"GetWorldPos", ShapeM<GetWorldPos>},
    {"GetLocalPos", ShapeM<GetLocalPos>},
    {"GetRelativePos", ShapeR<RelativeArgs, ReadRelative, GetRelativePos>},
    {"GetInvRelativePos", ShapeR<RelativeArgs, ReadRelative, GetInvRelativePos>},
    {"MakeLineRect", ShapeR<LineArgs, ReadLineRect, MakeLineRect>},
    {"MakeLines", ShapeR<LineArgs, ReadLines, MakeLines>},
    {nullptr, nullptr},
};

}  // namespace kelo
