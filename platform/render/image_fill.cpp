/*
 * Draws one textured region of an image with the fill named by its render state's scale type,
 * through KeloRenderer's rect, quad and polygon calls. DrawImageFill finds the region in texels
 * from a pack frame, a source crop, both, or the whole texture. It builds a Fill holding that
 * region, the destination origin and the texel-to-coordinate scales, and draws type 0 as one
 * snapped rect inline. Every other type goes to FillByMode, which sets the element's scale
 * magnitudes and picks slicing, tiling, a radial wedge, a strip, a polygon or a free quad.
 * Positions pass through S->matrix as a 2D affine transform.
 */
#include "platform/render/image_fill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/kelo_renderer.h"

namespace {

using kelo::Point;

constexpr float kPi4 = 0.7853982f, kPi2 = 1.5707964f, k3Pi4 = 2.3561945f, kPi = 3.1415927f, k5Pi4 = 3.926991f,
                k3Pi2 = 4.712389f, k7Pi4 = 5.4977875f, k2Pi = 6.2831855f;
// A floor on the scale magnitude, so the divisions by sx and sy in the fills stay finite when the
// scale is zero.
constexpr float kLeastScale = 1e-6f;
constexpr float kInfinity = __builtin_inff();

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

// Lanes whose magnitude is below limit (not a number: not below).
Int4 Below(Float4 v, float limit) {
    // The vector casts reinterpret bits: clearing the sign bit gives the magnitude. The comparison
    // yields -1 (all bits set) or 0 per lane, and a NaN compares false, so a NaN lane is never
    // below.
    const Float4 magnitude = Float4(Int4(v) & 0x7FFFFFFF);
    return magnitude < limit;
}

// Whether every lane is set.
bool AllLanes(Int4 lanes) {
#if defined(__SSE__)
    // movmskps collects the four sign bits, and a set lane of -1 has its sign bit set, so 0xF
    // means all four lanes are set.
    return __builtin_ia32_movmskps(Float4(lanes)) == 0xF;
#else
    // Lanes are 0 or -1, so the AND is nonzero only when every lane is -1.
    return (lanes[0] & lanes[1] & lanes[2] & lanes[3]) != 0;
#endif
}

// floor(v + 0.5) of four coordinates at once, as std::floor gives it lane by lane. The sum is never -0 (a sum with
// +0.5 cannot be), so its truncation, stepped down where it lies above the sum, is its floor; from 2^23 on every
// float is whole, and infinities and NaNs are their own floor: those lanes keep the sum.
Float4 SnapLanes(Float4 v) {
    // Worked through: v = -1.3 gives w = -0.8, which truncates to 0; since 0 > -0.8, one is
    // subtracted and the lane becomes -1, the floor of -0.8. v = 2.4 gives w = 2.9, which
    // truncates to 2 and is kept.
    const Float4 w = v + 0.5f;
    const Int4 small = Below(w, 8388608.0f);
    // Lanes of magnitude 2^23 or more, and lanes that are not finite, are zeroed before the
    // conversion to int, whose result is undefined for values outside int32_t.
    const Float4 inRange = Float4(Int4(w) & small);  // truncated only where it fits an int32
    Float4 t = __builtin_convertvector(__builtin_convertvector(inRange, Int4), Float4);
    // Where t > w, the lane is all bits; ANDed with the bits of 1.0f, it leaves 1.0f there and
    // 0.0f elsewhere.
    t -= Float4(Int4(Float4{1.0f, 1.0f, 1.0f, 1.0f}) & (t > w));
    // Selects by bits: the corrected truncation where the sum was small, and the sum itself
    // elsewhere.
    return Float4((Int4(t) & small) | (Int4(w) & ~small));
}

// Everything one fill needs: the state, the texture, the region and where it goes.
struct Fill {
    const kelo::RenderState* S;
    const TextureRecord* texture;
    KeloRenderer* renderer;
    float L, T, R, B, W, H;  // region, texels
    float ox, oy;            // destination's top-left, local units
    float uScale, vScale;    // texel to texture coordinate
    float sx, sy;            // magnitude of the element's scale

    // Reads S->matrix as a column-major 3 x 3 affine matrix. Snapping rounds each result to a
    // whole unit with halves going up: 2.5 becomes 3 and -2.5 becomes -2.
    [[gnu::always_inline]] Point Transform(float x, float y, bool snap) const {
        const float* m = S->matrix;
        Point p{m[0] * x + m[3] * y + m[6], m[1] * x + m[4] * y + m[7]};
        if (snap) {
            p.x = std::floor(p.x + 0.5f);
            p.y = std::floor(p.y + 0.5f);
        }
        return p;
    }
    Point Uv(float tx, float ty) const { return Point{tx * uScale, ty * vScale}; }

    void Polygon(const Point* positions, const Point* uvs, int32_t n) const {
        renderer->DrawTexturedPolygon(texture, positions, uvs, S->colour, S->blendType, S->blendColour, n);
    }

    // The local rectangle (x0, y0)-(x1, y1) showing texels (s0, t0)-(s1, t1).
    void Rect(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, bool snap) const {
        RectInPlace(x0, y0, x1, y1, s0, t0, s1, t1, snap);
    }
    // Rect forced inline: a plain image's one quad, every sprite of a frame.
    [[gnu::always_inline]] void RectInPlace(float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                                            float t1, bool snap) const {
        // Texture coordinates of the two texel corners, used by both paths below.
        const float u0 = s0 * uScale, v0 = t0 * vScale, u1 = s1 * uScale, v1 = t1 * vScale;
        const float* m = S->matrix;
        const Float4 local{x0, y0, x1, y1};
        // Below(local, kInfinity) holds only for finite coordinates, so an infinite or NaN corner
        // takes the general path.
        if (snap && m[1] == 0.0f && m[3] == 0.0f && AllLanes(Below(local, kInfinity))) {
            // Neither rotated nor sheared: the corners lie on two columns and two rows, each a snap of its own. The
            // terms the zeros make (finite coordinates: zeros too) change a sum's sign of zero at most, which the
            // snap's + 0.5 takes away: they are left out, and the four snapped at once.
            const Float4 p = SnapLanes(local * Float4{m[0], m[4], m[0], m[4]} + Float4{m[6], m[7], m[6], m[7]});
            renderer->DrawTexturedRect(texture, p[0], p[1], p[2], p[3], u0, v0, u1, v1, S->colour, S->blendType,
                                       S->blendColour);
            return;
        }
        // General path: each corner is transformed on its own, in the order (x0, y0), (x1, y0),
        // (x1, y1), (x0, y1).
        const Point p[4] = {Transform(x0, y0, snap), Transform(x1, y0, snap), Transform(x1, y1, snap),
                            Transform(x0, y1, snap)};
        renderer->DrawTexturedQuad(texture, p, u0, v0, u1, v1, S->colour, S->blendType, S->blendColour);
    }

    // Four local corners, each showing the texel under it.
    void Quad(const Point (&c)[4], bool snap) const {
        Point p[4], uv[4];
        for (int i = 0; i < 4; ++i) {
            p[i] = Transform(c[i].x, c[i].y, snap);
            // A corner's offset from the destination origin equals its offset in texels from the
            // region's top-left, so each vertex samples the texel under it at scale 1.
            uv[i] = Uv(c[i].x + L - ox, c[i].y + T - oy);
        }
        Polygon(p, uv, 4);
    }

    // Cells of a grid: source cuts and destination cuts, columns and rows.
    void Grid(const float* sCols, const float* dCols, int nCols, const float* sRows, const float* dRows, int nRows,
              bool snap) const {
        // Cell (r, c) spans destination cuts c..c+1 and r..r+1, and the source cuts likewise; each
        // cut array holds one more entry than its cell count.
        for (int r = 0; r < nRows; ++r) {
            for (int c = 0; c < nCols; ++c) {
                Rect(dCols[c], dRows[r], dCols[c + 1], dRows[r + 1], sCols[c], sRows[r], sCols[c + 1], sRows[r + 1],
                     snap);
            }
        }
    }
};

// Returns the absolute value, never less than kLeastScale, and counts an infinite or NaN scale as
// 1. So -2 gives 2 and 0 gives 1e-6.
float Magnitude(float s) {
    const float a = std::fabs(s);
    if (!std::isfinite(a)) return 1.0f;
    return std::max(a, kLeastScale);
}

// Tiles of W / sx by H / sy local units each show the whole region. The last column and row are
// cut at the destination's edge and show the matching fraction of the region. With W 64 and sx
// 2.5, tw = 25.6 and columns = ceil(64 / 25.6) = 3; the third tile runs from 51.2 to 64, half a
// tile, and shows texels L..L + 32.
void Tiled(const Fill& f) {
    if (!(f.W > 0.0f) || !(f.H > 0.0f)) return;
    const float tw = f.W / f.sx, th = f.H / f.sy;
    if (!(tw > 0.0f) || !(th > 0.0f) || !std::isfinite(tw) || !std::isfinite(th)) return;
    const double columns = std::ceil(double(f.W) / tw), rows = std::ceil(double(f.H) / th);
    // The piece count is checked in double before anything is drawn, so a tiny scale cannot ask
    // for more than kMaxFillPieces rects.
    if (columns * rows > double(kMaxFillPieces)) return;
    const float right = f.ox + f.W, bottom = f.oy + f.H;
    for (int64_t r = 0; r < int64_t(rows); ++r) {
        const float y0 = f.oy + float(r) * th;
        // A tile that would start at or past the edge, which float rounding of the steps can
        // produce, ends the row or column.
        if (!(y0 < bottom)) break;
        const float y1 = std::min(y0 + th, bottom);
        const float t1 = f.T + f.H * ((y1 - y0) / th);
        for (int64_t c = 0; c < int64_t(columns); ++c) {
            const float x0 = f.ox + float(c) * tw;
            if (!(x0 < right)) break;
            const float x1 = std::min(x0 + tw, right);
            const float s1 = f.L + f.W * ((x1 - x0) / tw);
            f.Rect(x0, y0, x1, y1, f.L, f.T, s1, t1, false);
        }
    }
}

// offsetR is a swept angle in radians starting at the top centre. Its sign picks the side the
// sweep runs toward: xe is the right edge for a positive value and the left edge for a negative
// one. Whole quarters are drawn as quads, then one wedge covers the rest. An angle of 2π or more
// draws the whole rect, and NaN draws nothing.
void Radial(const Fill& f) {
    const float value = f.S->offsetR;
    if (std::isnan(value)) return;
    const float a = std::fabs(value);
    const float d = value < 0.0f ? -1.0f : 1.0f;
    const float xs = value < 0.0f ? f.ox + f.W : f.ox;
    const float xe = value < 0.0f ? f.ox : f.ox + f.W;
    const float top = f.oy, bottom = f.oy + f.H;
    const float cx = f.ox + f.W * 0.5f, cy = f.oy + f.H * 0.5f;
    const float hw = f.W * 0.5f, hh = f.H * 0.5f;
    if (a >= k2Pi) {
        f.Rect(f.ox, f.oy, f.ox + f.W, f.oy + f.H, f.L, f.T, f.R, f.B, true);
        return;
    }
    // For a positive angle, topRight is the quarter right of centre and above it, half is the
    // whole right half, and bottomLeft is the quarter left of centre and below it. xs and xe
    // mirror these for a negative angle.
    const Point topRight[4] = {{cx, top}, {xe, top}, {xe, cy}, {cx, cy}};
    const Point half[4] = {{cx, top}, {xe, top}, {xe, bottom}, {cx, bottom}};
    const Point bottomLeft[4] = {{xs, cy}, {cx, cy}, {cx, bottom}, {xs, bottom}};
    // The fixed pieces depend on the range: [π/2, π) draws topRight, [π, 3π/2) draws half, and
    // from 3π/2 on both bottomLeft and half are drawn. Below π/2, none are drawn.
    if (a >= kPi2 && a < kPi) f.Quad(topRight, true);
    if (a >= kPi && a < k3Pi2) f.Quad(half, true);
    if (a >= k3Pi2) {
        f.Quad(bottomLeft, true);
        f.Quad(half, true);
    }
    Point w[4];
    // Each branch builds the wedge for one eighth, moving its edge point along a border by the tan
    // of the angle past the last corner or centre line. With a = π/8, tan is about 0.414, so w[1]
    // lies 0.414 * hw from centre along the top edge. Setting w[2] = w[3] = centre makes the quad
    // a triangle, as w[3] = w[0] does in two other branches.
    if (a < kPi4) {
        w[0] = {cx, top}, w[1] = {cx + d * hw * std::tan(a), top}, w[2] = {cx, cy}, w[3] = {cx, cy};
    } else if (a < kPi2) {
        w[0] = {cx, top}, w[1] = {xe, top}, w[2] = {xe, cy - hh * std::tan(kPi2 - a)}, w[3] = {cx, cy};
    } else if (a < k3Pi4) {
        w[0] = {cx, cy}, w[1] = {xe, cy}, w[2] = {xe, cy + hh * std::tan(a - kPi2)}, w[3] = {cx, cy};
    } else if (a < kPi) {
        w[0] = {cx, cy}, w[1] = {xe, cy}, w[2] = {xe, bottom}, w[3] = {cx + d * hw * std::tan(kPi - a), bottom};
    } else if (a < k5Pi4) {
        w[0] = {cx - d * hw * std::tan(a - kPi), bottom}, w[1] = {cx, cy}, w[2] = {cx, bottom}, w[3] = w[0];
    } else if (a < k3Pi2) {
        w[0] = {xs, cy + hh * std::tan(k3Pi2 - a)}, w[1] = {cx, cy}, w[2] = {cx, bottom}, w[3] = {xs, bottom};
    } else if (a < k7Pi4) {
        w[0] = {xs, cy - hh * std::tan(a - k3Pi2)}, w[1] = {cx, cy}, w[2] = {xs, cy}, w[3] = w[0];
    } else {
        w[0] = {xs, top}, w[1] = {cx - d * hw * std::tan(k2Pi - a), top}, w[2] = {cx, cy}, w[3] = {xs, cy};
    }
    f.Quad(w, true);
}

// Edge cells of the tiled nine-slices. Horizontal cells run from x0 to x1 between rows y0 and y1.
class EdgeTiler {
public:
    // Every Random call advances seed_, so one tiler carries a single sequence across the edges in
    // the order TiledNine visits them.
    EdgeTiler(const Fill& f, uint32_t seed, bool snap) : f_(f), seed_(seed), snap_(snap) {}

    // Mode 512: n whole tiles of the cell's length / n, each with the source span.
    void Fit(bool horizontal, float a0, float a1, float b0, float b1, float cap, const float* span,
             const float* other) {
        // Draws n = trunc(length / cap) tiles, each stretched to length / n; a cell shorter than
        // one cap draws nothing. With length 100 and cap 30, n = 3 and each tile is 33.33 long.
        // The last tile ends exactly at a1, so rounding in step leaves no gap.
        const float length = a1 - a0;
        if (!(cap > 0.0f) || !std::isfinite(cap)) return;
        const double count = std::trunc(double(length) / cap);
        if (!(count >= 1.0) || count > double(kMaxFillPieces)) return;
        const int64_t n = int64_t(count);
        const float step = length / float(n);
        for (int64_t k = 0; k < n; ++k) {
            const float p0 = a0 + step * float(k);
            const float p1 = k + 1 == n ? a1 : p0 + step;
            Piece(horizontal, p0, p1, b0, b1, span[0], span[1], other);
        }
    }

    // Mode 1024: tiles of the cap's length, each one of three source variants, the last one running past the end.
    void Random(bool horizontal, float a0, float a1, float b0, float b1, float cap, const float* variants,
                const float* other) {
        // Each tile is cap long and starts at a0 + cap * k while that start lies before a1. With
        // length 100 and cap 30 this gives four tiles, the last covering 90..120.
        if (!(cap > 0.0f) || !std::isfinite(cap) || !(a1 > a0)) return;
        if (std::ceil(double(a1 - a0) / cap) > double(kMaxFillPieces)) return;
        for (int64_t k = 0;; ++k) {
            const float p0 = a0 + cap * float(k);
            if (!(p0 < a1)) break;
            // A linear congruential step: bits 16 to 30 of the new seed (0..32767), taken mod 3,
            // choose variant 0, 1 or 2, whose source span is variants[v]..variants[v + 1].
            seed_ = seed_ * 214013u + 2531011u;
            const int v = int(((seed_ >> 16) & 0x7FFFu) % 3u);
            Piece(horizontal, p0, p0 + cap, b0, b1, variants[v], variants[v + 1], other);
        }
    }

private:
    // Horizontal pieces run along x between b0 and b1, taking other as their texel row span;
    // vertical pieces swap the axes.
    void Piece(bool horizontal, float p0, float p1, float b0, float b1, float s0, float s1, const float* other) {
        if (horizontal) {
            f_.Rect(p0, b0, p1, b1, s0, other[0], s1, other[1], snap_);
        } else {
            f_.Rect(b0, p0, b1, p1, other[0], s0, other[1], s1, snap_);
        }
    }

    const Fill& f_;
    uint32_t seed_;
    bool snap_;
};

// Modes 512 and 1024: corners and centre single quads, edges tiled along their length.
void TiledNine(const Fill& f, bool random) {
    const float fifthW = f.W / 5.0f, fifthH = f.H / 5.0f;
    const float thirdW = f.W / 3.0f, thirdH = f.H / 3.0f;
    // The fit mode cuts the region into thirds and snaps. The random mode cuts fifths, keeps the
    // outer fifths for the corners, draws the edges from the three middle fifths as variants, and
    // does not snap.
    const float cutW = random ? fifthW : thirdW, cutH = random ? fifthH : thirdH;
    // A cap's length in local units is its cut divided by the scale magnitude: a cut of 30 texels
    // at sx 2 gives 15.
    const float capW = cutW / f.sx, capH = cutH / f.sy;
    const float sCols[4] = {f.L, f.L + cutW, random ? f.L + 4.0f * fifthW : f.L + 2.0f * thirdW, f.R};
    const float sRows[4] = {f.T, f.T + cutH, random ? f.T + 4.0f * fifthH : f.T + 2.0f * thirdH, f.B};
    const float dCols[4] = {f.ox, f.ox + capW, f.ox + f.W - capW, f.ox + f.W};
    const float dRows[4] = {f.oy, f.oy + capH, f.oy + f.H - capH, f.oy + f.H};
    const bool snap = !random;
    const float colVariants[4] = {f.L + fifthW, f.L + 2.0f * fifthW, f.L + 3.0f * fifthW, f.L + 4.0f * fifthW};
    const float rowVariants[4] = {f.T + fifthH, f.T + 2.0f * fifthH, f.T + 3.0f * fifthH, f.T + 4.0f * fifthH};
    // Seeded with the element's id, so the same element gets the same sequence of variants on
    // every draw.
    EdgeTiler tiler(f, f.S->id, snap);
    // Cells are visited row by row, so the edges come top, left, right, bottom, and Random draws
    // them from one continuing seed in that order.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const bool edgeH = c == 1 && r != 1;  // top or bottom edge
            const bool edgeV = r == 1 && c != 1;  // left or right edge
            const float rowSpan[2] = {sRows[r], sRows[r + 1]};
            const float colSpan[2] = {sCols[c], sCols[c + 1]};
            if (edgeH) {
                if (random) {
                    tiler.Random(true, dCols[1], dCols[2], dRows[r], dRows[r + 1], capW, colVariants, rowSpan);
                } else {
                    tiler.Fit(true, dCols[1], dCols[2], dRows[r], dRows[r + 1], capW, colSpan, rowSpan);
                }
            } else if (edgeV) {
                if (random) {
                    tiler.Random(false, dRows[1], dRows[2], dCols[c], dCols[c + 1], capH, rowVariants, colSpan);
                } else {
                    tiler.Fit(false, dRows[1], dRows[2], dCols[c], dCols[c + 1], capH, rowSpan, colSpan);
                }
            } else {
                f.Rect(dCols[c], dRows[r], dCols[c + 1], dRows[r + 1], sCols[c], sRows[r], sCols[c + 1], sRows[r + 1],
                       snap);
            }
        }
    }
}

// extra holds count points as left-right pairs along a path. Each two consecutive pairs make one
// quad, so there are count / 2 - 1 quads. u advances by the distance between pair midpoints times
// uScale, one texel's worth per local unit, while v runs from 0 at the left points to 1 at the
// right ones.
void Strip(const Fill& f, const Point* extra, int32_t count) {
    const int32_t quads = count / 2 - 1;
    if (!extra || quads < 1) return;
    const float span = 1.0f / f.uScale;  // Aw / maxS
    float u = 2.0f / span;
    for (int32_t i = 0; i < quads; ++i) {
        const Point& l0 = extra[2 * i];
        const Point& r0 = extra[2 * i + 1];
        const Point& l1 = extra[2 * i + 2];
        const Point& r1 = extra[2 * i + 3];
        const float mx = (l1.x + r1.x - l0.x - r0.x) * 0.5f, my = (l1.y + r1.y - l0.y - r0.y) * 0.5f;
        const float u1 = u + std::sqrt(mx * mx + my * my) / span;
        const Point p[4] = {f.Transform(l0.x, l0.y, false), f.Transform(r0.x, r0.y, false),
                            f.Transform(r1.x, r1.y, false), f.Transform(l1.x, l1.y, false)};
        const Point uv[4] = {{u, 0.0f}, {u, 1.0f}, {u1, 1.0f}, {u1, 0.0f}};
        f.Polygon(p, uv, 4);
        u = u1;
    }
}

void PolygonFill(const Fill& f, const Point* extra, int32_t count) {
    // Accepts either a single quad of 4 points or whole triangles in groups of 3, up to
    // kMaxFillPieces points. Each point is in local units from the region's top-left, so its texel
    // is (L + x, T + y).
    if (!extra || count < 3 || (count != 4 && count % 3 != 0) || count > kMaxFillPieces) return;
    std::vector<Point> positions(static_cast<size_t>(count)), uvs(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        positions[size_t(i)] = f.Transform(extra[i].x, extra[i].y, false);
        uvs[size_t(i)] = f.Uv(f.L + extra[i].x, f.T + extra[i].y);
    }
    f.Polygon(positions.data(), uvs.data(), count);
}

// Maps the region's corners (top-left, top-right, bottom-right, bottom-left) onto the first four
// points; any points past the fourth are ignored.
void FreeQuad(const Fill& f, const Point* extra, int32_t count) {
    if (!extra || count < 4) return;
    const Point p[4] = {f.Transform(extra[0].x, extra[0].y, false), f.Transform(extra[1].x, extra[1].y, false),
                        f.Transform(extra[2].x, extra[2].y, false), f.Transform(extra[3].x, extra[3].y, false)};
    const Point uv[4] = {f.Uv(f.L, f.T), f.Uv(f.R, f.T), f.Uv(f.R, f.B), f.Uv(f.L, f.B)};
    f.Polygon(p, uv, 4);
}

// One axis of a source crop inside a trimmed pack frame: the crop is given in untrimmed image space; the part that
// falls in the trimmed-away margin moves the drawing origin instead of the region.
void CropFrameAxis(float s0, float s1, float trim, float frameStart, float frameSize, float* lo, float* hi,
                   float* origin) {
    // d is where the crop starts inside the trimmed frame. With trim 10 and a frame at 100 that is
    // 30 long, a crop of 4..50 gives d = -6: lo = 100, size = 46 - 6 = 40, the origin moves by 6,
    // and hi = min(130, 140) = 130. A crop of 20..50 gives d = 10, lo = 110 and hi = min(130, 140)
    // = 130.
    const float d = s0 - trim;
    float size = s1 - s0;
    if (d < 0.0f) {
        *lo = frameStart;
        size += d;
        *origin -= d;
    } else {
        *lo = frameStart + d;
    }
    *hi = std::min(frameStart + frameSize, *lo + size);
}

// The fills of the scale types other than the plain one: kept out of DrawImageFill, whose plain case is a sprite's.
[[gnu::noinline]] void FillByMode(Fill& f, const Point* scale, const Point* extra, int32_t extraCount) {
    const kelo::RenderState& S = *f.S;
    // A null scale counts as 1 on both axes. The sliced, tiled and five-slice modes divide by
    // these magnitudes.
    f.sx = Magnitude(scale ? scale->x : 1.0f);
    f.sy = Magnitude(scale ? scale->y : 1.0f);
    const float x0 = f.ox, y0 = f.oy, x1 = f.ox + f.W, y1 = f.oy + f.H;
    const float cx = f.ox + f.W * 0.5f, cy = f.oy + f.H * 0.5f;
    const float L = f.L, T = f.T, R = f.R, B = f.B, W = f.W, H = f.H;
    switch (S.scaleType) {
        case kFillThreeSliceH: {
            // The source is cut into thirds; the two ends are drawn (W / 3) / sx long and the
            // middle is stretched. With W 90 and sx 2, the destination cuts fall at x0, x0 + 15,
            // x0 + 75 and x0 + 90.
            const float s[4] = {L, L + W / 3.0f, L + 2.0f * W / 3.0f, R};
            const float d[4] = {x0, x0 + (W / 3.0f) / f.sx, x0 + W - (W / 3.0f) / f.sx, x1};
            const float sr[2] = {T, B}, dr[2] = {y0, y1};
            f.Grid(s, d, 3, sr, dr, 1, true);
            break;
        }
        case kFillThreeSliceV: {
            const float s[4] = {T, T + H / 3.0f, T + 2.0f * H / 3.0f, B};
            const float d[4] = {y0, y0 + (H / 3.0f) / f.sy, y0 + H - (H / 3.0f) / f.sy, y1};
            const float sc[2] = {L, R}, dc[2] = {x0, x1};
            f.Grid(sc, dc, 1, s, d, 3, true);
            break;
        }
        case kFillNineSlice: {
            const float sc[4] = {L, L + W / 3.0f, L + 2.0f * W / 3.0f, R};
            const float dc[4] = {x0, x0 + (W / 3.0f) / f.sx, x0 + W - (W / 3.0f) / f.sx, x1};
            const float sr[4] = {T, T + H / 3.0f, T + 2.0f * H / 3.0f, B};
            const float dr[4] = {y0, y0 + (H / 3.0f) / f.sy, y0 + H - (H / 3.0f) / f.sy, y1};
            f.Grid(sc, dc, 3, sr, dr, 3, true);
            break;
        }
        case kFillTile:
            Tiled(f);
            break;
        case kFillRadial:
            Radial(f);
            break;
        case kFillUnsnapped:
            f.Rect(x0, y0, x1, y1, L, T, R, B, false);
            break;
        // The source is cut into fifths. The outer fifths and the middle fifth keep (W / 5) / sx,
        // with the middle centred on cx, and the two bands between them stretch.
        case kFillFiveSlice: {
            float sc[6], sr[6];
            for (int k = 0; k <= 5; ++k) {
                sc[k] = L + float(k) * W / 5.0f;
                sr[k] = T + float(k) * H / 5.0f;
            }
            const float dc[6] = {x0,
                                 x0 + (W / 5.0f) / f.sx,
                                 cx - (W / 10.0f) / f.sx,
                                 cx + (W / 10.0f) / f.sx,
                                 x0 + W - (W / 5.0f) / f.sx,
                                 x1};
            const float dr[6] = {y0,
                                 y0 + (H / 5.0f) / f.sy,
                                 cy - (H / 10.0f) / f.sy,
                                 cy + (H / 10.0f) / f.sy,
                                 y0 + H - (H / 5.0f) / f.sy,
                                 y1};
            f.Grid(sc, dc, 5, sr, dr, 5, true);
            break;
        }
        // Each border is 12 texels, and the destination's inner cuts sit (W / 2 - 12) / sx either
        // side of the centre. With W 100 and sx 2, they fall at x0 + 31 and x0 + 69.
        case kFillFixedFrame: {
            const float sc[4] = {L, L + 12.0f, R - 12.0f, R};
            const float dc[4] = {x0, cx - (W / 2.0f - 12.0f) / f.sx, cx + (W / 2.0f - 12.0f) / f.sx, x1};
            const float sr[4] = {T, T + 12.0f, B - 12.0f, B};
            const float dr[4] = {y0, cy - (H / 2.0f - 12.0f) / f.sy, cy + (H / 2.0f - 12.0f) / f.sy, y1};
            f.Grid(sc, dc, 3, sr, dr, 3, true);
            break;
        }
        // The region's corners land on the midpoints of the destination's top, right, bottom and
        // left edges, unsnapped.
        case kFillDiamond: {
            const Point p[4] = {f.Transform(cx, y0, false), f.Transform(x1, cy, false), f.Transform(cx, y1, false),
                                f.Transform(x0, cy, false)};
            const Point uv[4] = {f.Uv(L, T), f.Uv(R, T), f.Uv(R, B), f.Uv(L, B)};
            f.Polygon(p, uv, 4);
            break;
        }
        case kFillNineSliceTiled:
            TiledNine(f, false);
            break;
        case kFillNineSliceRandom:
            TiledNine(f, true);
            break;
        case kFillStrip:
            Strip(f, extra, extraCount);
            break;
        case kFillPolygon:
            PolygonFill(f, extra, extraCount);
            break;
        case kFillFreeQuad:
            FreeQuad(f, extra, extraCount);
            break;
        // Any other scale type draws the snapped plain rect, as type 0 does.
        default:
            f.Rect(x0, y0, x1, y1, L, T, R, B, true);
            break;
    }
}

}  // namespace

void DrawImageFill(const kelo::RenderState& S, const TextureRecord* texture, const PackFrameGeometry* frame,
                   const float* source, KeloRenderer* renderer, const Point* offset, const Point* scale,
                   const Point* extra, int32_t extraCount) {
    // A missing texture or renderer, or a texture size that is not positive or is NaN, ends the
    // call before it reaches the divisions below.
    if (!texture || !renderer || !(texture->width > 0.0f) || !(texture->height > 0.0f)) return;
    float ox = offset ? offset->x : 0.0f;
    float oy = offset ? offset->y : 0.0f;
    float left, top, right, bottom;
    // With both frame and source, the crop is cut against the trimmed frame. A frame alone gives
    // the whole frame, with its trim moving the origin; a source alone gives the source rectangle
    // in texels; neither gives the whole texture.
    if (frame && source) {
        CropFrameAxis(source[0], source[2], frame->trimX, frame->frameX, frame->frameW, &left, &right, &ox);
        CropFrameAxis(source[1], source[3], frame->trimY, frame->frameY, frame->frameH, &top, &bottom, &oy);
    } else if (frame) {
        left = frame->frameX;
        top = frame->frameY;
        right = frame->frameX + frame->frameW;
        bottom = frame->frameY + frame->frameH;
        // Moving the origin by the trim puts the trimmed pixels where they lay in the untrimmed
        // image.
        ox += frame->trimX;
        oy += frame->trimY;
    } else if (source) {
        left = source[0];
        top = source[1];
        right = source[2];
        bottom = source[3];
    } else {
        left = 0.0f;
        top = 0.0f;
        right = texture->width;
        bottom = texture->height;
    }
    // A frame's coordinates are in its atlas's texels, so the atlas size converts them, not the
    // texture's.
    const float atlasW = frame ? frame->atlasWidth : texture->width;
    const float atlasH = frame ? frame->atlasHeight : texture->height;
    if (!(atlasW > 0.0f) || !(atlasH > 0.0f)) return;
    Fill f;
    f.S = &S;
    f.texture = texture;
    f.renderer = renderer;
    f.L = left, f.T = top, f.R = right, f.B = bottom;
    f.W = right - left;
    f.H = bottom - top;
    f.ox = ox;
    f.oy = oy;
    // maps texels to texture coordinates, with atlasW mapping to maxS. With maxS 0.5 and atlasW
    // 256, texel 128 gives 0.25.
    f.uScale = texture->maxS / atlasW;
    f.vScale = texture->maxT / atlasH;
    f.sx = f.sy = 1.0f;  // set from the element's scale by the modes that use it
    if (S.scaleType == 0) {  // a plain image, what nearly every sprite is: no scale or centre needed
        f.RectInPlace(f.ox, f.oy, f.ox + f.W, f.oy + f.H, left, top, right, bottom, true);
        return;
    }
    Fill modes = f;  // a copy of its own: the plain case keeps its record out of memory
    FillByMode(modes, scale, extra, extraCount);
}
