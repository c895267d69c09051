// The skeleton runtime's readers on arbitrary text: atlas descriptions (first byte even) and skeleton JSON (odd),
// read against a small atlas. A skeleton that loads is posed and every animation applied for a few steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "modules/spine/runtime/spine_runtime.h"

extern "C" {
void _spAtlasPage_createTexture(spAtlasPage* self, const char*) { self->rendererObject = nullptr; }
void _spAtlasPage_disposeTexture(spAtlasPage*) {}
char* _spUtil_readFile(const char*, int* length) {
    if (length) *length = 0;
    return nullptr;
}
}

namespace {

// Also the regions of the rigs `kelo-skeleton rigs` writes (the seeds): "a", "b", "c" and the frames "seq1" to
// "seq4", some turned and trimmed.
const char kAtlas[] =
    "page.png\nsize: 64, 64\nfilter: Linear, Linear\n"
    "head\nbounds: 0, 0, 32, 32\n"
    "arm\nbounds: 32, 0, 16, 32\nrotate: 90\n"
    "a\nbounds: 0, 32, 8, 8\n"
    "b\nbounds: 8, 32, 8, 8\nrotate: 270\n"
    "c\nbounds: 16, 32, 8, 8\n"
    "seq1\nbounds: 24, 32, 8, 8\n"
    "seq2\nbounds: 32, 32, 8, 8\nrotate: 180\n"
    "seq3\nbounds: 40, 32, 6, 8\noffsets: 1, 0, 8, 8\n"
    "seq4\nbounds: 48, 32, 8, 8\n";

// Every drawn vertex, as drawing computes it (sequences pick their frame here).
void WorldVertices(spSkeleton* skeleton) {
    static float out[2 * 65536];
    for (int i = 0; i < skeleton->slotsCount; ++i) {
        spSlot* slot = skeleton->slots[i];
        spAttachment* a = slot->attachment;
        if (!a || !slot->bone->active) continue;
        if (a->type == SP_ATTACHMENT_REGION) {
            spRegionAttachment_computeWorldVertices(reinterpret_cast<spRegionAttachment*>(a), slot, out, 0, 2);
        } else if (a->type == SP_ATTACHMENT_MESH || a->type == SP_ATTACHMENT_LINKED_MESH) {
            auto* m = reinterpret_cast<spMeshAttachment*>(a);
            if (m->sequence) spSequence_apply(m->sequence, slot, a);
            const int n = m->super.worldVerticesLength;
            if (n > 0 && n <= 2 * 65536) spVertexAttachment_computeWorldVertices(&m->super, slot, 0, n, out, 0, 2);
        }
    }
}

void Play(spSkeletonData* data) {
    spSkeleton* skeleton = spSkeleton_create(data);
    spAnimationStateData* mixes = spAnimationStateData_create(data);
    spAnimationState* state = spAnimationState_create(mixes);
    if (skeleton && state) {
        for (int i = 0; i < data->skinsCount && i < 4; ++i) spSkeleton_setSkinByName(skeleton, data->skins[i]->name);
        for (int i = 0; i < data->animationsCount && i < 8; ++i) {
            spAnimationState_setAnimation(state, i % 2, data->animations[i], i % 3 == 0);
            for (int step = 0; step < 3; ++step) {
                skeleton->scaleY = step == 1 ? 1.f : -1.f;  // the engine poses y down
                spAnimationState_update(state, 0.1f);
                spAnimationState_apply(state, skeleton);
                spSkeleton_update(skeleton, 0.1f);
                spSkeleton_updateWorldTransform(skeleton, SP_PHYSICS_UPDATE);
                WorldVertices(skeleton);
            }
        }
        spSkeleton_setToSetupPose(skeleton);
        spSkeleton_updateWorldTransform(skeleton, SP_PHYSICS_UPDATE);
    }
    spAnimationState_dispose(state);
    spAnimationStateData_dispose(mixes);
    spSkeleton_dispose(skeleton);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        spAtlas_dispose(spAtlas_create(text.data(), static_cast<int>(text.size()), "dir", nullptr));
        return 0;
    }
    static spAtlas* atlas = spAtlas_create(kAtlas, sizeof(kAtlas) - 1, "dir", nullptr);
    spSkeletonJson* json = spSkeletonJson_create(atlas);
    if (spSkeletonData* skeleton = spSkeletonJson_readSkeletonData(json, text.c_str())) {
        Play(skeleton);
        spSkeletonData_dispose(skeleton);
    }
    spSkeletonJson_dispose(json);
    return 0;
}
