/*
 * Creates, frees and computes geometry for the attachment kinds a slot can show, and picks the
 * frames of sequences. spAttachment_create allocates the concrete struct for a kind and returns
 * its leading spAttachment; spAttachment_dispose and spSequence_apply cast back by the stored
 * type, which relies on each struct starting with its super. Region and mesh attachments turn an
 * atlas region into bone-space corners or uvs in their updateRegion functions, and
 * computeWorldVertices maps those through the slot's bone. spSequence_apply swaps in a frame's
 * region and reruns updateRegion whenever that region changes.
 */
#include "sp_attachment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

namespace {

// Frees only the arrays every vertex attachment has; the caller frees kind-specific fields.
void freeVertexFields(spVertexAttachment* v) {
    std::free(v->bones);
    std::free(v->vertices);
}

}  // namespace

extern "C" {

spAttachment* spAttachment_create(spAttachmentType type, const char* name) {
    spAttachment* a = nullptr;
    switch (type) {
        case SP_ATTACHMENT_REGION: {
            auto* r = allocArray<spRegionAttachment>(1);
            r->scaleX = r->scaleY = 1;
            r->color = {1, 1, 1, 1};
            a = &r->super;
            break;
        }
        case SP_ATTACHMENT_MESH:
        case SP_ATTACHMENT_LINKED_MESH: {
            auto* m = allocArray<spMeshAttachment>(1);
            m->color = {1, 1, 1, 1};
            // The attachment is its own timeline attachment, so its deform keys apply to itself
            // unless a caller repoints it.
            m->super.timelineAttachment = &m->super;
            a = &m->super.super;
            // Linked meshes are stored as plain meshes; only parentMesh tells them apart.
            type = SP_ATTACHMENT_MESH;
            break;
        }
        case SP_ATTACHMENT_BOUNDING_BOX: {
            auto* b = allocArray<spBoundingBoxAttachment>(1);
            b->super.timelineAttachment = &b->super;
            a = &b->super.super;
            break;
        }
        case SP_ATTACHMENT_PATH: {
            auto* p = allocArray<spPathAttachment>(1);
            p->super.timelineAttachment = &p->super;
            a = &p->super.super;
            break;
        }
        case SP_ATTACHMENT_POINT: {
            auto* p = allocArray<spPointAttachment>(1);
            p->color = {1, 1, 1, 1};
            a = &p->super;
            break;
        }
        case SP_ATTACHMENT_CLIPPING: {
            auto* c = allocArray<spClippingAttachment>(1);
            c->super.timelineAttachment = &c->super;
            a = &c->super.super;
            break;
        }
        default:
            // An unknown kind allocates nothing and yields null.
            return nullptr;
    }
    a->type = type;
    // A null name becomes an empty string, so name is always an owned, freeable string.
    a->name = copyString(name ? name : "");
    return a;
}

void spAttachment_dispose(spAttachment* self) {
    if (!self) return;
    // The loader is told first, while every field is still valid.
    if (self->attachmentLoader) spAttachmentLoader_disposeAttachment(self->attachmentLoader, self);
    switch (self->type) {
        case SP_ATTACHMENT_REGION: {
            // The cast is valid because super is the first member of each attachment struct.
            auto* r = reinterpret_cast<spRegionAttachment*>(self);
            std::free(r->path);
            spSequence_dispose(r->sequence);
            break;
        }
        case SP_ATTACHMENT_MESH:
        case SP_ATTACHMENT_LINKED_MESH: {
            auto* m = reinterpret_cast<spMeshAttachment*>(self);
            freeVertexFields(&m->super);
            std::free(m->path);
            std::free(m->regionUVs);
            std::free(m->uvs);
            std::free(m->triangles);
            std::free(m->edges);
            spSequence_dispose(m->sequence);
            break;
        }
        case SP_ATTACHMENT_PATH: {
            auto* p = reinterpret_cast<spPathAttachment*>(self);
            freeVertexFields(&p->super);
            std::free(p->lengths);
            break;
        }
        case SP_ATTACHMENT_BOUNDING_BOX:
        case SP_ATTACHMENT_CLIPPING:
            freeVertexFields(reinterpret_cast<spVertexAttachment*>(self));
            break;
        default:
            break;
    }
    std::free(self->name);
    std::free(self);
}

// ---- region

void spRegionAttachment_setRegion(spRegionAttachment* self, spAtlasRegion* region) {
    // Both point at the region; spSequence_apply later changes only region, leaving rendererObject
    // to the program.
    self->region = region;
    self->rendererObject = region;
}

void spRegionAttachment_updateRegion(spRegionAttachment* self) {
    const spAtlasRegion* reg = self->region;
    float w = reg ? (float)reg->width : self->width, h = reg ? (float)reg->height : self->height;
    float ow = reg && reg->originalWidth ? (float)reg->originalWidth : w;
    float oh = reg && reg->originalHeight ? (float)reg->originalHeight : h;
    float offX = reg ? (float)reg->offsetX : 0, offY = reg ? (float)reg->offsetY : 0;
    // Trimmed whitespace keeps the drawn quad where the untrimmed image would put it.
    float rsx = ow ? self->width / ow * self->scaleX : 0, rsy = oh ? self->height / oh * self->scaleY : 0;
    float x1 = -self->width / 2 * self->scaleX + offX * rsx, y1 = -self->height / 2 * self->scaleY + offY * rsy;
    float x2 = x1 + w * rsx, y2 = y1 + h * rsy;
    // Each corner is rotated by the attachment's rotation, then moved by its x, y.
    float c = cosDeg(self->rotation), s = sinDeg(self->rotation);
    const float corners[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    for (int i = 0; i < 8; i += 2) {
        self->offset[i] = corners[i] * c - corners[i + 1] * s + self->x;
        self->offset[i + 1] = corners[i] * s + corners[i + 1] * c + self->y;
    }
    float u = reg ? reg->u : 0, v = reg ? reg->v : 0, u2 = reg ? reg->u2 : 1, v2 = reg ? reg->v2 : 1;
    // The page's corners of the packed rectangle, bottom left first, going clockwise; a region packed turned by
    // quarter turns counter-clockwise finds its own bottom-left corner that many corners back.
    const float page[8] = {u, v2, u, v, u2, v, u2, v2};
    // With turns = 1, corner 0 (the image's bottom left) takes page corner 3, (u2, v2), and corner
    // 1 takes page corner 0, (u, v2).
    const int turns = reg ? reg->degrees / 90 % 4 : 0;
    for (int i = 0; i < 4; ++i) {
        const int k = (i + 4 - turns) % 4;
        self->uvs[2 * i] = page[2 * k];
        self->uvs[2 * i + 1] = page[2 * k + 1];
    }
}

void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spSlot* slot, float* out, int offset,
                                             int stride) {
    // The frame is applied first so the offsets used below match the current frame.
    if (self->sequence) spSequence_apply(self->sequence, slot, &self->super);  // the frame's trim moves the quad
    const spBone* bone = slot->bone;
    for (int i = 0; i < 8; i += 2, offset += stride) {
        float lx = self->offset[i], ly = self->offset[i + 1];
        // The bone's 2x2 matrix and world position take each bone-space corner to world space.
        out[offset] = lx * bone->a + ly * bone->b + bone->worldX;
        out[offset + 1] = lx * bone->c + ly * bone->d + bone->worldY;
    }
}

// ---- mesh

void spMeshAttachment_setRegion(spMeshAttachment* self, spAtlasRegion* region) {
    self->region = region;
    self->rendererObject = region;
}

void spMeshAttachment_updateRegion(spMeshAttachment* self) {
    int n = self->super.worldVerticesLength;
    // Without regionUVs or vertices, uvs are left as they are.
    if (!self->regionUVs || n <= 0) return;
    // uvs are reallocated on every call, sized to worldVerticesLength.
    std::free(self->uvs);
    self->uvs = allocArray<float>(n);
    const spAtlasRegion* reg = self->region;
    float u = reg ? reg->u : 0, v = reg ? reg->v : 0, u2 = reg ? reg->u2 : 1, v2 = reg ? reg->v2 : 1;
    // Region uvs are relative to the untrimmed image; map them into the packed (trimmed) rectangle first.
    float w = reg ? (float)reg->width : 1, h = reg ? (float)reg->height : 1;
    float ow = reg && reg->originalWidth ? (float)reg->originalWidth : w;
    float oh = reg && reg->originalHeight ? (float)reg->originalHeight : h;
    // offsetY is counted from the bottom and v grows downward, so the top margin is oh - h -
    // offsetY: 100 - 60 - 20 = 20 for a 100 high image trimmed to 60 with offset 20. Without a
    // region everything is 1 or 0 and uvs copy regionUVs.
    float left = reg ? (float)reg->offsetX : 0, top = reg ? oh - h - (float)reg->offsetY : 0;
    const int turns = reg ? reg->degrees / 90 % 4 : 0;  // quarter turns counter-clockwise in the page
    for (int i = 0; i < n; i += 2) {
        float ru = w ? (self->regionUVs[i] * ow - left) / w : 0;
        float rv = h ? (self->regionUVs[i + 1] * oh - top) / h : 0;
        float pu = ru, pv = rv;
        // With one quarter turn, the image's top left (ru 0, rv 0) lands at pu 0, pv 1, the packed
        // box's bottom left.
        if (turns == 1) {
            pu = rv;
            pv = 1 - ru;
        } else if (turns == 2) {
            pu = 1 - ru;
            pv = 1 - rv;
        } else if (turns == 3) {
            pu = 1 - rv;
            pv = ru;
        }
        // The unit coordinates are scaled into the region's rectangle on the page.
        self->uvs[i] = u + pu * (u2 - u);
        self->uvs[i + 1] = v + pv * (v2 - v);
    }
}

void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parent) {
    self->parentMesh = parent;
    // A null parent only clears the link; the mesh keeps its own geometry.
    if (!parent) return;
    spVertexAttachment* dst = &self->super;
    const spVertexAttachment* src = &parent->super;
    auto copyInts = [](const int* p, int n) {
        if (!p) return (int*)nullptr;
        int* out = allocArray<int>(n);
        std::memcpy(out, p, sizeof(int) * n);
        return out;
    };
    auto copyFloats = [](const float* p, int n) {
        if (!p) return (float*)nullptr;
        float* out = allocArray<float>(n);
        std::memcpy(out, p, sizeof(float) * n);
        return out;
    };
    // The mesh's own arrays are freed first because each is replaced by a copy of the parent's.
    std::free(dst->bones);
    std::free(dst->vertices);
    std::free(self->regionUVs);
    std::free(self->triangles);
    std::free(self->edges);
    dst->bonesCount = src->bonesCount;
    dst->bones = copyInts(src->bones, src->bonesCount);
    dst->verticesCount = src->verticesCount;
    dst->vertices = copyFloats(src->vertices, src->verticesCount);
    dst->worldVerticesLength = src->worldVerticesLength;
    // regionUVs is copied for worldVerticesLength floats, the same length updateRegion reads.
    self->regionUVs = copyFloats(parent->regionUVs, src->worldVerticesLength);
    self->trianglesCount = parent->trianglesCount;
    // The triangle array is allocated at the parent's count even when the parent has none to copy.
    self->triangles = allocArray<unsigned short>(parent->trianglesCount);
    if (parent->triangles)
        std::memcpy(self->triangles, parent->triangles, sizeof(unsigned short) * parent->trianglesCount);
    self->hullLength = parent->hullLength;
    self->edgesCount = parent->edgesCount;
    self->edges = copyInts(parent->edges, parent->edgesCount);
    self->width = parent->width;
    // uvs, path, region, color and sequence are not touched; spMeshAttachment_updateRegion
    // rebuilds uvs from the copied regionUVs.
    self->height = parent->height;
}

// ---- vertex attachments

void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count, float* out,
                                             int offset, int stride) {
    // count becomes the end index in out: start 0, count 8, offset 0, stride 2 gives 8, so four
    // vertices are written.
    count = offset + (count >> 1) * stride;
    // A slot with deformCount 0 uses the setup vertices.
    const float* deform = slot->deformCount > 0 ? slot->deform : nullptr;
    const float* vertices = self->vertices;
    if (!self->bones) {
        // For unweighted vertices the deform holds whole positions and replaces the setup ones.
        if (deform) vertices = deform;
        const spBone* bone = slot->bone;
        for (int v = start, w = offset; w < count; v += 2, w += stride) {
            float vx = vertices[v], vy = vertices[v + 1];
            out[w] = vx * bone->a + vy * bone->b + bone->worldX;
            out[w + 1] = vx * bone->c + vy * bone->d + bone->worldY;
        }
        return;
    }
    // Weighted: skip the entries of the vertices before start.
    int v = 0, skip = 0;
    // start counts floats, two per vertex. For bones [2, 0, 1, 1, 3], start 2 skips vertex 0's
    // count and two indices, giving v = 3 and skip = 2, so b = 6 and f = 4.
    for (int i = 0; i < start; i += 2) {
        int n = self->bones[v];
        v += n + 1;
        skip += n;
    }
    // Bone indices refer to the skeleton's bone array, not to the slot's bone.
    spBone** skeletonBones = slot->bone->skeleton->bones;
    int b = skip * 3, f = skip << 1;
    for (int w = offset; w < count; w += stride) {
        float wx = 0, wy = 0;
        int n = self->bones[v++];
        n += v;
        for (; v < n; ++v, b += 3, f += 2) {
            const spBone* bone = skeletonBones[self->bones[v]];
            float vx = vertices[b], vy = vertices[b + 1], weight = vertices[b + 2];
            // In weighted meshes the deform holds x, y offsets per bone entry, added before each
            // bone's transform.
            if (deform) {
                vx += deform[f];
                vy += deform[f + 1];
            }
            wx += (vx * bone->a + vy * bone->b + bone->worldX) * weight;
            wy += (vx * bone->c + vy * bone->d + bone->worldY) * weight;
        }
        out[w] = wx;
        out[w + 1] = wy;
    }
}

// ---- point

void spPointAttachment_computeWorldPosition(spPointAttachment* self, spBone* bone, float* x, float* y) {
    spBone_localToWorld(bone, self->x, self->y, x, y);
}

float spPointAttachment_computeWorldRotation(spPointAttachment* self, spBone* bone) {
    float c = cosDeg(self->rotation), s = sinDeg(self->rotation);
    // Only the bone's 2x2 matrix turns the local direction (cos, sin); the result is its world
    // angle in degrees.
    return atan2Deg(c * bone->c + s * bone->d, c * bone->a + s * bone->b);
}

// ---- sequence

spSequence* spSequence_create(int count) {
    // A count of 0 or above SP_SEQUENCE_MAX_FRAMES gives null.
    if (count < 1 || count > SP_SEQUENCE_MAX_FRAMES) return nullptr;
    spSequence* s = allocArray<spSequence>(1);
    s->regionsCount = count;
    s->regions = allocArray<spAtlasRegion*>(static_cast<size_t>(count));
    return s;
}

void spSequence_dispose(spSequence* self) {
    if (!self) return;
    std::free(self->regions);
    std::free(self);
}

void spSequence_getPath(const spSequence* self, const char* basePath, int index, char* out, int outSize) {
    if (!out || outSize <= 0) return;
    // The sum is taken as long long so start + index cannot overflow int. With base "run_", start
    // 1, index 2 and digits 2 the name is "run_03".
    const long long number = static_cast<long long>(self->start) + index;
    // Padding is kept to 0..16 digits; snprintf cuts the name to outSize and ends it with a
    // terminator.
    const int digits = self->digits < 0 ? 0 : self->digits > 16 ? 16 : self->digits;
    std::snprintf(out, static_cast<size_t>(outSize), "%s%0*lld", basePath ? basePath : "", digits, number);
}

int spSequence_frameAt(int count, int mode, int index, float delay, float elapsed) {
    // With one frame or none, frame 0 is the only answer.
    if (count <= 1) return 0;
    index = index < 0 ? 0 : index >= count ? count - 1 : index;
    long long i = index;
    if (mode != SP_SEQUENCE_MODE_HOLD && delay > 0 && elapsed > 0 && std::isfinite(elapsed) && std::isfinite(delay)) {
        // A small allowance so a key time that is a whole number of delays lands on its frame.
        const double steps = std::floor(static_cast<double>(elapsed) / delay + 1e-4);
        // The cap keeps the conversion to long long in range for huge elapsed times.
        i += static_cast<long long>(std::min(steps, 1e12));
    }
    const long long n = count, cycle = 2 * n - 2;  // a ping-pong's frames there and back, the ends once
    switch (mode) {
        case SP_SEQUENCE_MODE_ONCE:
            return static_cast<int>(std::min(i, n - 1));
        case SP_SEQUENCE_MODE_LOOP:
            return static_cast<int>(i % n);
        case SP_SEQUENCE_MODE_PINGPONG: {
            // For 4 frames the cycle is 6, and i = 0..5 shows frames 0, 1, 2, 3, 2, 1.
            const long long k = i % cycle;
            return static_cast<int>(k < n ? k : cycle - k);
        }
        case SP_SEQUENCE_MODE_ONCE_REVERSE:
            return static_cast<int>(n - 1 - std::min(i, n - 1));
        case SP_SEQUENCE_MODE_LOOP_REVERSE:
            return static_cast<int>(n - 1 - i % n);
        case SP_SEQUENCE_MODE_PINGPONG_REVERSE: {
            // For 4 frames, i = 0..5 shows 3, 2, 1, 0, 1, 2.
            const long long k = (i + n - 1) % cycle;  // starts at the last frame, going back
            return static_cast<int>(k < n ? k : cycle - k);
        }
        // Unknown modes also show the clamped start index.
        default:  // hold
            return index;
    }
}

void spSequence_apply(spSequence* self, spSlot* slot, spAttachment* attachment) {
    if (!self || !slot || !attachment || self->regionsCount <= 0 || !self->regions) return;
    int index = slot->sequenceIndex;
    // An out-of-range sequenceIndex, including -1, falls back to the setup frame, and an invalid
    // setup index falls back to frame 0.
    if (index < 0 || index >= self->regionsCount) index = self->setupIndex;
    if (index < 0 || index >= self->regionsCount) index = 0;
    spAtlasRegion* region = self->regions[index];
    // A frame with no region leaves the attachment as it was.
    if (!region) return;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        auto* r = reinterpret_cast<spRegionAttachment*>(attachment);
        // The same region skips recomputing offsets and uvs.
        if (r->region == region) return;
        r->region = region;  // rendererObject belongs to the program
        spRegionAttachment_updateRegion(r);
    } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
        auto* m = reinterpret_cast<spMeshAttachment*>(attachment);
        if (m->region == region) return;
        m->region = region;
        spMeshAttachment_updateRegion(m);
    }
}

}  // extern "C"
