// Tracks of animations. Entries move from queued (next) to current to mixing out (mixingFrom); every change is
// reported through an event queue that is drained at the end of each public call, so a listener may itself set or
// clear animations: its changes are queued behind the events being delivered.
#include "sp_animation_state.h"

#include <algorithm>
#include <cfloat>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "sp_internal.h"

using namespace spine::rt;

namespace {
// This is the number of rows in the stamp table, one row per property kind. slot() multiplies the
// kind by stride, so every kind that propertyKeys produces must be below this value.
constexpr size_t kPropertyKinds = 27;  // see propertyKeys
}  // namespace

// Holds the events waiting for delivery and, for each apply, a table of stamps. The table has
// kPropertyKinds rows of stride columns and records which properties have already been set.
struct spEventQueue {
    struct Item {
        spEventType type;
        spTrackEntry* entry;
        spEvent* event;
    };
    // queue() appends to this list; drain delivers the items in order and then clears it.
    std::vector<Item> items;
    // While this is set, a nested drain returns at once, so events queued by a listener are
    // delivered by the outer loop that is already running.
    bool draining = false;
    std::vector<spTrackEntry*> disposed;  // freed once no delivery can refer to them
    // Properties set during the current apply (stamped with the apply's number), and the properties each
    // animation keys.
    std::vector<uint32_t> stamps;
    // This is the number of the current apply. A stamp equal to it means the property was set
    // during this apply, so the table is never cleared between applies.
    uint32_t generation = 0;
    // Columns per kind, set by beginApply to the skeleton's largest index count plus one.
    uint32_t stride = 1;
    // keyedBy fills this and reuses it: each animation's sorted property keys are computed once
    // and then looked up by pointer.
    std::unordered_map<const spAnimation*, std::vector<uint32_t>> keyed;
    // A buffer of fired events, reused by every apply and cleared per track.
    std::vector<spEvent*> events;

    // Example: with 10 bones and every other count below 10, stride is 11 and the table needs 27 *
    // 11 = 297 stamps. Each real index is at most 9, so it stays below the spare column 10.
    void beginApply(const spSkeleton* sk) {
        const spSkeletonData* d = sk->data;
        int most = std::max({d->bonesCount, d->slotsCount, d->ikConstraintsCount, d->transformConstraintsCount,
                             d->pathConstraintsCount, d->physicsConstraintsCount});
        // One spare index past the largest: a physics key for every global constraint (index -1) lands there.
        stride = static_cast<uint32_t>(most) + 1;
        size_t size = kPropertyKinds * static_cast<size_t>(stride);
        // The table only grows. Stamps left beyond a smaller skeleton's range hold old
        // generations, so they never read as touched.
        if (stamps.size() < size) stamps.resize(size, 0);
        if (++generation == 0) {  // wrapped: old stamps could look current
            std::fill(stamps.begin(), stamps.end(), 0);
            generation = 1;
        }
    }
    // The kind is the top 8 bits and picks the row; the index is clamped into the row. With stride
    // 11, key 2<<24|5 maps to 27, and a physics key with index -1 (0xFFFFFF) of kind 20 maps to
    // 20*11+10 = 230.
    size_t slot(uint32_t key) const { return (key >> 24) * stride + std::min(key & 0xFFFFFF, stride - 1); }
    // True when an earlier timeline in this apply already set the property, whether from a lower
    // track or from an entry mixing out.
    bool touched(uint32_t key) const { return stamps[slot(key)] == generation; }
    void touch(const uint32_t* keys, int n) {
        for (int i = 0; i < n; ++i) stamps[slot(keys[i])] = generation;
    }
};

namespace {

// The properties a timeline sets (at most 3), as kind << 24 | index, kind below kPropertyKinds.
int propertyKeys(const spTimeline* t, uint32_t out[3]) {
    // Masking to 24 bits turns index -1 into 0xFFFFFF, which slot() clamps into the spare column.
    auto key = [&](uint32_t kind) { return kind << 24 | static_cast<uint32_t>(t->index & 0xFFFFFF); };
    switch (t->type) {
        case SP_TIMELINE_ROTATE:
            out[0] = key(1);
            return 1;
        // Combined timelines return the same kinds as their single-axis forms. A TRANSLATE in one
        // animation and a TRANSLATEX in another therefore share kind 2 and are seen as setting the
        // same property.
        case SP_TIMELINE_TRANSLATE:
            out[0] = key(2);
            out[1] = key(3);
            return 2;
        case SP_TIMELINE_TRANSLATEX:
            out[0] = key(2);
            return 1;
        case SP_TIMELINE_TRANSLATEY:
            out[0] = key(3);
            return 1;
        case SP_TIMELINE_SCALE:
            out[0] = key(4);
            out[1] = key(5);
            return 2;
        case SP_TIMELINE_SCALEX:
            out[0] = key(4);
            return 1;
        case SP_TIMELINE_SCALEY:
            out[0] = key(5);
            return 1;
        case SP_TIMELINE_SHEAR:
            out[0] = key(6);
            out[1] = key(7);
            return 2;
        case SP_TIMELINE_SHEARX:
            out[0] = key(6);
            return 1;
        case SP_TIMELINE_SHEARY:
            out[0] = key(7);
            return 1;
        case SP_TIMELINE_INHERIT:
            out[0] = key(8);
            return 1;
        case SP_TIMELINE_RGBA:
            out[0] = key(9);
            out[1] = key(10);
            return 2;
        case SP_TIMELINE_RGB:
            out[0] = key(9);
            return 1;
        case SP_TIMELINE_ALPHA:
            out[0] = key(10);
            return 1;
        // Sets the first color (9), alpha (10) and the second color (11).
        case SP_TIMELINE_RGBA2:
            out[0] = key(9);
            out[1] = key(10);
            out[2] = key(11);
            return 3;
        case SP_TIMELINE_RGB2:
            out[0] = key(9);
            out[1] = key(11);
            return 2;
        case SP_TIMELINE_ATTACHMENT:
            out[0] = key(12);
            return 1;
        case SP_TIMELINE_DEFORM:
            out[0] = key(13);
            return 1;
        case SP_TIMELINE_IKCONSTRAINT:
            out[0] = key(14);
            return 1;
        case SP_TIMELINE_TRANSFORMCONSTRAINT:
            out[0] = key(15);
            return 1;
        case SP_TIMELINE_DRAWORDER:
            // Draw order has no index, so its key is kind 16 with index 0.
            out[0] = 16u << 24;
            return 1;
        case SP_TIMELINE_PATHCONSTRAINTPOSITION:
            out[0] = key(17);
            return 1;
        case SP_TIMELINE_PATHCONSTRAINTSPACING:
            out[0] = key(18);
            return 1;
        case SP_TIMELINE_PATHCONSTRAINTMIX:
            out[0] = key(19);
            return 1;
        case SP_TIMELINE_PHYSICSCONSTRAINT_INERTIA:
        case SP_TIMELINE_PHYSICSCONSTRAINT_STRENGTH:
        case SP_TIMELINE_PHYSICSCONSTRAINT_DAMPING:
        case SP_TIMELINE_PHYSICSCONSTRAINT_MASS:
        case SP_TIMELINE_PHYSICSCONSTRAINT_WIND:
        case SP_TIMELINE_PHYSICSCONSTRAINT_GRAVITY:
        case SP_TIMELINE_PHYSICSCONSTRAINT_MIX:  // index -1 (every global constraint) is a key of its own
            // Kinds start at 20 and rise by one per physics timeline type. Each type's kind comes
            // from its distance to INERTIA in the enum.
            out[0] = key(20u + static_cast<uint32_t>(t->type - SP_TIMELINE_PHYSICSCONSTRAINT_INERTIA));
            return 1;
        default:  // events and physics resets happen only on the entry playing
            return 0;
    }
}

// Gathers every property key of the animation's timelines and sorts them so applyMixingFrom can
// binary-search them. Duplicates are kept. The reference into the unordered_map stays valid when
// later animations are inserted.
const std::vector<uint32_t>& keyedBy(spEventQueue* q, const spAnimation* anim) {
    auto it = q->keyed.find(anim);
    if (it != q->keyed.end()) return it->second;
    std::vector<uint32_t> keys;
    for (int i = 0; i < anim->timelinesCount; ++i) {
        uint32_t k[3];
        int n = propertyKeys(anim->timelines[i], k);
        keys.insert(keys.end(), k, k + n);
    }
    std::sort(keys.begin(), keys.end());
    return q->keyed.emplace(anim, std::move(keys)).first->second;
}

// Only appends. Listeners see the event when drain next runs outside another drain.
void queue(spAnimationState* s, spEventType type, spTrackEntry* entry, spEvent* event = nullptr) {
    s->queue->items.push_back({type, entry, event});
}

void drain(spAnimationState* s) {
    spEventQueue* q = s->queue;
    if (q->draining) return;
    q->draining = true;
    // The loop uses an index rather than an iterator because a listener's push_back may reallocate
    // the items.
    for (size_t i = 0; i < q->items.size(); ++i) {  // listeners may append
        // The item is copied because a listener appending to items may move the vector's storage.
        spEventQueue::Item item = q->items[i];
        spTrackEntry* entry = item.entry;
        if (entry->listener) entry->listener(s, item.type, entry, item.event);
        // For each item, the entry's own listener runs before the state's listener.
        if (s->listener) s->listener(s, item.type, entry, item.event);
        // A disposed entry is freed only after the whole batch, so later items in the same batch
        // that name it still point at live memory.
        if (item.type == SP_ANIMATION_DISPOSE) q->disposed.push_back(entry);
    }
    q->items.clear();
    for (spTrackEntry* e : q->disposed) std::free(e);
    q->disposed.clear();
    q->draining = false;
}

// Returns the entry at index when the track exists. Otherwise it grows tracks with nulls up to
// index and returns null; for example, with tracksCount 1 and index 3 it allocates 4 slots and
// nulls slots 1 to 3.
spTrackEntry* expandToIndex(spAnimationState* s, int index) {
    if (index < s->tracksCount) return s->tracks[index];
    s->tracks = static_cast<spTrackEntry**>(std::realloc(s->tracks, sizeof(spTrackEntry*) * (index + 1)));
    for (int i = s->tracksCount; i <= index; ++i) s->tracks[i] = nullptr;
    s->tracksCount = index + 1;
    return nullptr;
}

spTrackEntry* newEntry(spAnimationState* s, int trackIndex, spAnimation* animation, int loop, spTrackEntry* last) {
    spTrackEntry* e = allocArray<spTrackEntry>(1);
    e->trackIndex = trackIndex;
    e->animation = animation;
    e->loop = loop;
    e->animationEnd = animation->duration;
    // -1 marks an entry never applied. setAnimation tests nextTrackLast == -1, and
    // updateMixingFrom waits until it changes.
    e->animationLast = e->nextAnimationLast = -1;
    e->trackLast = e->nextTrackLast = -1;
    // FLT_MAX keeps update from ending the track by trackEnd unless a caller lowers it.
    e->trackEnd = FLT_MAX;
    e->timeScale = 1;
    e->alpha = 1;
    e->mixBlend = SP_MIX_BLEND_REPLACE;
    // The mix uses the predecessor's animation paired with this one; with no predecessor there is
    // no mix.
    e->mixDuration = last ? spAnimationStateData_getMix(s->data, last->animation, animation) : 0;
    return e;
}

void clearNext(spAnimationState* s, spTrackEntry* entry) {
    // Freeing waits for drain, so the walk can still follow next pointers after queuing DISPOSE.
    for (spTrackEntry* next = entry->next; next; next = next->next) queue(s, SP_ANIMATION_DISPOSE, next);
    entry->next = nullptr;
}

// The old entry becomes mixingFrom of the new one with mixTime reset, and any INTERRUPT is queued
// before the new entry's START.
void setCurrent(spAnimationState* s, int index, spTrackEntry* current, bool interrupt) {
    spTrackEntry* from = expandToIndex(s, index);
    s->tracks[index] = current;
    current->previous = nullptr;
    if (from) {
        if (interrupt) queue(s, SP_ANIMATION_INTERRUPT, from);
        current->mixingFrom = from;
        from->mixingTo = current;
        current->mixTime = 0;
    }
    queue(s, SP_ANIMATION_START, current);
}

// Returns the track time at which the entry next completes. Looping with duration 2 and trackTime
// 5 gives 2*(1+2) = 6. Non-looping gives 2 while trackTime is 1, but the trackTime itself (3) once
// it has passed the duration. A zero duration gives trackTime.
float trackComplete(const spTrackEntry* e) {
    float duration = e->animationEnd - e->animationStart;
    if (duration != 0) {
        if (e->loop) return duration * (1 + std::floor(e->trackTime / duration));
        if (e->trackTime < duration) return duration;
    }
    return e->trackTime;
}

// Advances the entries mixing out behind `to`; true when none is left.
bool updateMixingFrom(spAnimationState* s, spTrackEntry* to, float delta) {
    spTrackEntry* from = to->mixingFrom;
    if (!from) return true;
    // The recursion runs first, so the oldest entry is advanced or removed before the ones mixing
    // in over it.
    bool finished = updateMixingFrom(s, from, delta);
    // These commit the times that the last apply recorded in the next* fields.
    from->animationLast = from->nextAnimationLast;
    from->trackLast = from->nextTrackLast;
    // Done once `to` has been applied with the whole mix.
    if (to->nextTrackLast != -1 && to->mixTime >= to->mixDuration) {
        // The finished entry is unlinked, and whatever it was mixing from is linked straight to
        // `to`. The chain therefore loses at most one link per level per update.
        to->mixingFrom = from->mixingFrom;
        if (from->mixingFrom) from->mixingFrom->mixingTo = to;
        queue(s, SP_ANIMATION_END, from);
        queue(s, SP_ANIMATION_DISPOSE, from);
        return finished;
    }
    // An unfinished entry keeps playing at its own time scale, while the mix time advances by the
    // unscaled delta.
    from->trackTime += delta * from->timeScale;
    to->mixTime += delta;
    return false;
}

void queueEvents(spAnimationState* s, spTrackEntry* entry, float animationTime, const std::vector<spEvent*>& events) {
    float duration = entry->animationEnd - entry->animationStart;
    // Example: with duration 2 and trackLast 3.8, the wrapped last time is 1.8.
    float trackLastWrapped = duration != 0 ? std::fmod(entry->trackLast, duration) : entry->trackLast;
    size_t i = 0, n = events.size();
    // Events before the loop point come before COMPLETE.
    for (; i < n; ++i) {
        spEvent* e = events[i];
        // The first event earlier than the wrapped last time marks where the loop wrapped. That
        // event and the ones after it are queued after COMPLETE.
        if (e->time < trackLastWrapped) break;
        if (e->time > entry->animationEnd) continue;
        queue(s, SP_ANIMATION_EVENT, entry, e);
    }
    // Looping completes when the wrapped time went backward: with duration 2, last 1.8 and now
    // 0.3, 1.8 > 0.3. Non-looping completes on the step that first reaches animationEnd.
    bool complete = entry->loop ? (duration == 0 || trackLastWrapped > std::fmod(entry->trackTime, duration))
                                : (animationTime >= entry->animationEnd && entry->animationLast < entry->animationEnd);
    if (complete) queue(s, SP_ANIMATION_COMPLETE, entry);
    for (; i < n; ++i) {
        spEvent* e = events[i];
        if (e->time < entry->animationStart) continue;
        queue(s, SP_ANIMATION_EVENT, entry, e);
    }
}

// Attachment and draw-order timelines cannot be blended by alpha, so they are applied whole or
// skipped.
bool isInstant(spTimelineType t) { return t == SP_TIMELINE_ATTACHMENT || t == SP_TIMELINE_DRAWORDER; }

// Applies the entries mixing out behind `to` (oldest first) and returns to's mix fraction.
float applyMixingFrom(spAnimationState* s, spTrackEntry* to, spSkeleton* skeleton, int trackIndex) {
    spTrackEntry* from = to->mixingFrom;
    // An entry still mixing in over an older one counts only as far as its own mix has gone.
    const float fromMix = from->mixingFrom ? applyMixingFrom(s, from, skeleton, trackIndex) : 1.f;
    spEventQueue* q = s->queue;
    // The mix fraction is mixTime / mixDuration, clamped to 1; 0.1 of 0.4 gives 0.25. A
    // non-positive duration counts as fully mixed.
    float mix = to->mixDuration <= 0 ? 1 : std::min(1.f, to->mixTime / to->mixDuration);
    const std::vector<uint32_t>& toKeys = keyedBy(q, to->animation);
    std::vector<spEvent*> events;
    // The entry mixing out still fires its events only while the mix is below its eventThreshold.
    bool collect = mix < from->eventThreshold;
    float animationLast = from->animationLast, animationTime = spTrackEntry_getAnimationTime(from);
    const spAnimation* anim = from->animation;
    for (int i = 0; i < anim->timelinesCount; ++i) {
        const spTimeline* t = anim->timelines[i];
        if (t->type == SP_TIMELINE_EVENT) {
            if (collect)
                applyTimeline(t, skeleton, animationLast, animationTime, &events, 1, SP_MIX_BLEND_REPLACE,
                              SP_MIX_DIRECTION_OUT);
            continue;
        }
        uint32_t keys[3];
        int n = propertyKeys(t, keys);
        if (n == 0) continue;
        // Only the timeline's first key is compared with what `to` keys.
        bool inTo = std::binary_search(toKeys.begin(), toKeys.end(), keys[0]);
        // On track 0, a property not yet set in this apply is blended from the setup pose;
        // anything already set is replaced over.
        spMixBlend blend = trackIndex == 0 && !q->touched(keys[0]) ? SP_MIX_BLEND_SETUP : SP_MIX_BLEND_REPLACE;
        // What `to` also keys is held at from's value for `to` to mix from; the rest fades to the setup pose.
        if (isInstant(t->type)) {
            if (!inTo)
                applyTimeline(t, skeleton, animationLast, animationTime, nullptr, 1, blend, SP_MIX_DIRECTION_OUT);
        } else {
            // Example: with from alpha 1, fromMix 1 and mix 0.25, a property `to` does not key
            // gets 0.75. A property `to` also keys stays at 1, in the IN direction, for `to` to
            // mix from.
            float alpha = from->alpha * fromMix * (inTo ? 1 : 1 - mix);
            applyTimeline(t, skeleton, animationLast, animationTime, nullptr, alpha, blend,
                          inTo ? SP_MIX_DIRECTION_IN : SP_MIX_DIRECTION_OUT);
        }
        // Every key is stamped, even for a skipped instant timeline, so later timelines and tracks
        // treat these properties as already set.
        q->touch(keys, n);
    }
    // Events of the entry mixing out are queued only when there is a mix duration.
    if (to->mixDuration > 0) queueEvents(s, from, animationTime, events);
    from->nextAnimationLast = animationTime;
    from->nextTrackLast = from->trackTime;
    return mix;
}

void disposeChain(std::unordered_set<spTrackEntry*>& seen, spTrackEntry* e) {
    // Records each entry along the next chain and, recursively, each entry's mixingFrom chain. The
    // set stops the walk at an entry already seen, so an entry reachable by two paths is listed
    // once.
    for (; e && seen.insert(e).second; e = e->next) disposeChain(seen, e->mixingFrom);
}

}  // namespace

extern "C" {

float spTrackEntry_getAnimationTime(spTrackEntry* entry) {
    if (entry->loop) {
        float duration = entry->animationEnd - entry->animationStart;
        if (duration == 0) return entry->animationStart;
        // Example: looping with start 0, end 2 and trackTime 5 gives 1; not looping, the same
        // values give min(5, 2) = 2.
        return std::fmod(entry->trackTime, duration) + entry->animationStart;
    }
    return std::min(entry->trackTime + entry->animationStart, entry->animationEnd);
}

spAnimationState* spAnimationState_create(spAnimationStateData* data) {
    spAnimationState* s = allocArray<spAnimationState>(1);
    s->data = data;
    s->timeScale = 1;
    // The state data is only referenced, while the event queue is owned and deleted in dispose.
    s->queue = new spEventQueue();
    return s;
}

void spAnimationState_dispose(spAnimationState* self) {
    if (!self) return;
    // Entries on tracks, entries with a pending DISPOSE and entries already delivered go into one
    // set, so each is freed exactly once.
    std::unordered_set<spTrackEntry*> entries;
    for (int i = 0; i < self->tracksCount; ++i) disposeChain(entries, self->tracks[i]);
    for (const auto& item : self->queue->items)
        if (item.type == SP_ANIMATION_DISPOSE) entries.insert(item.entry);
    for (spTrackEntry* e : self->queue->disposed) entries.insert(e);
    for (spTrackEntry* e : entries) std::free(e);
    delete self->queue;
    std::free(self->tracks);
    std::free(self);
}

void spAnimationState_update(spAnimationState* self, float delta) {
    if (!self) return;
    // The state's time scale applies to every track; each entry's own scale multiplies it again.
    delta *= self->timeScale;
    for (int i = 0; i < self->tracksCount; ++i) {
        spTrackEntry* current = self->tracks[i];
        if (!current) continue;
        // These commit the times that the previous apply recorded.
        current->animationLast = current->nextAnimationLast;
        current->trackLast = current->nextTrackLast;
        float currentDelta = delta * current->timeScale;
        if (current->delay > 0) {
            current->delay -= currentDelta;
            if (current->delay > 0) continue;
            // Whatever delta remains past the delay is played; a delay of 0.1 with a delta of 0.3
            // leaves 0.2.
            currentDelta = -current->delay;
            current->delay = 0;
        }
        spTrackEntry* next = current->next;
        if (next) {
            // A queued entry starts once the current one has played up to its delay.
            float nextTime = current->trackLast - next->delay;
            if (nextTime >= 0) {
                next->delay = 0;
                // Example: with current trackLast 1.5 and next delay 1.2, nextTime is 0.3, so next
                // starts 0.3 (unscaled by current) plus delta into its track, times its own scale.
                next->trackTime +=
                    current->timeScale == 0 ? 0 : (nextTime / current->timeScale + delta) * next->timeScale;
                current->trackTime += currentDelta;
                current->next = nullptr;
                setCurrent(self, i, next, true);
                // Because of the continue, updateMixingFrom is skipped this frame, so the mix time
                // of every link under next is advanced here instead.
                for (spTrackEntry* e = next; e->mixingFrom; e = e->mixingFrom) e->mixTime += delta;
                continue;
            }
        } else if (current->trackLast >= current->trackEnd && !current->mixingFrom) {
            self->tracks[i] = nullptr;
            queue(self, SP_ANIMATION_END, current);
            queue(self, SP_ANIMATION_DISPOSE, current);
            continue;
        }
        if (current->mixingFrom) updateMixingFrom(self, current, delta);
        current->trackTime += currentDelta;
    }
    drain(self);
}

int spAnimationState_apply(spAnimationState* self, spSkeleton* skeleton) {
    if (!self || !skeleton) return 0;
    spEventQueue* q = self->queue;
    // Starts a new generation, so no property counts as set yet.
    q->beginApply(skeleton);
    bool applied = false;
    for (int i = 0; i < self->tracksCount; ++i) {
        spTrackEntry* current = self->tracks[i];
        // A delayed entry poses nothing until update has used up its delay.
        if (!current || current->delay > 0) continue;
        applied = true;
        float mix = current->alpha;
        // The entry's alpha is scaled by how far its mix in has gone.
        if (current->mixingFrom) mix *= applyMixingFrom(self, current, skeleton, i);
        float animationLast = current->animationLast, animationTime = spTrackEntry_getAnimationTime(current);
        std::vector<spEvent*>& events = q->events;
        events.clear();
        const spAnimation* anim = current->animation;
        for (int k = 0; k < anim->timelinesCount; ++k) {
            const spTimeline* t = anim->timelines[k];
            uint32_t keys[3];
            int n = propertyKeys(t, keys);
            // On track 0, timelines without properties and properties not yet set blend from the
            // setup pose.
            spMixBlend blend = i == 0 && (n == 0 || !q->touched(keys[0])) ? SP_MIX_BLEND_SETUP : SP_MIX_BLEND_REPLACE;
            applyTimeline(t, skeleton, animationLast, animationTime, &events, mix, blend, SP_MIX_DIRECTION_IN);
            q->touch(keys, n);
        }
        // The shared q->events buffer would be cleared by a nested apply, so the events are copied
        // first.
        std::vector<spEvent*> fired(events);  // a listener may re-enter apply
        queueEvents(self, current, animationTime, fired);
        // These values are recorded for the next update to commit as the last times.
        current->nextAnimationLast = animationTime;
        current->nextTrackLast = current->trackTime;
    }
    drain(self);
    // Returns 1 when at least one track was applied this call, otherwise 0.
    return applied;
}

void spAnimationState_clearTracks(spAnimationState* self) {
    if (!self) return;
    bool wasDraining = self->queue->draining;
    self->queue->draining = true;  // deliver once, after every track is cleared
    for (int i = 0; i < self->tracksCount; ++i) spAnimationState_clearTrack(self, i);
    // The earlier value is restored, so clearTracks called from a listener leaves the outer
    // drain's flag set; the drain below then returns and the outer loop delivers.
    self->queue->draining = wasDraining;
    drain(self);
}

void spAnimationState_clearTrack(spAnimationState* self, int trackIndex) {
    if (!self || trackIndex < 0 || trackIndex >= self->tracksCount) return;
    spTrackEntry* current = self->tracks[trackIndex];
    if (!current) return;
    // The track is emptied before any event is queued, so a listener sees it as cleared.
    self->tracks[trackIndex] = nullptr;
    clearNext(self, current);
    // The current entry and each entry it was mixing from are unlinked in turn, each getting END
    // then DISPOSE, newest first.
    for (spTrackEntry* e = current; e;) {
        spTrackEntry* from = e->mixingFrom;
        e->mixingFrom = nullptr;
        e->mixingTo = nullptr;
        queue(self, SP_ANIMATION_END, e);
        queue(self, SP_ANIMATION_DISPOSE, e);
        e = from;
    }
    drain(self);
}

spTrackEntry* spAnimationState_setAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop) {
    if (!self || !animation || trackIndex < 0) return nullptr;
    bool interrupt = true;
    spTrackEntry* current = expandToIndex(self, trackIndex);
    if (current) {
        clearNext(self, current);
        if (current->nextTrackLast == -1) {
            // Never applied: it is replaced rather than mixed from.
            self->tracks[trackIndex] = current->mixingFrom;
            if (current->mixingFrom) current->mixingFrom->mixingTo = nullptr;
            queue(self, SP_ANIMATION_INTERRUPT, current);
            queue(self, SP_ANIMATION_END, current);
            queue(self, SP_ANIMATION_DISPOSE, current);
            current = current->mixingFrom;
            interrupt = false;
        }
    }
    // The mix duration is looked up against the entry that remains current, which may be the
    // fallback.
    spTrackEntry* entry = newEntry(self, trackIndex, animation, loop, current);
    setCurrent(self, trackIndex, entry, interrupt);
    drain(self);
    return entry;
}

spTrackEntry* spAnimationState_setAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop) {
    if (!self) return nullptr;
    // An unknown name yields a null animation, which makes setAnimation return null.
    return spAnimationState_setAnimation(self, trackIndex, spSkeletonData_findAnimation(self->data->skeletonData, name),
                                         loop);
}

spTrackEntry* spAnimationState_addAnimation(spAnimationState* self, int trackIndex, spAnimation* animation, int loop,
                                            float delay) {
    if (!self || !animation || trackIndex < 0) return nullptr;
    spTrackEntry* last = expandToIndex(self, trackIndex);
    // The new entry is appended after the last entry already queued on the track.
    if (last)
        while (last->next) last = last->next;
    spTrackEntry* entry = newEntry(self, trackIndex, animation, loop, last);
    if (!last) {
        // On an empty track the entry starts as current at once; its delay is still set below, and
        // apply skips it until update counts the delay down.
        setCurrent(self, trackIndex, entry, true);
        drain(self);
    } else {
        last->next = entry;
        entry->previous = last;
        // Example: with the last entry non-looping, duration 2 and trackTime 0, a mix of 0.2 and a
        // delay of 0, the new delay is 2 - 0.2 = 1.8.
        if (delay <= 0) delay += trackComplete(last) - entry->mixDuration;
    }
    entry->delay = delay;
    return entry;
}

spTrackEntry* spAnimationState_addAnimationByName(spAnimationState* self, int trackIndex, const char* name, int loop,
                                                  float delay) {
    if (!self) return nullptr;
    return spAnimationState_addAnimation(self, trackIndex, spSkeletonData_findAnimation(self->data->skeletonData, name),
                                         loop, delay);
}

spTrackEntry* spAnimationState_getCurrent(spAnimationState* self, int trackIndex) {
    // An index outside the tracks gives null, as does an empty track.
    if (!self || trackIndex < 0 || trackIndex >= self->tracksCount) return nullptr;
    return self->tracks[trackIndex];
}

}  // extern "C"
