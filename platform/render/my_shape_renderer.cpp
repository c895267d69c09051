/*
 * Draws the fixed shape elements through a KeloRenderer. Render switches on the element's tag,
 * maps each local point through the state's matrix with Apply, and hands the screen points to the
 * renderer's line, triangle, quad or strip calls. Images and image symbols resolve a
 * texture-manager handle to a texture record and an optional atlas frame, then go to DrawImageFill
 * with the element's scale, an optional source rectangle and optional extra points. Circles,
 * polylines and symbol extras reuse function-local static point buffers, so each call overwrites
 * the points of the one before. Symbol elements draw only once SetImageSymbolTextureLookup has
 * installed a lookup.
 */
#include "platform/render/my_shape_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/movie_data.h"
#include "engine/render_state.h"
#include "engine/symbol.h"
#include "platform/render/image_fill.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/texture_manager.h"

namespace {

using kelo::Point;

// Segments of the largest circle: a huge radius would otherwise ask for millions of points.
constexpr double kMaxCircleSegments = 4096.0;

// Set by SetImageSymbolTextureLookup; while it is null, Render skips Symbol elements.
ImageSymbolTextureLookup g_symbolLookup = nullptr;

// Reads the matrix as a column-major 3x3 affine transform: 0, 1, 3 and 4 are the linear part and
// 6, 7 the translation. Under a pure translation by (5, 7), the point (2, 0) comes out as (7, 7).
Point Apply(const kelo::RenderState& s, float x, float y) {
    const float* m = s.matrix;
    return Point{m[0] * x + m[3] * y + m[6], m[1] * x + m[4] * y + m[7]};
}

// Points of the extra bytes as float32 x, y pairs; never more than the bytes hold.
std::vector<Point>& ExtraPoints(const kelo::ElementHolder& holder, size_t wanted) {
    // The returned reference is this one static buffer, so the caller must use the points before
    // the next call. The division rounds down: 20 extra bytes with wanted 5 yield 2 points.
    static std::vector<Point> points;
    const size_t n = std::min(wanted, holder.extra.size() / (2 * sizeof(float)));
    points.resize(n);
    if (n) std::memcpy(points.data(), holder.extra.data(), n * sizeof(Point));
    return points;
}

void DrawCircle(const kelo::ElementCircle& e, const kelo::RenderState& s, KeloRenderer* r) {
    // One segment per 8 units of radius plus 16, truncated. Radius 80 gives 26 segments and 27
    // points, and radius -200 gives -9 and returns. A NaN radius fails the >= test, and radii from
    // 32,648 up pass the cap, so they draw nothing.
    const double segments = std::trunc(double(e.radius) / 8.0 + 16.0);
    if (!(segments >= 1.0) || segments > kMaxCircleSegments) return;  // negative radii: -1 segments, no points
    const int32_t n = int32_t(segments);
    static std::vector<Point> points;
    points.resize(size_t(n) + 1);
    // Angles run from 2π/n to 2π(n+1)/n, so the last point repeats the first and the strip closes
    // the circle.
    for (int32_t k = 1; k <= n + 1; ++k) {
        const float theta = 6.2831855f * float(k) / float(n);
        points[size_t(k - 1)] = Apply(s, e.radius * std::sin(theta), e.radius * std::cos(theta));
    }
    r->DrawLineStrip(points.data(), n + 1, e.lineColor, s.blendType, float(e.thickness));
}

// ResolveImageTexture's answer for what nearly every image drawn is, an entry loaded with a record of its own: read
// where it lies, as the manager's Get and the payload give it, without a call. Anything else goes the whole way.
[[gnu::always_inline]] inline bool ResolveLoadedImage(uint64_t handle, const TextureRecord** record,
                                                      const PackFrameGeometry** frame) {
    TextureMgr* manager = TextureMgr::GetInstance();
    // handle - 1 is unsigned, so 0 wraps to the largest value and fails, and only 1 through
    // 0xFFFFFFFF pass. That is the same range ResolveImageTexture accepts.
    if (manager && handle - 1 < 0xFFFFFFFFu) {
        const Tex2D* payload = manager->GetLoaded(TextureMgr::HandleType(static_cast<uint32_t>(handle)));
        // Aliased payloads and payloads without a record are left to ResolveImageTexture, which
        // asks GetTexture for them.
        if (payload && payload->alias == 0 && payload->record) {
            *record = payload->record;
            *frame = payload->packFrame ? &payload->packFrame->geometry : nullptr;
            return true;
        }
    }
    return ResolveImageTexture(handle, record, frame);
}

// Forced inline into its cases: for a plain sprite, passing its seven arguments cost more than its own work.
[[gnu::always_inline]] inline void DrawImage(const kelo::RenderState& s, uint64_t handle, const float* source,
                                             const kelo::Element& e, const Point* extra, int32_t extraCount,
                                             KeloRenderer* r) {
    const TextureRecord* record = nullptr;
    const PackFrameGeometry* frame = nullptr;
    // A handle that does not resolve draws nothing. scale carries the element's own scale, apart
    // from the state's matrix.
    if (!ResolveLoadedImage(handle, &record, &frame)) return;
    const Point scale{e.scaleX, e.scaleY};
    DrawImageFill(s, record, frame, source, r, nullptr, &scale, extra, extraCount);
}

}  // namespace

bool ResolveImageTexture(uint64_t handle, const TextureRecord** record, const PackFrameGeometry** frame) {
    *record = nullptr;
    *frame = nullptr;
    TextureMgr* manager = TextureMgr::GetInstance();
    // Both outputs were cleared first, so each false return hands back nulls. Handles wider than
    // 32 bits are refused before the narrowing cast below.
    if (handle == 0 || handle > 0xFFFFFFFFu || !manager) return false;
    const TextureMgr::HandleType h(static_cast<uint32_t>(handle));
    Tex2D* payload = manager->Get(h);
    if (payload && payload->alias == 0) {
        *record = payload->record;  // what GetTexture answers for a payload of its own, in one lookup
    } else {
        *record = manager->GetTexture(h);
        // The payload is read again only when GetTexture found a record, and only to take its pack
        // frame. A record with no payload or no pack frame leaves frame null.
        payload = *record ? manager->Get(h) : nullptr;
    }
    if (!*record) return false;
    if (payload && payload->packFrame) *frame = &payload->packFrame->geometry;
    return true;
}

// Replaces any previous lookup; passing null turns Symbol drawing off.
void SetImageSymbolTextureLookup(ImageSymbolTextureLookup lookup) { g_symbolLookup = lookup; }

CMyShapeRenderer* CMyShapeRenderer::Shared() {
    static CMyShapeRenderer shared;
    return &shared;
}

// Only the concatenated state is read; the clip state, pass and span go unused here.
void CMyShapeRenderer::Render(const kelo::RenderState&, const kelo::RenderState& s, kelo::ElementHolder* holder,
                              kelo::IRenderer* frameRenderer, int32_t, int32_t) {
    KeloRenderer* r = AsKeloRenderer(frameRenderer);
    if (!r || !holder || !holder->element) return;
    const kelo::Element& element = *holder->element;
    switch (element.tag) {
        case kelo::kTagCircle:
            DrawCircle(static_cast<const kelo::ElementCircle&>(element), s, r);
            break;
        case kelo::kTagLine: {
            const auto& e = static_cast<const kelo::ElementLine&>(element);
            const Point p[2] = {Apply(s, 0.0f, 0.0f), Apply(s, e.endX, e.endY)};
            r->DrawLineStrip(p, 2, e.color, s.blendType, float(e.thickness));
            break;
        }
        case kelo::kTagTriangle: {
            const auto& e = static_cast<const kelo::ElementTriangle&>(element);
            const Point p[3] = {Apply(s, 0.0f, 0.0f), Apply(s, e.x1, e.y1), Apply(s, e.x2, e.y2)};
            // Triangles and rectangles multiply their fill by the state's colour, while lines,
            // circles and polylines pass their colour unchanged.
            r->FillTriangle(p, kelo::MultiplyColour(e.fillColor, s.colour), s.blendType, float(e.thickness));
            break;
        }
        case kelo::kTagRectangle: {
            const auto& e = static_cast<const kelo::ElementRectangle&>(element);
            const Point p[4] = {Apply(s, 0.0f, 0.0f), Apply(s, e.width, 0.0f), Apply(s, e.width, e.height),
                                Apply(s, 0.0f, e.height)};
            r->FillQuad(p, kelo::MultiplyColour(e.fillColor, s.colour), s.blendType, float(e.thickness));
            break;
        }
        case kelo::kTagPolyline: {
            const auto& e = static_cast<const kelo::ElementPolyline&>(element);
            std::vector<Point>& points = ExtraPoints(*holder, e.pointCount);
            // Transformed in place inside the static scratch buffer, which the next ExtraPoints
            // call overwrites.
            for (Point& p : points) p = Apply(s, p.x, p.y);
            r->DrawQuadStrip(points.data(), static_cast<int32_t>(points.size()), e.color, s.blendType,
                             float(e.thickness));
            break;
        }
        case kelo::kTagImage: {
            const auto& e = static_cast<const kelo::ElementImage&>(element);
            DrawImage(s, e.texture, nullptr, element, nullptr, 0, r);
            break;
        }
        case kelo::kTagSymbol: {
            const auto& e = static_cast<const kelo::ElementSymbol&>(element);
            kelo::ISymbol* symbol = e.symbol;
            if (!symbol || symbol->GetType() != kelo::kSymbolImage || !g_symbolLookup) break;
            const uint32_t handle = g_symbolLookup(symbol);
            float source[4];
            // Either positive clip dimension turns cropping on. source then holds x0, y0, x1, y1:
            // clipX 10 with clipWidth 20 gives 10 and 30.
            const bool cropped = e.clipWidth > 0.0f || e.clipHeight > 0.0f;
            if (cropped) {
                source[0] = e.clipX;
                source[1] = e.clipY;
                source[2] = e.clipX + e.clipWidth;
                source[3] = e.clipY + e.clipHeight;
            }
            if (holder->extra.size() < sizeof(Point)) {  // no points: the scratch copy is skipped
                DrawImage(s, handle, cropped ? source : nullptr, element, nullptr, 0, r);
                break;
            }
            // SIZE_MAX takes every whole point the extra bytes hold.
            const std::vector<Point>& extra = ExtraPoints(*holder, SIZE_MAX);
            DrawImage(s, handle, cropped ? source : nullptr, element, extra.data(), static_cast<int32_t>(extra.size()),
                      r);
            break;
        }
        default:
            break;
    }
}
