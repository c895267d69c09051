// Ear clipping into triangles, then greedy merging of neighbours whose union stays convex.
#include <vector>

#include "sp_internal.h"

namespace spine::rt {

namespace {

struct P {
    float x, y;
};

float cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool inTriangle(P p, P a, P b, P c) { return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0; }

bool isConvex(const std::vector<int>& poly, const std::vector<P>& pts) {
    size_t n = poly.size();
    for (size_t i = 0; i < n; ++i)
        if (cross(pts[poly[i]], pts[poly[(i + 1) % n]], pts[poly[(i + 2) % n]]) < -1e-6f) return false;
    return true;
}

// Joins b into a across their shared edge when they share one; empty when they do not.
std::vector<int> joinAcrossEdge(const std::vector<int>& a, const std::vector<int>& b) {
    size_t na = a.size(), nb = b.size();
    for (size_t i = 0; i < na; ++i) {
        int u = a[i], v = a[(i + 1) % na];
        for (size_t j = 0; j < nb; ++j) {
            if (b[j] != v || b[(j + 1) % nb] != u) continue;
            // a: ... u v ...; b: ... v u ...: walk a to u, then b from u round to v, then a from v on.
            std::vector<int> out;
            for (size_t k = 0; k <= i; ++k) out.push_back(a[k]);
            for (size_t k = 2; k < nb; ++k) out.push_back(b[(j + k) % nb]);
            for (size_t k = i + 1; k < na; ++k) out.push_back(a[k]);
            return out;
        }
    }
    return {};
}

}  // namespace

std::vector<std::vector<float>> decomposeConvex(const float* polygon, int floatCount) {
    int n = floatCount / 2;
    std::vector<P> pts(n);
    float area = 0;
    for (int i = 0; i < n; ++i) {
        pts[i] = {polygon[i * 2], polygon[i * 2 + 1]};
        const float* q = polygon + ((i + 1) % n) * 2;
        area += pts[i].x * q[1] - q[0] * pts[i].y;
    }
    std::vector<int> remaining(n);
    for (int i = 0; i < n; ++i) remaining[i] = area < 0 ? n - 1 - i : i;  // counter-clockwise
    std::vector<std::vector<int>> parts;
    while (remaining.size() > 3) {
        size_t m = remaining.size();
        bool clipped = false;
        for (size_t i = 0; i < m; ++i) {
            int a = remaining[(i + m - 1) % m], b = remaining[i], c = remaining[(i + 1) % m];
            if (cross(pts[a], pts[b], pts[c]) <= 0) continue;  // reflex or flat
            bool ear = true;
            for (int k : remaining) {
                if (k == a || k == b || k == c) continue;
                if (inTriangle(pts[k], pts[a], pts[b], pts[c])) {
                    ear = false;
                    break;
                }
            }
            if (!ear) continue;
            parts.push_back({a, b, c});
            remaining.erase(remaining.begin() + static_cast<long>(i));
            clipped = true;
            break;
        }
        if (!clipped) {  // degenerate (self-touching or collinear): drop a flat vertex
            size_t drop = 0;
            for (size_t i = 0; i < m; ++i)
                if (cross(pts[remaining[(i + m - 1) % m]], pts[remaining[i]], pts[remaining[(i + 1) % m]]) <= 0) {
                    drop = i;
                    break;
                }
            remaining.erase(remaining.begin() + static_cast<long>(drop));
        }
    }
    if (remaining.size() == 3 && cross(pts[remaining[0]], pts[remaining[1]], pts[remaining[2]]) > 0)
        parts.push_back(remaining);
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < parts.size() && !merged; ++i)
            for (size_t j = i + 1; j < parts.size() && !merged; ++j) {
                std::vector<int> joined = joinAcrossEdge(parts[i], parts[j]);
                if (joined.empty() || !isConvex(joined, pts)) continue;
                parts[i] = joined;
                parts.erase(parts.begin() + static_cast<long>(j));
                merged = true;
            }
    }
    std::vector<std::vector<float>> out;
    for (const auto& part : parts) {
        std::vector<float> poly;
        for (int k : part) {
            poly.push_back(pts[k].x);
            poly.push_back(pts[k].y);
        }
        out.push_back(std::move(poly));
    }
    return out;
}

}  // namespace spine::rt
