#include "sp_skeleton_clipping.h"

#include <vector>

#include "sp_internal.h"

using namespace spine::rt;

namespace {

spFloatArray* newFloatArray() { return allocArray<spFloatArray>(1); }

void freeFloatArray(spFloatArray* a) {
    if (!a) return;
    std::free(a->items);
    std::free(a);
}

void setFloats(spFloatArray* a, const float* data, int n) {
    if (a->capacity < n) {
        a->items = static_cast<float*>(std::realloc(a->items, sizeof(float) * n));
        a->capacity = n;
    }
    if (n) std::memcpy(a->items, data, sizeof(float) * n);
    a->size = n;
}

template <typename A, typename T>
void setItems(A* a, const std::vector<T>& v) {
    int n = static_cast<int>(v.size());
    if (a->capacity < n) {
        a->items = static_cast<T*>(std::realloc(a->items, sizeof(T) * n));
        a->capacity = n;
    }
    if (n) std::memcpy(a->items, v.data(), sizeof(T) * n);
    a->size = n;
}

void clearParts(spSkeletonClipping* self) {
    for (int i = 0; i < self->convexPolygonsCount; ++i) freeFloatArray(self->convexPolygons[i]);
    std::free(self->convexPolygons);
    self->convexPolygons = nullptr;
    self->convexPolygonsCount = 0;
}

// Sutherland-Hodgman: keeps the part of `subject` left of every edge of the convex counter-clockwise `clip`.
void clipPolygon(std::vector<float>& subject, const float* clip, int clipFloats, std::vector<float>& scratch) {
    int n = clipFloats / 2;
    for (int e = 0; e < n && subject.size() >= 6; ++e) {
        float ax = clip[e * 2], ay = clip[e * 2 + 1];
        float bx = clip[((e + 1) % n) * 2], by = clip[((e + 1) % n) * 2 + 1];
        auto side = [&](float x, float y) { return (bx - ax) * (y - ay) - (by - ay) * (x - ax); };
        scratch.clear();
        size_t m = subject.size() / 2;
        for (size_t i = 0; i < m; ++i) {
            float px = subject[i * 2], py = subject[i * 2 + 1];
            float qx = subject[((i + 1) % m) * 2], qy = subject[((i + 1) % m) * 2 + 1];
            float sp = side(px, py), sq = side(qx, qy);
            if (sp >= 0) {
                scratch.push_back(px);
                scratch.push_back(py);
            }
            if ((sp >= 0) != (sq >= 0)) {
                float t = sp / (sp - sq);
                scratch.push_back(px + (qx - px) * t);
                scratch.push_back(py + (qy - py) * t);
            }
        }
        subject.swap(scratch);
    }
    if (subject.size() < 6) subject.clear();
}

}  // namespace

extern "C" {

spSkeletonClipping* spSkeletonClipping_create(void) {
    spSkeletonClipping* c = allocArray<spSkeletonClipping>(1);
    c->clippedVertices = newFloatArray();
    c->clippedUVs = newFloatArray();
    c->clippedTriangles = allocArray<spUnsignedShortArray>(1);
    c->clippingPolygon = newFloatArray();
    return c;
}

void spSkeletonClipping_dispose(spSkeletonClipping* self) {
    if (!self) return;
    clearParts(self);
    freeFloatArray(self->clippedVertices);
    freeFloatArray(self->clippedUVs);
    freeFloatArray(self->clippingPolygon);
    if (self->clippedTriangles) std::free(self->clippedTriangles->items);
    std::free(self->clippedTriangles);
    std::free(self);
}

int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip) {
    if (!self || !slot || !clip || self->clipAttachment) return 0;
    int n = clip->super.worldVerticesLength;
    if (n < 6) return 0;
    std::vector<float> world(n);
    spVertexAttachment_computeWorldVertices(&clip->super, slot, 0, n, world.data(), 0, 2);
    std::vector<std::vector<float>> parts = decomposeConvex(world.data(), n);
    if (parts.empty()) return 0;
    self->clipAttachment = clip;
    setFloats(self->clippingPolygon, world.data(), n);
    self->convexPolygons = allocArray<spFloatArray*>(parts.size());
    for (const auto& part : parts) {
        spFloatArray* a = newFloatArray();
        setFloats(a, part.data(), static_cast<int>(part.size()));
        self->convexPolygons[self->convexPolygonsCount++] = a;
    }
    return self->convexPolygonsCount;
}

void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot) {
    if (self && self->clipAttachment && slot && self->clipAttachment->endSlot == slot->data)
        spSkeletonClipping_clipEnd2(self);
}

void spSkeletonClipping_clipEnd2(spSkeletonClipping* self) {
    if (!self || !self->clipAttachment) return;
    self->clipAttachment = nullptr;
    clearParts(self);
    self->clippedVertices->size = 0;
    self->clippedUVs->size = 0;
    self->clippedTriangles->size = 0;
    self->clippingPolygon->size = 0;
}

int spSkeletonClipping_isClipping(spSkeletonClipping* self) { return self && self->clipAttachment != nullptr; }

void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, float* vertices, int verticesLength,
                                      unsigned short* triangles, int trianglesLength, float* uvs, int stride) {
    (void)verticesLength;
    std::vector<float> outVerts, outUVs, poly, scratch;
    std::vector<unsigned short> outTris;
    for (int t = 0; t + 2 < trianglesLength; t += 3) {
        const int i0 = triangles[t] * stride, i1 = triangles[t + 1] * stride, i2 = triangles[t + 2] * stride;
        float x0 = vertices[i0], y0 = vertices[i0 + 1], x1 = vertices[i1], y1 = vertices[i1 + 1];
        float x2 = vertices[i2], y2 = vertices[i2 + 1];
        float u0 = uvs[i0], v0 = uvs[i0 + 1], u1 = uvs[i1], v1 = uvs[i1 + 1], u2 = uvs[i2], v2 = uvs[i2 + 1];
        // Barycentric weights for the uvs of new points.
        float d = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
        float inv = d != 0 ? 1 / d : 0;
        bool ccw = d > 0;
        for (int p = 0; p < self->convexPolygonsCount; ++p) {
            poly.assign({x0, y0, x1, y1, x2, y2});
            if (!ccw) poly.assign({x0, y0, x2, y2, x1, y1});
            const spFloatArray* part = self->convexPolygons[p];
            clipPolygon(poly, part->items, part->size, scratch);
            if (poly.empty()) continue;
            size_t base = outVerts.size() / 2;
            size_t m = poly.size() / 2;
            if (base + m > 65535) return;  // beyond 16-bit indices
            for (size_t k = 0; k < m; ++k) {
                float x = poly[k * 2], y = poly[k * 2 + 1];
                float a = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) * inv;
                float b = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) * inv;
                float c = 1 - a - b;
                outVerts.push_back(x);
                outVerts.push_back(y);
                outUVs.push_back(u0 * a + u1 * b + u2 * c);
                outUVs.push_back(v0 * a + v1 * b + v2 * c);
            }
            for (size_t k = 1; k + 1 < m; ++k) {
                outTris.push_back(static_cast<unsigned short>(base));
                outTris.push_back(static_cast<unsigned short>(base + k));
                outTris.push_back(static_cast<unsigned short>(base + k + 1));
            }
        }
    }
    setItems(self->clippedVertices, outVerts);
    setItems(self->clippedUVs, outUVs);
    setItems(self->clippedTriangles, outTris);
}

}  // extern "C"
