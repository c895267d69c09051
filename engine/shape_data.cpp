// What scripts read of a clip's content: the shape data of its timeline's keyframes (straight from the movie
// data) and the objects of its children in drawing order.
#include <algorithm>
#include <cstring>
#include <lua.hpp>

#include "engine/movie_clip.h"
#include "engine/symbol.h"
#include "engine/tree_scene.h"

namespace kelo {

namespace {

void Append(lua_State* L, int table) { lua_rawseti(L, table, static_cast<lua_Integer>(lua_rawlen(L, table)) + 1); }

void PushEntry(lua_State* L, int table, const ElementHolder& holder) {
    const Element* e = holder.element;
    if (!e) return;
    if (e->tag == kTagPolyline && e->length >= sizeof(ElementPolyline)) {
        const auto* line = static_cast<const ElementPolyline*>(e);
        // Only the points the extra bytes hold.
        const size_t n = std::min<size_t>(line->pointCount, holder.extra.size() / (2 * sizeof(float)));
        lua_createtable(L, static_cast<int>(std::min<size_t>(n * 2, 1 << 20)), 1);
        for (size_t i = 0; i < n; ++i) {
            float xy[2];
            std::memcpy(xy, holder.extra.data() + i * sizeof(xy), sizeof(xy));
            lua_pushnumber(L, xy[0]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(2 * i + 1));
            lua_pushnumber(L, xy[1]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(2 * i + 2));
        }
        lua_pushliteral(L, "polyline");
        lua_setfield(L, -2, "type");
        Append(L, table);
    } else if (e->tag == kTagSymbol && e->length >= sizeof(ElementSymbol)) {
        const auto* s = static_cast<const ElementSymbol*>(e);
        lua_createtable(L, 0, 2);
        lua_pushliteral(L, "symbol");
        lua_setfield(L, -2, "type");
        // An unresolved symbol has no name to give.
        if (s->symbol) {
            const char* name = s->symbol->record.name;
            lua_pushlstring(L, name, strnlen(name, sizeof(s->symbol->record.name)));
            lua_setfield(L, -2, "name");
        }
        Append(L, table);
    }
}

}  // namespace

void PushFrameShapeData(const TreeItemLayer* layer, lua_State* L, int32_t frame) {
    if (!layer || !layer->data || !L || frame < 0 || !lua_istable(L, -1)) return;
    lua_checkstack(L, 4);
    const int table = lua_gettop(L);
    int64_t start = 0;
    for (const FrameData* keyframe : layer->data->frames) {
        const int64_t end = start + keyframe->record.duration;
        if (start <= frame && frame < end) {
            for (const ElementHolder* holder : keyframe->elements) {
                if (holder) PushEntry(L, table, *holder);
            }
            return;
        }
        start = end;
    }
}

void TreeItemMovieClip::GetShapeData(lua_State* L, const char* layerName, int32_t frame) {
    TreeItemScene* scene = CurrentScene();
    if (!scene) return;
    // Every entry pushed allocates, and an allocation may run a finaliser that changes the clip's symbol or removes
    // it: the scene and its layers are not freed before the walk ends.
    TreeWalk walk;
    const bool every = !layerName || !layerName[0];
    for (const TreeItemLayer* layer : scene->layers) {
        if (!layer->data) continue;
        const char* own = layer->data->record.name;
        const size_t n = strnlen(own, sizeof(layer->data->record.name));
        if (every || (std::strlen(layerName) == n && std::memcmp(own, layerName, n) == 0)) {
            PushFrameShapeData(layer, L, frame);
        }
    }
}

void TreeItemMovieClip::GetShapeList(lua_State* L, int objectIndex) {
    if (!L || !lua_istable(L, -1)) return;
    const int object = lua_absindex(L, objectIndex);
    const int table = lua_gettop(L);
    if (!lua_istable(L, object)) return;
    lua_checkstack(L, 3);
    for (TreeItemShape* item : displayList) {
        lua_pushlightuserdata(L, item);
        lua_rawget(L, object);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
        } else {
            Append(L, table);
        }
    }
}

}  // namespace kelo
