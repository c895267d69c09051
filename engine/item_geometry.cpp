// Point conversions along the owner chain and the geometry setters that write an item's working element directly.
#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <vector>

#include "engine/matrix3.h"
#include "engine/movie_clip.h"
#include "engine/render_state.h"
#include "engine/thick_polyline.h"
#include "lua/lua_args.h"

namespace kelo {

namespace {

// A point array longer than this is read as this long: its points size memory.
constexpr lua_Integer kMaxArrayPoints = 1 << 20;

Point Map(const float* m, float x, float y) { return Point{x * m[0] + y * m[3] + m[6], x * m[1] + y * m[4] + m[7]}; }

// The item's local matrix times the local matrices of its owners, stopping before `stop` (never reached when it
// is not an owner: the root's matrix is then the last applied).
void ChainMatrix(const TreeItemShape* item, const TreeItem* stop, float* out) {
    std::memcpy(out, item->localState.matrix, sizeof(item->localState.matrix));
    for (const TreeItemMovieClip* clip = item->owner; clip && clip != stop; clip = clip->owner) {
        MultiplyMatrix3(out, out, clip->localState.matrix);
    }
}

}  // namespace

// Reads the points of the array at the reference: entry i's fields 1 and 2, 0 when missing or not a table. The
// fields are ordinary reads, whose metamethods may raise: the points are read into a buffer Lua owns, so such an
// error leaves nothing of ours behind (a vector of this frame would never be freed).
std::vector<Point> ReadPointArray(LuaStackRef ref) {
    if (!ref.L) return {};
    lua_State* L = ref.L;
    const int index = lua_absindex(L, ref.index);
    const lua_Integer n = std::min(static_cast<lua_Integer>(lua_rawlen(L, index)), kMaxArrayPoints);
    if (n <= 0) return {};
    lua_checkstack(L, 3);
    auto* read = static_cast<Point*>(lua_newuserdatauv(L, static_cast<size_t>(n) * sizeof(Point), 0));
    std::fill(read, read + n, Point{0.0f, 0.0f});
    const bool table = lua_istable(L, index);
    for (lua_Integer i = 0; table && i < n; ++i) {
        lua_rawgeti(L, index, i + 1);
        getIndexFloat(L, -1, 1, read[i].x);
        getIndexFloat(L, -1, 2, read[i].y);
        lua_pop(L, 1);
    }
    std::vector<Point> points(read, read + n);
    lua_pop(L, 1);
    return points;
}

Point TreeItemShape::GetWorldPos(float x, float y) const {
    // The same product as an uncached walk, kept until any matrix or owner link in any tree changes.
    const uint64_t generation = GeometryGeneration();
    if (worldGeneration != generation) {
        ChainMatrix(this, nullptr, worldMatrix);
        worldGeneration = generation;
    }
    return Map(worldMatrix, x, y);
}

Point TreeItemShape::GetLocalPos(float x, float y) const {
    float inverse[9];
    InvertMatrix3(inverse, localState.matrix);
    return Map(inverse, x, y);
}

Point TreeItemShape::GetRelativePos(const TreeItem* other, float x, float y) const {
    float m[9];
    ChainMatrix(this, other, m);
    return Map(m, x, y);
}

Point TreeItemShape::GetInvRelativePos(const TreeItem* other, float x, float y) const {
    float m[9];
    ChainMatrix(this, other, m);
    InvertMatrix3(m, m);
    return Map(m, x, y);
}

namespace {

// Stores the points as the working element's extra bytes and the box spanning them and the origin as the local
// rectangle. A polyline's point count follows, so no reader is told of more points than the bytes hold.
void SetExtraPoints(TreeItemShape* item, const std::vector<Point>& points) {
    Element* e = item->working.element;
    if (!e) return;
    ExtraBytes& extra = item->working.extra;
    extra.resize(points.size() * 2 * sizeof(float));
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        const float xy[2] = {points[i].x, points[i].y};
        std::memcpy(extra.data() + i * sizeof(xy), xy, sizeof(xy));
        minX = std::min(minX, xy[0]);
        maxX = std::max(maxX, xy[0]);
        minY = std::min(minY, xy[1]);
        maxY = std::max(maxY, xy[1]);
    }
    e->extraBytes = static_cast<uint32_t>(extra.size());
    if (e->tag == kTagPolyline && e->length >= sizeof(ElementPolyline)) {
        static_cast<ElementPolyline*>(e)->pointCount = static_cast<uint32_t>(points.size());
    }
    item->SettleBounds();
    item->localRect = points.empty() ? Rect{} : Rect{minX, minY, maxX - minX, maxY - minY};
    item->transformDirty = 1;
    item->UpdateTransform();
}

}  // namespace

void TreeItemShape::MakeLines(LuaStackRef ref) { MakeLines(ReadPointArray(ref)); }

void TreeItemShape::MakeLines(const std::vector<Point>& points) { SetExtraPoints(this, points); }

void TreeItemShape::MakeLineRect(float thickness, LuaStackRef ref) { MakeLineRect(thickness, ReadPointArray(ref)); }

void TreeItemShape::MakeLineRect(float thickness, const std::vector<Point>& path) {
    std::vector<Point> band(path.size() * 2);
    // A single point has no direction to widen along: both band points are the point itself.
    if (path.size() == 1) {
        band[0] = band[1] = path[0];
    } else if (!path.empty()) {
        ComputeThickPolyline(path.data(), static_cast<int32_t>(path.size()), band.data(), thickness);
    }
    SetExtraPoints(this, band);
}

void TreeItemShape::SetAlignOrg() {
    Element* o = original.element;
    Element* w = working.element;
    if (!o || !w || o->alignFlags == 0) return;
    const float ax = w->x, ay = w->y;
    const uint8_t dirty = transformDirty;
    ApplyAlign();
    transformDirty = dirty;
    const float bx = w->x, by = w->y;
    o->x = o->x + ax - bx;
    o->y = o->y + ay - by;
    w->x = ax;
    w->y = ay;
}

}  // namespace kelo
