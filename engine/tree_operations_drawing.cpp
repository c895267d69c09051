// The drawing items of a movie clip: lines, circles, triangles and rectangles at the clip's pen. They are drawn by
// the clip but never entered, so they have no Lua object, no depth and no input.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/bounds.h"
#include "engine/movie_clip.h"
#include "engine/thick_polyline.h"
#include "engine/tree_root.h"

namespace kelo {

namespace {

// Segments of a circle: past this the band would only cost memory (a script's radius is unbounded).
constexpr int64_t kMaxCircleSegments = 4096;

int16_t Thickness(float width) {
    const double t = std::trunc(static_cast<double>(width) + 0.5);
    if (!(t == t)) return 0;
    if (t > 32767.0) return 32767;
    if (t < -32768.0) return -32768;
    return static_cast<int16_t>(t);
}

void AddDrawingItem(TreeItemMovieClip* clip, const ElementHolder& holder) {
    auto* item = new TreeItemShape(clip, clip, &holder);
    item->localRect = GetElementRect(item->working);
    item->transformDirty = 1;
    item->UpdateTransform();
    clip->drawingItems.push_back(item);
}

// A polyline element along the path, widened into a band of the clip's line width.
void AddBand(TreeItemMovieClip* clip, const std::vector<Point>& path) {
    LentElement record(kTagPolyline);
    auto* e = static_cast<ElementPolyline*>(record.holder.element);
    e->x = clip->penPosition.x;
    e->y = clip->penPosition.y;
    e->thickness = Thickness(clip->lineWidth);
    e->color = clip->lineColor;
    std::vector<Point> band(path.size() * 2);
    if (path.size() == 1) {
        band[0] = band[1] = path[0];
    } else {
        ComputeThickPolyline(path.data(), static_cast<int32_t>(path.size()), band.data(),
                             static_cast<float>(e->thickness));
    }
    e->pointCount = static_cast<uint32_t>(band.size());
    record.holder.extra.resize(band.size() * sizeof(Point));
    for (size_t i = 0; i < band.size(); ++i) {
        const float xy[2] = {band[i].x, band[i].y};
        std::memcpy(record.holder.extra.data() + i * sizeof(xy), xy, sizeof(xy));
    }
    e->extraBytes = static_cast<uint32_t>(record.holder.extra.size());
    AddDrawingItem(clip, record.holder);
}

}  // namespace

void TreeItemMovieClip::LineTo(LuaStackRef points) { LineTo(ReadPointArray(points)); }

void TreeItemMovieClip::LineTo(const std::vector<Point>& given) {
    std::vector<Point> path;
    path.reserve(given.size() + 1);
    path.push_back(Point{});
    for (const Point& p : given) path.push_back(Point{p.x - penPosition.x, p.y - penPosition.y});
    AddBand(this, path);
}

int64_t CircleSegments(float radius, float factor) {
    const double k = factor > 0.0f ? static_cast<double>(factor) : 1.0;
    const double n = std::trunc((static_cast<double>(radius) * 0.125 + 16.0) * k);
    // Below one segment there is no circle, and NaN or huge counts would size the band without limit.
    if (!(n >= 1.0)) return 1;
    if (n > static_cast<double>(kMaxCircleSegments)) return kMaxCircleSegments;
    return static_cast<int64_t>(n);
}

void TreeItemMovieClip::Circle(float radius, float factor) {
    const int64_t n = CircleSegments(radius, factor);
    const float s = 6.2831855f / static_cast<float>(n);
    std::vector<Point> path(static_cast<size_t>(n) + 1);
    for (int64_t i = 1; i <= n; ++i) {
        const float a = static_cast<float>(i) * s;
        path[static_cast<size_t>(i - 1)] = Point{radius * std::sin(a), -radius * std::cos(a)};
    }
    path[static_cast<size_t>(n)] = path[0];
    AddBand(this, path);
}

void TreeItemMovieClip::Triangle(float x1, float y1, float x2, float y2) {
    LentElement record(kTagTriangle);
    auto* e = static_cast<ElementTriangle*>(record.holder.element);
    e->x = penPosition.x;
    e->y = penPosition.y;
    e->thickness = Thickness(lineWidth);
    e->lineColor = e->fillColor = lineColor;
    e->x1 = x1;
    e->y1 = y1;
    e->x2 = x2;
    e->y2 = y2;
    if (movie && movie->root) movie->root->ReleaseMouseLock(this);
    AddDrawingItem(this, record.holder);
}

void TreeItemMovieClip::Rectangle(float width, float height) {
    LentElement record(kTagRectangle);
    auto* e = static_cast<ElementRectangle*>(record.holder.element);
    e->x = penPosition.x;
    e->y = penPosition.y;
    e->thickness = Thickness(lineWidth);
    e->lineColor = e->fillColor = lineColor;
    e->width = width;
    e->height = height;
    AddDrawingItem(this, record.holder);
}

}  // namespace kelo
