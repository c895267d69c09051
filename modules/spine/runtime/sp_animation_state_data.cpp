/*
 * Stores the mix durations between ordered pairs of animations for the animation state. A map
 * keyed by (from, to) pointers sits behind the opaque mixes pointer; it is created with the data
 * and deleted on dispose. Looking up a pair that was never set falls back to defaultMix.
 */
#include <map>
#include <utility>

#include "sp_animation_state.h"
#include "sp_internal.h"

using namespace spine::rt;

struct spMixTable {
    std::map<std::pair<const spAnimation*, const spAnimation*>, float> durations;
};

extern "C" {

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData) {
    spAnimationStateData* self = allocArray<spAnimationStateData>(1);
    self->skeletonData = skeletonData;
    self->mixes = new spMixTable();
    return self;
}

void spAnimationStateData_dispose(spAnimationStateData* self) {
    if (!self) return;
    delete self->mixes;
    std::free(self);
}

void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration) {
    if (!self) return;
    spAnimation* from = spSkeletonData_findAnimation(self->skeletonData, fromName);
    spAnimation* to = spSkeletonData_findAnimation(self->skeletonData, toName);
    if (from && to) spAnimationStateData_setMix(self, from, to, duration);
}

void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration) {
    if (!self || !from || !to) return;
    // Setting a pair again overwrites it. Pairs are ordered, so A to B and B to A are separate
    // entries.
    self->mixes->durations[{from, to}] = duration;
}

float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to) {
    auto it = self->mixes->durations.find({from, to});
    // Lookup is by animation pointer, so only the exact pair passed to setMix matches.
    return it != self->mixes->durations.end() ? it->second : self->defaultMix;
}

}  // extern "C"
