#pragma once
// Clips triangles against the polygon of a clipping attachment, from its slot to its end slot.
#include "sp_skeleton.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct spSkeletonClipping {
    spFloatArray* clippedVertices;  // x, y pairs
    spFloatArray* clippedUVs;       // u, v pairs
    spUnsignedShortArray* clippedTriangles;
    spClippingAttachment* clipAttachment;
    spFloatArray* clippingPolygon;  // the clip polygon in world space, counter-clockwise
    int convexPolygonsCount;
    spFloatArray** convexPolygons;  // its convex parts
} spSkeletonClipping;

spSkeletonClipping* spSkeletonClipping_create(void);
void spSkeletonClipping_dispose(spSkeletonClipping* self);  // accepts null
// Starts clipping with the attachment's polygon; returns its number of convex parts (0 when already clipping).
int spSkeletonClipping_clipStart(spSkeletonClipping* self, spSlot* slot, spClippingAttachment* clip);
// Ends clipping when slot is the clip's end slot.
void spSkeletonClipping_clipEnd(spSkeletonClipping* self, spSlot* slot);
void spSkeletonClipping_clipEnd2(spSkeletonClipping* self);
int spSkeletonClipping_isClipping(spSkeletonClipping* self);
// Vertices and uvs are read as x, y (u, v) at every stride floats; verticesLength counts floats.
void spSkeletonClipping_clipTriangles(spSkeletonClipping* self, float* vertices, int verticesLength,
                                      unsigned short* triangles, int trianglesLength, float* uvs, int stride);

#ifdef __cplusplus
}
#endif
