// A posed skeleton into the textured batch: one command per clip record for every drawn slot, in draw order,
// positions in the skeleton's own space (the batch applies the item's state), colours premultiplied by alpha.
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/rect_math.h"
#include "modules/spine/attachment_vertices.h"
#include "modules/spine/skeleton.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/skeleton_batch.h"
#include "platform/render/texture_manager.h"

namespace spine {

namespace {

using ClipRecord = SkeletonBatch::ClipRecord;

constexpr int kStride = sizeof(SkeletonBatch::Vertex) / sizeof(float);  // 7
// Vertices one clipped attachment may produce: its indices are 16 bits wide.
constexpr int kMaxClippedVertices = 65535;

const uint32_t kFactors[16] = {0,
                               GL_ZERO,
                               GL_ONE,
                               GL_SRC_COLOR,
                               GL_ONE_MINUS_SRC_COLOR,
                               GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA,
                               GL_DST_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA,
                               GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR,
                               GL_SRC_ALPHA_SATURATE,
                               0,
                               0,
                               0,
                               0};

// Source factor in the low word, destination in the high word, from a slot's blend mode (>= 17: packed indices).
uint64_t BlendFactors(int32_t mode) {
    uint32_t source = GL_ONE, destination = GL_ONE_MINUS_SRC_ALPHA;
    if (mode == 1) {
        destination = GL_ONE;
    } else if (mode == 2) {
        source = GL_DST_COLOR;
    } else if (mode == 3) {
        destination = GL_ONE_MINUS_SRC_COLOR;
    } else if (mode >= 17) {
        source = kFactors[(mode & 0xFF) >> 4];
        destination = kFactors[mode & 0x0F];
    }
    return uint64_t(source) | (uint64_t(destination) << 32);
}

uint8_t Byte(float v) {
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

struct SlotColours {
    float r, g, b, a;  // premultiplied, 0..255
    float dr, dg, db;  // dark colour, 0..255
};

// What every slot of one draw shares.
struct DrawPass {
    SkeletonBatch* batch;
    TextureMgr* textures;
    kelo::IRenderer* renderer;
    const kelo::RenderState* own;
    const ClipRecord* records;
    int recordCount;
    int32_t zBase;
    uint32_t baseFlags;
    float sR, sG, sB, sA;     // bytes of the state's multiply colour
    uint32_t bR, bG, bB;      // bytes of its blend colour
    const spColor* skeleton;  // the runtime skeleton's colour
    spSkeletonClipping* clipper;
};

void DrawAttachment(const DrawPass& pass, spSlot* slot, int32_t slotZ, float slotH);

void PushCommands(SkeletonBatch* batch, void* owner, int32_t zBase, int32_t slotZ, const TextureRecord* texture,
                  uint64_t blend, const SkeletonBatch::Geometry& geometry, const kelo::RenderState& own, uint32_t flags,
                  const ClipRecord* records, int recordCount, const SlotColours& c, float slotH) {
    const float d = own.matrix[4];
    for (int k = 0; k < recordCount; ++k) {
        ClipRecord rec = records[k];
        rec.colour[0] = Byte(c.r * records[k].colour[0] / 255.0f);
        rec.colour[1] = Byte(c.g * records[k].colour[1] / 255.0f);
        rec.colour[2] = Byte(c.b * records[k].colour[2] / 255.0f);
        rec.colour[3] = Byte(c.a * records[k].colour[3] / 255.0f);
        rec.dark[0] = Byte(c.dr);
        rec.dark[1] = Byte(c.dg);
        rec.dark[2] = Byte(c.db);
        rec.dark[3] = 255;
        if (rec.width > 0 && rec.height > 0) {
            if (k == 0)
                rec.height += slotH * d;
            else
                rec.y += slotH * d;
        }
        batch->PushCommand(owner, zBase, slotZ, texture, blend, geometry, own, flags, rec);
    }
}

}  // namespace

void Skeleton::Draw(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                    kelo::IRenderer* renderer) {
    if (!skeleton_) return;
    if (updateWhenRender_) drawCounter_ = 1;
    KeloRenderer* frame = AsKeloRenderer(renderer);
    auto clipToTop = [frame](kelo::Rect& r) { return frame ? frame->ClipToTop(r) : true; };
    ClipRecord records[2];
    const kelo::Rect& second = clipRect_[1];
    if (second.width > 0 || second.height > 0) {
        for (int i = 0; i < 2; ++i) {
            kelo::Rect r = clipRect_[i];
            if (r.width > 0 || r.height > 0) r = kelo::TransformRect(ownState.matrix, r);
            const float x0 = std::floor(r.x + 0.5f), y0 = std::floor(r.y + 0.5f);
            const float x1 = std::floor(r.x + r.width + 0.5f), y1 = std::floor(r.y + r.height + 0.5f);
            r = kelo::Rect{x0, y0, x1 - x0, y1 - y0};
            clipToTop(r);
            records[i].x = r.x;
            records[i].y = r.y;
            records[i].width = r.width;
            records[i].height = r.height;
            const uint32_t c = clipColour_[i];
            records[i].colour[0] = uint8_t(c >> 16);
            records[i].colour[1] = uint8_t(c >> 8);
            records[i].colour[2] = uint8_t(c);
            records[i].colour[3] = uint8_t(c >> 24);
        }
        if (records[1].width > 0 || records[1].height > 0) DrawSlots(parentState, ownState, renderer, records, 2);
        return;
    }
    kelo::Rect r;
    if (clipToTop(r)) {
        records[0].x = r.x;
        records[0].y = r.y;
        records[0].width = r.width;
        records[0].height = r.height;
        DrawSlots(parentState, ownState, renderer, records, 1);
    }
}

void Skeleton::DrawSlots(const kelo::RenderState& parentState, const kelo::RenderState& own, kelo::IRenderer* renderer,
                         const ClipRecord* records, int recordCount) {
    const float sR = float((own.colour >> 16) & 255), sG = float((own.colour >> 8) & 255);
    const float sB = float(own.colour & 255), sA = float(own.colour >> 24);
    const uint32_t bR = (own.blendColour >> 16) & 255, bG = (own.blendColour >> 8) & 255, bB = own.blendColour & 255;
    const int32_t zBase = slotZ_[0];
    const uint32_t baseFlags = zBase == 0 ? SkeletonBatch::kSameDepth : 0;
    const DrawPass pass{SkeletonBatch::Instance(),
                        TextureMgr::GetInstance(),
                        renderer,
                        &own,
                        records,
                        recordCount,
                        zBase,
                        baseFlags,
                        sR,
                        sG,
                        sB,
                        sA,
                        bR,
                        bG,
                        bB,
                        &skeleton_->color,
                        clipper_};

    for (int i = 0; i < skeleton_->slotsCount; ++i) {
        spSlot* slot = skeleton_->drawOrder[i];
        const int32_t j = slot->data->index;
        const int32_t slotZ = slotZ_[static_cast<size_t>(j) + 1];
        const float slotH = slotH_[static_cast<size_t>(j) + 1];
        spAttachment* attachment = slot->attachment;
        const bool visible = attachment && slot->color.a != 0.0f && spSlot_isPosed(slot);
        if (visible && attachment->type == SP_ATTACHMENT_CLIPPING) {
            spSkeletonClipping_clipStart(clipper_, slot, reinterpret_cast<spClippingAttachment*>(attachment));
        } else {
            if (visible) DrawAttachment(pass, slot, slotZ, slotH);
            spSkeletonClipping_clipEnd(clipper_, slot);
        }
        if (children_ && !children_->List(j).empty() && Byte(slot->color.a * sA) != 0) {
            kelo::RenderState slotState = own;
            slotState.colour = uint32_t(Byte(slot->color.a * sA)) << 24 | uint32_t(Byte(slot->color.r * sR)) << 16 |
                               uint32_t(Byte(slot->color.g * sG)) << 8 | uint32_t(Byte(slot->color.b * sB));
            spBone* bone = slot->bone;
            float m[9] = {bone->a, bone->c, 0, bone->b, bone->d, 0, bone->worldX, bone->worldY, 1};
            if (attachment && attachment->type == SP_ATTACHMENT_POINT) {
                auto* point = reinterpret_cast<spPointAttachment*>(attachment);
                const float rad = point->rotation * 3.14159265358979f / 180.0f;
                const float p[9] = {std::cos(rad), std::sin(rad), 0, -std::sin(rad), std::cos(rad), 0,
                                    point->x,      point->y,      1};
                kelo::MultiplyMatrix3(m, p, m);
            }
            if (skeleton_->scaleY < 0) {
                m[3] = -m[3];
                m[4] = -m[4];
            }
            DrawSlotChildren(j, parentState, slotState, m, renderer, zBase, slotZ);
        }
    }
    spSkeletonClipping_clipEnd2(clipper_);
}

namespace {

void DrawAttachment(const DrawPass& pass, spSlot* slot, int32_t slotZ, float slotH) {
    SkeletonBatch* batch = pass.batch;
    spSkeletonClipping* clipper_ = pass.clipper;
    const float sR = pass.sR, sG = pass.sG, sB = pass.sB, sA = pass.sA;
    const uint32_t bR = pass.bR, bG = pass.bG, bB = pass.bB;
    const spColor& skel = *pass.skeleton;
    spAttachment* attachment = slot->attachment;
    AttachmentVertices* av = nullptr;
    const spColor* att = nullptr;
    // A sequence shows the slot's frame: its region's page and uvs replace the prepared ones.
    const spAtlasRegion* frame = nullptr;
    const float* frameUvs = nullptr;
    if (attachment->type == SP_ATTACHMENT_REGION) {
        auto* region = reinterpret_cast<spRegionAttachment*>(attachment);
        if (region->rendererObject != region->region) av = static_cast<AttachmentVertices*>(region->rendererObject);
        att = &region->color;
        if (region->sequence) {
            spSequence_apply(region->sequence, slot, attachment);
            frame = region->region;
            frameUvs = region->uvs;
        }
    } else if (attachment->type == SP_ATTACHMENT_MESH || attachment->type == SP_ATTACHMENT_LINKED_MESH) {
        auto* mesh = reinterpret_cast<spMeshAttachment*>(attachment);
        if (mesh->rendererObject != mesh->region) av = static_cast<AttachmentVertices*>(mesh->rendererObject);
        att = &mesh->color;
        if (mesh->sequence) {
            spSequence_apply(mesh->sequence, slot, attachment);
            frame = mesh->region;
            frameUvs = mesh->uvs;
        }
    }
    if (!av || av->triangles.vertexCount <= 0) return;

    SlotColours c;
    c.a = (sA / 255.0f) * skel.a * slot->color.a * 255.0f * att->a;
    if (c.a == 0.0f) return;
    c.r = att->r * (sR / 255.0f) * skel.r * slot->color.r * c.a;
    c.g = att->g * (sG / 255.0f) * skel.g * slot->color.g * c.a;
    c.b = att->b * (sB / 255.0f) * skel.b * slot->color.b * c.a;
    if (const spColor* dark = slot->darkColor) {
        c.dr = float(uint32_t(Byte(dark->r * 255.0f)) | bR);
        c.dg = float(uint32_t(Byte(dark->g * 255.0f)) | bG);
        c.db = float(uint32_t(Byte(dark->b * 255.0f)) | bB);
    } else {
        c.dr = float(bR);
        c.dg = float(bG);
        c.db = float(bB);
    }
    uint32_t flags = pass.baseFlags;
    if (std::max(c.dr, std::max(c.dg, c.db)) <= 0.0f) flags += SkeletonBatch::kSingleTint;
    const uint64_t blend = BlendFactors(slot->data->blendMode);
    // A texture that cannot be had draws nothing: the batch must never bind a null texture.
    uint32_t handle = av->texture;
    if (frame && frame->page) handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame->page->rendererObject));
    const TextureRecord* texture = pass.textures ? pass.textures->GetTexture(TextureMgr::HandleType(handle)) : nullptr;
    if (!texture) return;

    const uint32_t n = static_cast<uint32_t>(av->triangles.vertexCount);
    SkeletonBatch::Vertex* vertices = batch->AllocVertices(n);
    if (!vertices) return;
    std::memcpy(vertices, av->triangles.vertices, n * sizeof(SkeletonBatch::Vertex));
    if (frameUvs) {
        for (uint32_t i = 0; i < n; ++i) {
            vertices[i].u = frameUvs[2 * i];
            vertices[i].v = frameUvs[2 * i + 1];
        }
    }
    float* floats = reinterpret_cast<float*>(vertices);
    if (attachment->type == SP_ATTACHMENT_REGION) {
        spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(attachment), slot, floats, 0,
                                                kStride);
    } else {
        auto* v = reinterpret_cast<spVertexAttachment*>(attachment);
        spVertexAttachment_computeWorldVertices(v, slot, 0, v->worldVerticesLength, floats, 0, kStride);
    }

    SkeletonBatch::Geometry geometry;
    if (spSkeletonClipping_isClipping(clipper_)) {
        spSkeletonClipping_clipTriangles(clipper_, floats, static_cast<int>(n) * kStride,
                                         const_cast<unsigned short*>(av->triangles.indices), av->triangles.indexCount,
                                         floats + 5, kStride);
        batch->FreeVertices(n);
        const int clippedIndices = clipper_->clippedTriangles->size;
        const int clippedCount = clipper_->clippedVertices->size / 2;
        if (clippedIndices <= 0 || clippedCount <= 0 || clippedCount > kMaxClippedVertices) return;
        SkeletonBatch::Vertex* cv = batch->AllocVertices(static_cast<uint32_t>(clippedCount));
        if (!cv) return;
        uint16_t* indices = batch->AllocIndices(clippedIndices);
        if (!indices) {
            batch->FreeVertices(static_cast<uint32_t>(clippedCount));
            return;
        }
        std::memcpy(indices, clipper_->clippedTriangles->items, size_t(clippedIndices) * sizeof(uint16_t));
        geometry.vertices = cv;
        geometry.indices = indices;
        geometry.vertexCount = clippedCount;
        geometry.indexCount = clippedIndices;
        PushCommands(batch, pass.renderer, pass.zBase, slotZ, texture, blend, geometry, *pass.own, flags, pass.records,
                     pass.recordCount, c, slotH);
        const float* xy = clipper_->clippedVertices->items;
        const float* uv = clipper_->clippedUVs->items;
        for (int k = 0; k < clippedCount; ++k) {
            cv[k] = SkeletonBatch::Vertex();
            cv[k].x = xy[2 * k];
            cv[k].y = xy[2 * k + 1];
            cv[k].u = uv[2 * k];
            cv[k].v = uv[2 * k + 1];
        }
        return;
    }
    geometry.vertices = vertices;
    geometry.indices = const_cast<uint16_t*>(av->triangles.indices);
    geometry.vertexCount = static_cast<int32_t>(n);
    geometry.indexCount = av->triangles.indexCount;
    PushCommands(batch, pass.renderer, pass.zBase, slotZ, texture, blend, geometry, *pass.own, flags, pass.records,
                 pass.recordCount, c, slotH);
}

}  // namespace

}  // namespace spine
