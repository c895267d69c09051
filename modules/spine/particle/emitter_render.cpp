// Drawing an emitter: its particles as textured quads in the textured batch, or each particle's own emitter in
// the particle's place.
#include <cmath>
#include <cstring>

#include "modules/spine/particle/emitter.h"
#include "modules/spine/particle/slot_children.h"
#include "platform/render/kelo_renderer.h"
#include "platform/render/skeleton_batch.h"
#include "platform/render/texture_manager.h"

namespace spine {

namespace {

constexpr uint32_t kGlOne = 1;
constexpr uint32_t kGlOneMinusSrcAlpha = 771;

// out = the inverse of an affine matrix; false (out = identity) when it is singular or not finite.
bool InvertAffine(const float* m, float* out) {
    const float det = m[0] * m[4] - m[1] * m[3];
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) {
        std::memcpy(out, kIdentity, sizeof(kIdentity));
        return false;
    }
    const float inv = 1.0f / det;
    const float a = m[4] * inv, b = -m[1] * inv, c = -m[3] * inv, d = m[0] * inv;
    out[0] = a;
    out[1] = b;
    out[2] = 0.0f;
    out[3] = c;
    out[4] = d;
    out[5] = 0.0f;
    out[6] = -(m[6] * a + m[7] * c);
    out[7] = -(m[6] * b + m[7] * d);
    out[8] = 1.0f;
    return true;
}

inline uint8_t ColourByte(uint32_t colour, int shift) { return static_cast<uint8_t>((colour >> shift) & 0xFFu); }

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline void Apply(const float* m, float x, float y, float& ox, float& oy) {
    ox = x * m[0] + y * m[3] + m[6];
    oy = x * m[1] + y * m[4] + m[7];
}

}  // namespace

void Emitter::PlaceParticle(Particle& p, float* matrix, const kelo::RenderState& parentState,
                            const kelo::RenderState& ownState, const kelo::RenderState& state) const {
    float frame[9];
    switch (positionType) {
        case 0:
            kelo::MultiplyMatrix3(matrix, matrix, state.matrix);
            return;
        case 1:
            if (!p.spawnMatrixTaken) {
                std::memcpy(p.spawnMatrix, skeletonMatrix, sizeof(p.spawnMatrix));
                p.spawnMatrixTaken = 1;
            }
            kelo::MultiplyMatrix3(frame, p.spawnMatrix, ownState.matrix);
            kelo::MultiplyMatrix3(matrix, matrix, frame);
            return;
        case 2:
            if (!p.spawnMatrixTaken) {
                // A parent that cannot be inverted (scaled to nothing) counts as the identity.
                float inverse[9];
                InvertAffine(parentState.matrix, inverse);
                kelo::MultiplyMatrix3(p.spawnMatrix, state.matrix, inverse);
                p.spawnMatrixTaken = 1;
            }
            kelo::MultiplyMatrix3(frame, p.spawnMatrix, parentState.matrix);
            kelo::MultiplyMatrix3(matrix, matrix, frame);
            return;
        default:
            return;
    }
}

void Emitter::render(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                     const kelo::RenderState& state, kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ) {
    if (texture != 0) {
        RenderQuads(parentState, ownState, state, renderer, zBase, slotZ);
    } else if (subConfig) {
        RenderSubEmitters(parentState, ownState, state, renderer, zBase, slotZ);
    }
}

void Emitter::RenderQuads(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                          const kelo::RenderState& state, kelo::IRenderer* renderer, int32_t zBase, int32_t slotZ) {
    TextureMgr* textures = TextureMgr::GetInstance();
    auto* frameRenderer = dynamic_cast<KeloRenderer*>(renderer);
    if (!textures || !frameRenderer || particleCount == 0) return;
    const Tex2D* entry = textures->Get(texture);
    const TextureRecord* rec = textures->GetTexture(TextureMgr::HandleType(texture));
    if (!entry || !rec || !(rec->maxS > 0.0f) || !(rec->maxT > 0.0f)) return;
    const float pw = rec->width / rec->maxS;
    const float ph = rec->height / rec->maxT;

    float fx = 0, fy = 0, tx = 0, ty = 0, tw = rec->width, th = rec->height, W = rec->width, H = rec->height;
    if (entry->packFrame) {
        const PackFrameGeometry& g = entry->packFrame->geometry;
        fx = g.frameX;
        fy = g.frameY;
        tx = g.trimX;
        ty = g.trimY;
        tw = g.trimW;
        th = g.trimH;
        W = g.sourceWidth;
        H = g.sourceHeight;
    }
    if (!(W > 0.0f) || !(H > 0.0f) || !(pw > 0.0f) || !(ph > 0.0f)) return;
    const float uL = fx / pw, vT = fy / ph, uR = (fx + tw) / pw, vB = (fy + th) / ph;

    SkeletonBatch::ClipRecord clip;
    kelo::Rect clipRect{};
    if (!frameRenderer->ClipToTop(clipRect)) return;
    clip.x = clipRect.x;
    clip.y = clipRect.y;
    clip.width = clipRect.width;
    clip.height = clipRect.height;

    const bool mirrored = parent && parent->Mirrored();
    const float sR = ColourByte(state.colour, 16), sG = ColourByte(state.colour, 8), sB = ColourByte(state.colour, 0),
                sA = ColourByte(state.colour, 24);
    const uint64_t blend = (blendSource == 770 && blendDestination == 1)
                               ? (uint64_t{kGlOne} | (uint64_t{kGlOne} << 32))
                               : (uint64_t{kGlOne} | (uint64_t{kGlOneMinusSrcAlpha} << 32));
    uint32_t flags = SkeletonBatch::kFinalPositions | SkeletonBatch::kVertexColours;
    if (zOrder == 0 && zBase == 0) flags |= SkeletonBatch::kSameDepth;

    SkeletonBatch* batch = SkeletonBatch::Instance();
    // 16-bit indices: a command holds at most kQuadsPerCommand quads.
    for (uint32_t first = 0; first < particleCount; first += kQuadsPerCommand) {
        const uint32_t quads = particleCount - first < kQuadsPerCommand ? particleCount - first : kQuadsPerCommand;
        SkeletonBatch::Vertex* v = batch->AllocVertices(quads * 4);
        if (!v) return;
        uint16_t* ix = batch->AllocIndices(static_cast<int32_t>(quads * 6));
        if (!ix) {
            batch->FreeVertices(quads * 4);
            return;
        }
        for (uint32_t k = 0; k < quads; ++k) {
            Particle& p = particles[first + k];
            float sx = p.size / W;
            if (mirrored) sx = -sx;
            const float sy = -p.size / H;
            const float c = std::cos(p.rotation), s = std::sin(p.rotation);
            float m[9] = {sx * c,
                          -sx * s,
                          0.0f,
                          sy * s,
                          sy * c,
                          0.0f,
                          p.x + (-W / 2) * sx * c + (-H / 2) * sy * s,
                          p.y - (-W / 2) * sx * s + (-H / 2) * sy * c,
                          1.0f};
            PlaceParticle(p, m, parentState, ownState, state);

            float alpha = (sA / 255.0f) * p.colour[3] * 255.0f;
            if (smoothStart > 0.0f && p.timeToLive > 0.0f) alpha *= Clamp(smoothStart * p.age / p.timeToLive, 0, 1);
            alpha = Clamp(alpha, 0.0f, 255.0f);
            if (!(alpha == alpha)) alpha = 0.0f;
            float rgb[3] = {Clamp((sR / 255.0f) * p.colour[0], 0, 1) * alpha,
                            Clamp((sG / 255.0f) * p.colour[1], 0, 1) * alpha,
                            Clamp((sB / 255.0f) * p.colour[2], 0, 1) * alpha};
            for (float& f : rgb) {
                if (!(f == f)) f = 0.0f;
            }
            const uint8_t colour[4] = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]),
                                       static_cast<uint8_t>(rgb[2]), static_cast<uint8_t>(alpha)};

            const float corners[4][4] = {
                {tx, ty, uL, vT}, {tx + tw, ty, uR, vT}, {tx + tw, ty + th, uR, vB}, {tx, ty + th, uL, vB}};
            SkeletonBatch::Vertex* q = v + 4 * k;
            for (int n = 0; n < 4; ++n) {
                Apply(m, corners[n][0], corners[n][1], q[n].x, q[n].y);
                q[n].z = 0.0f;
                std::memcpy(q[n].colour, colour, 4);
                std::memset(q[n].dark, 0, 4);
                q[n].u = corners[n][2];
                q[n].v = corners[n][3];
            }
            const uint16_t base = static_cast<uint16_t>(4 * k);
            uint16_t* t = ix + 6 * k;
            t[0] = base;
            t[1] = static_cast<uint16_t>(base + 1);
            t[2] = static_cast<uint16_t>(base + 2);
            t[3] = static_cast<uint16_t>(base + 2);
            t[4] = static_cast<uint16_t>(base + 3);
            t[5] = base;
        }
        SkeletonBatch::Geometry geometry;
        geometry.vertices = v;
        geometry.indices = ix;
        geometry.vertexCount = static_cast<int32_t>(quads * 4);
        geometry.indexCount = static_cast<int32_t>(quads * 6);
        batch->PushCommand(renderer, zBase, zOrder + slotZ, rec, blend, geometry, state, flags, clip);
    }
}

void Emitter::RenderSubEmitters(const kelo::RenderState& parentState, const kelo::RenderState& ownState,
                                const kelo::RenderState& state, kelo::IRenderer* renderer, int32_t zBase,
                                int32_t slotZ) {
    (void)parentState;
    for (uint32_t k = 0; k < particleCount; ++k) {
        Particle& p = particles[k];
        Emitter* sub = p.subEmitter;
        if (!sub) continue;
        if (sub->dirty) {
            sub->ComputeTransform();
            sub->dirty = 0;
        }
        const float c = std::cos(p.rotation), s = std::sin(p.rotation);
        const float place[9] = {c, -s, 0.0f, -s, -c, 0.0f, p.x, p.y, 1.0f};
        kelo::RenderState particleState;
        particleState.id = kelo::NextRenderStateId();
        kelo::MultiplyMatrix3(particleState.matrix, sub->localState.matrix, place);
        PlaceParticle(p, particleState.matrix, parentState, ownState, state);
        particleState.blendType = state.blendType;
        particleState.blendColour = state.blendColour;
        uint32_t colour = 0;
        for (int n = 0; n < 4; ++n) {
            // Channels of 0xAARRGGBB: alpha 24, red 16, green 8, blue 0; particle colour R, G, B, A.
            static const int kShift[4] = {16, 8, 0, 24};
            const uint32_t own = ColourByte(state.colour, kShift[n]) * ColourByte(sub->colour, kShift[n]) / 255u;
            float f = Clamp(p.colour[n], 0.0f, 1.0f) * static_cast<float>(own);
            if (!(f == f)) f = 0.0f;
            colour |= static_cast<uint32_t>(f) << kShift[n];
        }
        particleState.colour = colour;
        std::memcpy(sub->skeletonMatrix, particleState.matrix, sizeof(sub->skeletonMatrix));
        sub->render(ownState, state, particleState, renderer, zBase, slotZ);
    }
}

}  // namespace spine
