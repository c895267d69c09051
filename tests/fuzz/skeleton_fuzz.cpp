// The skeleton runtime's readers on arbitrary text: atlas descriptions (first byte even) and skeleton JSON (odd),
// read against a small atlas. A skeleton that loads is posed and every animation applied for a few steps, in each
// physics mode.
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

const char kAtlas[] =
    "page.png\nsize: 64, 64\nfilter: Linear, Linear\n"
    "head\nbounds: 0, 0, 32, 32\n"
    "arm\nbounds: 32, 0, 16, 32\nrotate: 90\n";

void Play(spSkeletonData* data) {
    spSkeleton* skeleton = spSkeleton_create(data);
    spAnimationStateData* mixes = spAnimationStateData_create(data);
    spAnimationState* state = spAnimationState_create(mixes);
    if (skeleton && state) {
        for (int i = 0; i < data->skinsCount && i < 4; ++i) spSkeleton_setSkinByName(skeleton, data->skins[i]->name);
        for (int i = 0; i < data->animationsCount && i < 8; ++i) {
            spAnimationState_setAnimation(state, i % 2, data->animations[i], i % 3 == 0);
            for (int step = 0; step < 3; ++step) {
                spAnimationState_update(state, 0.1f);
                spAnimationState_apply(state, skeleton);
                spSkeleton_update(skeleton, 0.1f);
                spSkeleton_updateWorldTransform(skeleton, static_cast<spPhysics>((i + step) % 4));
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
