#include "sp_skeleton_data.h"

#include "sp_internal.h"

using namespace spine::rt;

namespace {

template <typename T>
T* findByName(T** items, int count, const char* name) {
    if (emptyName(name)) return nullptr;
    for (int i = 0; i < count; ++i)
        if (items[i] && std::strcmp(items[i]->name, name) == 0) return items[i];
    return nullptr;
}

}  // namespace

extern "C" {

spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->bones, self->bonesCount, name) : nullptr;
}
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->slots, self->slotsCount, name) : nullptr;
}
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->skins, self->skinsCount, name) : nullptr;
}
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->events, self->eventsCount, name) : nullptr;
}
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->animations, self->animationsCount, name) : nullptr;
}
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->ikConstraints, self->ikConstraintsCount, name) : nullptr;
}
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->transformConstraints, self->transformConstraintsCount, name) : nullptr;
}
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->pathConstraints, self->pathConstraintsCount, name) : nullptr;
}
spPhysicsConstraintData* spSkeletonData_findPhysicsConstraint(const spSkeletonData* self, const char* name) {
    return self ? findByName(self->physicsConstraints, self->physicsConstraintsCount, name) : nullptr;
}

void spSkeletonData_dispose(spSkeletonData* self) {
    if (!self) return;
    for (int i = 0; i < self->animationsCount; ++i) spAnimation_dispose(self->animations[i]);
    std::free(self->animations);
    for (int i = 0; i < self->skinsCount; ++i) spSkin_dispose(self->skins[i]);
    std::free(self->skins);
    for (int i = 0; i < self->eventsCount; ++i) {
        spEventData* e = self->events[i];
        if (!e) continue;
        std::free(e->name);
        std::free(e->stringValue);
        std::free(e->audioPath);
        std::free(e);
    }
    std::free(self->events);
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        if (!self->ikConstraints[i]) continue;
        std::free(self->ikConstraints[i]->name);
        std::free(self->ikConstraints[i]->bones);
        std::free(self->ikConstraints[i]);
    }
    std::free(self->ikConstraints);
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        if (!self->transformConstraints[i]) continue;
        std::free(self->transformConstraints[i]->name);
        std::free(self->transformConstraints[i]->bones);
        std::free(self->transformConstraints[i]);
    }
    std::free(self->transformConstraints);
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        if (!self->pathConstraints[i]) continue;
        std::free(self->pathConstraints[i]->name);
        std::free(self->pathConstraints[i]->bones);
        std::free(self->pathConstraints[i]);
    }
    std::free(self->pathConstraints);
    for (int i = 0; i < self->physicsConstraintsCount; ++i) {
        if (!self->physicsConstraints[i]) continue;
        std::free(self->physicsConstraints[i]->name);
        std::free(self->physicsConstraints[i]);
    }
    std::free(self->physicsConstraints);
    for (int i = 0; i < self->slotsCount; ++i) {
        spSlotData* s = self->slots[i];
        if (!s) continue;
        std::free(s->name);
        std::free(s->attachmentName);
        std::free(s->darkColor);
        std::free(s);
    }
    std::free(self->slots);
    for (int i = 0; i < self->bonesCount; ++i) {
        if (!self->bones[i]) continue;
        std::free(self->bones[i]->name);
        std::free(self->bones[i]);
    }
    std::free(self->bones);
    std::free(self->version);
    std::free(self->hash);
    std::free(self->imagesPath);
    std::free(self->audioPath);
    std::free(self);
}

}  // extern "C"
