/*
 * Applies an animation's timelines to a skeleton at one time and frees an animation together with
 * its timelines. When looping with a nonzero duration, both times are wrapped by the duration
 * first. Fired events are gathered in a local vector and copied into the caller's array only after
 * every timeline has run.
 */
#include <vector>

#include "sp_internal.h"
#include "sp_skeleton.h"

using namespace spine::rt;

extern "C" {

void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** events, int* eventsCount, float alpha, spMixBlend blend, spMixDirection direction) {
    if (!self || !skeleton) return;
    if (loop && self->duration != 0) {
        time = std::fmod(time, self->duration);
        // Only a positive lastTime is wrapped, so a negative value such as -1 reaches the
        // timelines unchanged; for example, with duration 2 a time of 5 becomes 1.
        if (lastTime > 0) lastTime = std::fmod(lastTime, self->duration);
    }
    std::vector<spEvent*> fired;
    for (int i = 0; i < self->timelinesCount; ++i)
        applyTimeline(self->timelines[i], skeleton, lastTime, time, events ? &fired : nullptr, alpha, blend, direction);
    if (events && eventsCount) {
        // Events are written from *eventsCount onward with no bound, so the caller's array needs
        // room for every event fired.
        for (spEvent* e : fired) events[(*eventsCount)++] = e;
    }
}

void spAnimation_dispose(spAnimation* self) {
    if (!self) return;
    for (int i = 0; i < self->timelinesCount; ++i) spTimeline_dispose(self->timelines[i]);
    std::free(self->timelines);
    std::free(self->name);
    std::free(self);
}

}  // extern "C"
