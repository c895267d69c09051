// Methods of polyline shapes.
#include <cstring>

#include "engine/movie_data.h"
#include "engine/tree_shape.h"
#include "script/api/engine_classes.h"
#include "script/lua/lua_binding.h"

namespace kelo {

namespace {

const ElementPolyline* PolylineOf(TreeItemShapePolyLine& self) {
    const Element* e = self.working.element;
    if (!e || e->tag != kTagPolyline || e->length < sizeof(ElementPolyline)) return nullptr;
    return static_cast<const ElementPolyline*>(e);
}

int GetNumLines(lua_State* L, TreeItemShapePolyLine& self) {
    const ElementPolyline* e = PolylineOf(self);
    return pushInt(L, e ? int32_t(e->pointCount) : 0);
}

// A point the element counts but its bytes do not hold reads as 0, 0 like any other index out of range.
int GetLinePoint(lua_State* L, TreeItemShapePolyLine& self) {
    const ElementPolyline* e = PolylineOf(self);
    const int64_t index = getInt(L, 2);
    const size_t held = self.working.extra.size() / (2 * sizeof(float));
    if (!e || index < 0 || uint64_t(index) >= e->pointCount || size_t(index) >= held) return pushFloat2(L, 0, 0);
    float xy[2];
    std::memcpy(xy, self.working.extra.data() + size_t(index) * sizeof(xy), sizeof(xy));
    return pushFloat2(L, xy[0], xy[1]);
}

}  // namespace

const luaL_Reg kPolylineMethods[] = {
    {"GetNumLines", Method<TreeItemShapePolyLine, GetNumLines>},
    {"GetLinePoint", Method<TreeItemShapePolyLine, GetLinePoint>},
    {nullptr, nullptr},
};

}  // namespace kelo
