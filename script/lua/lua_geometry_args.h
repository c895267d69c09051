#pragma once
// The lenient point and rectangle readers as the engine's geometry types.
#include <lua.hpp>

#include "engine/geometry.h"
#include "lua/lua_args.h"

namespace kelo {

inline Point getPointF(lua_State* L, int index) {
    const LuaPointF p = getPointFloat(L, index);
    return Point{p.x, p.y};
}

inline Rect getRectF(lua_State* L, int index) {
    const LuaRectF r = getRectFloat(L, index);
    return Rect{r.x, r.y, r.w, r.h};
}

}  // namespace kelo
