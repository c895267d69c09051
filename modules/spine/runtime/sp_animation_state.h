/*
 * Declares the C interface for playing animations on numbered tracks. The state data maps
 * animation pairs to mix durations, with a default. Track entries link a queue through next and
 * previous, and a mixing chain through mixingFrom and mixingTo. The state owns its tracks and an
 * opaque event queue. Callers set or add animations, call update to advance time and apply to pose
 * a skeleton; listeners receive each event type.
 */
#pragma once
// Tracks of animations with queuing, mixing and an event queue.
#include "sp_skeleton.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct spMixTable spMixTable;

typedef struct spAnimationStateData {
    spSkeletonData* skeletonData;
    // Returned by getMix for any pair with no mix set.
    float defaultMix;
    spMixTable* mixes;
} spAnimationStateData;

spAnimationStateData* spAnimationStateData_create(spSkeletonData* skeletonData);
void spAnimationStateData_dispose(spAnimationStateData* self);  // accepts null
// Does nothing when either name is not an animation.
void spAnimationStateData_setMixByName(spAnimationStateData* self, const char* fromName, const char* toName,
                                       float duration);
void spAnimationStateData_setMix(spAnimationStateData* self, spAnimation* from, spAnimation* to, float duration);
// Returns the duration set for this ordered pair, or defaultMix when none is set.
float spAnimationStateData_getMix(spAnimationStateData* self, spAnimation* from, spAnimation* to);

typedef enum spEventType {
    SP_ANIMATION_START,
    SP_ANIMATION_INTERRUPT,
    SP_ANIMATION_END,
    SP_ANIMATION_COMPLETE,
    SP_ANIMATION_DISPOSE,
    SP_ANIMATION_EVENT
} spEventType;

typedef struct spAnimationState spAnimationState;
typedef struct spTrackEntry spTrackEntry;
typedef void (*spAnimationStateListener)(spAnimationState* state, spEventType type, spTrackEntry* entry,
                                         spEvent* event);

struct spTrackEntry {
    spAnimation* animation;
    spTrackEntry* previous;
    spTrackEntry* next;
    // The older entry still fading out under this one; mixingTo points back the other way.
    spTrackEntry* mixingFrom;
    spTrackEntry* mixingTo;
    spAnimationStateListener listener;
    int trackIndex;
    int loop;
    int holdPrevious;
    float eventThreshold;
    // A trackLast or nextTrackLast of -1 means the entry has not yet been applied. An entry with a
    // positive delay is neither applied nor advanced.
    float delay, trackTime, trackLast, nextTrackLast, trackEnd, timeScale;
    float alpha, mixTime, mixDuration;
    float animationStart, animationEnd, animationLast, nextAnimationLast;
    spMixBlend mixBlend;
    void* rendererObject;
};

typedef struct spEventQueue spEventQueue;

struct spAnimationState {
    spAnimationStateData* data;
    int tracksCount;
    spTrackEntry** tracks;
    spAnimationStateListener listener;
    float timeScale;
    void* rendererObject;
    // The event queue is opaque here; it also holds the per-apply property stamps.
    spEventQueue* queue;
};

spAnimationState* spAnimationState_create(spAnimationStateData* data);
// Disposes the entries (no events) but not the state data. Accepts null.
void spAnimationState_dispose(spAnimationState* self);
void spAnimationState_update(spAnimationState* self, float delta);
// Returns nonzero when at least one track posed the skeleton.
int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton);
void spAnimationState_clearTracks(spAnimationState* self);
void spAnimationState_clearTrack(spAnimationState* self, int trackIndex);
spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop);
spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop);
// delay <= 0: starts when the previous entry completes, less the mix duration, plus delay.
spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay);
spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop,
                                                  float delay);
spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex);

// Looping: fmod(trackTime, end - start) + start; otherwise min(trackTime + start, end).
float spTrackEntry_getAnimationTime(spTrackEntry* entry);

#ifdef __cplusplus
}
#endif
