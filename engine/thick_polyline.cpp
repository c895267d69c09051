#include "engine/thick_polyline.h"

#include <cmath>

namespace kelo {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

Point Normalize(float x, float y) {
    const float length = std::sqrt(x * x + y * y);
    if (!(length > kEpsilon)) return Point{1.0f, 0.0f};
    return Point{x / length, y / length};
}

bool Same(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// The offset of the joint at p whose outgoing direction is d, segment normal nrm, coming from q (or continuing to
// q when `toward` is set).
Point MitreOffset(const Point& p, const Point& q, bool toward, const Point& d, const Point& nrm, float half) {
    Point m = d;
    if (!Same(q, p)) {
        const Point other = toward ? Normalize(q.x - p.x, q.y - p.y) : Normalize(p.x - q.x, p.y - q.y);
        const float sx = d.x + other.x, sy = d.y + other.y;
        // A segment that turns straight back has no bisector: end it square.
        if (std::sqrt(sx * sx + sy * sy) > kEpsilon) m = Normalize(sx, sy);
    }
    float denominator = nrm.y * m.x - nrm.x * m.y;
    const float least = 1.0f / kMaxMitreRatio;
    if (!(std::fabs(denominator) >= least)) denominator = denominator < 0.0f ? -least : least;
    const float k = half / denominator;
    return Point{-m.y * k, m.x * k};
}

}  // namespace

void ComputeThickPolyline(const Point* P, int32_t n, Point* out, float width) {
    if (!P || !out || n <= 1) return;
    const bool closed = Same(P[0], P[n - 1]);
    const float half = width * 0.5f;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const Point d = Normalize(P[i + 1].x - P[i].x, P[i + 1].y - P[i].y);
        const Point nrm = Normalize(-d.y, d.x);
        const Point& q = i == 0 ? (closed ? P[n - 2] : P[0]) : P[i - 1];
        const Point o = MitreOffset(P[i], q, false, d, nrm, half);
        out[2 * i] = Point{P[i].x + o.x, P[i].y + o.y};
        out[2 * i + 1] = Point{P[i].x - o.x, P[i].y - o.y};
        if (i == n - 2) {
            const Point& r = closed ? P[1] : P[n - 1];
            const Point e = MitreOffset(P[n - 1], r, true, d, nrm, half);
            out[2 * n - 2] = Point{P[n - 1].x + e.x, P[n - 1].y + e.y};
            out[2 * n - 1] = Point{P[n - 1].x - e.x, P[n - 1].y - e.y};
        }
    }
}

}  // namespace kelo
