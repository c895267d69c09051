#include "sp_skeleton.h"

#include <algorithm>
#include <vector>

#include "sp_internal.h"

using namespace spine::rt;

// Bones and constraints in the order their world transforms must be computed.
struct spUpdateCache {
    enum Kind { Bone, Ik, Transform, Path, Physics };
    struct Item {
        Kind kind;
        void* object;
    };
    std::vector<Item> items;
};

namespace {

void sortBone(spSkeleton* sk, spBone* bone) {
    if (!bone || bone->sorted) return;
    if (bone->parent) sortBone(sk, bone->parent);
    bone->sorted = 1;
    sk->updateCache->items.push_back({spUpdateCache::Bone, bone});
}

// Children of a constrained bone must be recomputed after the constraint moved it.
void sortReset(spBone** bones, int count) {
    for (int i = 0; i < count; ++i) {
        spBone* b = bones[i];
        if (!b->active) continue;
        if (b->sorted) sortReset(b->children, b->childrenCount);
        b->sorted = 0;
    }
}

// A weighted path is placed by the bones its vertices follow; any skin may hold the path the slot shows.
void sortPathAttachment(spSkeleton* sk, spAttachment* a, spBone* slotBone) {
    if (!a || a->type != SP_ATTACHMENT_PATH) return;
    auto* path = reinterpret_cast<spVertexAttachment*>(a);
    if (!path->bones) {
        sortBone(sk, slotBone);
        return;
    }
    for (int i = 0; i < path->bonesCount;) {
        int n = path->bones[i++];
        for (int k = 0; k < n && i < path->bonesCount; ++k, ++i) sortBone(sk, sk->bones[path->bones[i]]);
    }
}

void sortPathBones(spSkeleton* sk, spPathConstraint* c) {
    spSlot* slot = c->target;
    int slotIndex = slot->data->index;
    sortBone(sk, slot->bone);
    const spSkeletonData* data = sk->data;
    for (int s = 0; s < data->skinsCount; ++s) {
        const spSkin* skin = data->skins[s];
        for (int k = 0;; ++k) {
            const char* name = spSkin_getAttachmentName(skin, slotIndex, k);
            if (!name) break;
            sortPathAttachment(sk, spSkin_getAttachment(skin, slotIndex, name), slot->bone);
        }
    }
    sortPathAttachment(sk, slot->attachment, slot->bone);
}

bool isVertexAttachment(const spAttachment* a) {
    return a && (a->type == SP_ATTACHMENT_MESH || a->type == SP_ATTACHMENT_LINKED_MESH ||
                 a->type == SP_ATTACHMENT_BOUNDING_BOX || a->type == SP_ATTACHMENT_PATH ||
                 a->type == SP_ATTACHMENT_CLIPPING);
}

bool skinHas(const spSkin* skin, const void* item, void* const* list, int count) {
    (void)skin;
    for (int i = 0; i < count; ++i)
        if (list[i] == item) return true;
    return false;
}

}  // namespace

extern "C" {

spSkeleton* spSkeleton_create(spSkeletonData* data) {
    if (!data) return nullptr;
    spSkeleton* sk = allocArray<spSkeleton>(1);
    sk->data = data;
    sk->color = {1, 1, 1, 1};
    sk->scaleX = sk->scaleY = 1;
    sk->bonesCount = data->bonesCount;
    sk->bones = allocArray<spBone*>(data->bonesCount);
    for (int i = 0; i < data->bonesCount; ++i) {
        spBone* b = allocArray<spBone>(1);
        b->data = data->bones[i];
        b->skeleton = sk;
        b->parent = b->data->parent ? sk->bones[b->data->parent->index] : nullptr;
        b->a = b->d = 1;
        b->active = 1;
        sk->bones[i] = b;
        spBone_setToSetupPose(b);
    }
    for (int i = 0; i < sk->bonesCount; ++i) {  // children lists
        spBone* b = sk->bones[i];
        int n = 0;
        for (int j = 0; j < sk->bonesCount; ++j)
            if (sk->bones[j]->parent == b) ++n;
        b->children = allocArray<spBone*>(n);
        for (int j = 0; j < sk->bonesCount; ++j)
            if (sk->bones[j]->parent == b) b->children[b->childrenCount++] = sk->bones[j];
    }
    sk->root = sk->bonesCount ? sk->bones[0] : nullptr;
    sk->slotsCount = data->slotsCount;
    sk->slots = allocArray<spSlot*>(data->slotsCount);
    sk->drawOrder = allocArray<spSlot*>(data->slotsCount);
    for (int i = 0; i < data->slotsCount; ++i) {
        spSlot* s = allocArray<spSlot>(1);
        s->data = data->slots[i];
        s->bone = sk->bones[s->data->boneData->index];
        if (s->data->darkColor) s->darkColor = allocArray<spColor>(1);
        sk->slots[i] = s;
        sk->drawOrder[i] = s;
    }
    sk->ikConstraintsCount = data->ikConstraintsCount;
    sk->ikConstraints = allocArray<spIkConstraint*>(data->ikConstraintsCount);
    for (int i = 0; i < data->ikConstraintsCount; ++i) {
        spIkConstraintData* d = data->ikConstraints[i];
        spIkConstraint* c = allocArray<spIkConstraint>(1);
        c->data = d;
        c->bonesCount = d->bonesCount;
        c->bones = allocArray<spBone*>(d->bonesCount);
        for (int j = 0; j < d->bonesCount; ++j) c->bones[j] = sk->bones[d->bones[j]->index];
        c->target = sk->bones[d->target->index];
        sk->ikConstraints[i] = c;
    }
    sk->transformConstraintsCount = data->transformConstraintsCount;
    sk->transformConstraints = allocArray<spTransformConstraint*>(data->transformConstraintsCount);
    for (int i = 0; i < data->transformConstraintsCount; ++i) {
        spTransformConstraintData* d = data->transformConstraints[i];
        spTransformConstraint* c = allocArray<spTransformConstraint>(1);
        c->data = d;
        c->bonesCount = d->bonesCount;
        c->bones = allocArray<spBone*>(d->bonesCount);
        for (int j = 0; j < d->bonesCount; ++j) c->bones[j] = sk->bones[d->bones[j]->index];
        c->target = sk->bones[d->target->index];
        sk->transformConstraints[i] = c;
    }
    sk->pathConstraintsCount = data->pathConstraintsCount;
    sk->pathConstraints = allocArray<spPathConstraint*>(data->pathConstraintsCount);
    for (int i = 0; i < data->pathConstraintsCount; ++i) {
        spPathConstraintData* d = data->pathConstraints[i];
        spPathConstraint* c = allocArray<spPathConstraint>(1);
        c->data = d;
        c->bonesCount = d->bonesCount;
        c->bones = allocArray<spBone*>(d->bonesCount);
        for (int j = 0; j < d->bonesCount; ++j) c->bones[j] = sk->bones[d->bones[j]->index];
        c->target = sk->slots[d->target->index];
        sk->pathConstraints[i] = c;
    }
    sk->physicsConstraintsCount = data->physicsConstraintsCount;
    sk->physicsConstraints = allocArray<spPhysicsConstraint*>(data->physicsConstraintsCount);
    for (int i = 0; i < data->physicsConstraintsCount; ++i) {
        spPhysicsConstraint* c = allocArray<spPhysicsConstraint>(1);
        c->data = data->physicsConstraints[i];
        c->bone = sk->bones[c->data->bone->index];
        c->reset = 1;
        sk->physicsConstraints[i] = c;
    }
    sk->updateCache = new spUpdateCache();
    spSkeleton_setToSetupPose(sk);
    spSkeleton_updateCache(sk);
    return sk;
}

void spSkeleton_dispose(spSkeleton* self) {
    if (!self) return;
    for (int i = 0; i < self->bonesCount; ++i) {
        std::free(self->bones[i]->children);
        std::free(self->bones[i]);
    }
    std::free(self->bones);
    for (int i = 0; i < self->slotsCount; ++i) {
        std::free(self->slots[i]->darkColor);
        std::free(self->slots[i]->deform);
        std::free(self->slots[i]);
    }
    std::free(self->slots);
    std::free(self->drawOrder);
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        std::free(self->ikConstraints[i]->bones);
        std::free(self->ikConstraints[i]);
    }
    std::free(self->ikConstraints);
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        std::free(self->transformConstraints[i]->bones);
        std::free(self->transformConstraints[i]);
    }
    std::free(self->transformConstraints);
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        std::free(self->pathConstraints[i]->bones);
        std::free(self->pathConstraints[i]->scratch);
        std::free(self->pathConstraints[i]);
    }
    std::free(self->pathConstraints);
    for (int i = 0; i < self->physicsConstraintsCount; ++i) std::free(self->physicsConstraints[i]);
    std::free(self->physicsConstraints);
    delete self->updateCache;
    std::free(self);
}

void spSkeleton_updateCache(spSkeleton* self) {
    self->updateCache->items.clear();
    const spSkin* skin = self->skin;
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* b = self->bones[i];
        b->sorted = 0;
        b->active = !b->data->skinRequired ||
                    (skin && skinHas(skin, b->data, reinterpret_cast<void* const*>(skin->bones), skin->bonesCount));
        if (b->parent && !b->parent->active) b->active = 0;  // parents come first in bone order
        if (!b->active) b->sorted = 1;                       // inactive bones are never updated
    }
    struct Constraint {
        int order;
        spUpdateCache::Kind kind;
        void* object;
    };
    std::vector<Constraint> constraints;
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        spIkConstraint* c = self->ikConstraints[i];
        c->active =
            c->target->active && (!c->data->skinRequired ||
                                  (skin && skinHas(skin, c->data, reinterpret_cast<void* const*>(skin->ikConstraints),
                                                   skin->ikConstraintsCount)));
        for (int j = 0; j < c->bonesCount; ++j) c->active = c->active && c->bones[j]->active;
        if (c->active) constraints.push_back({c->data->order, spUpdateCache::Ik, c});
    }
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        spTransformConstraint* c = self->transformConstraints[i];
        c->active = c->target->active &&
                    (!c->data->skinRequired ||
                     (skin && skinHas(skin, c->data, reinterpret_cast<void* const*>(skin->transformConstraints),
                                      skin->transformConstraintsCount)));
        for (int j = 0; j < c->bonesCount; ++j) c->active = c->active && c->bones[j]->active;
        if (c->active) constraints.push_back({c->data->order, spUpdateCache::Transform, c});
    }
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        spPathConstraint* c = self->pathConstraints[i];
        c->active = c->target->bone->active &&
                    (!c->data->skinRequired ||
                     (skin && skinHas(skin, c->data, reinterpret_cast<void* const*>(skin->pathConstraints),
                                      skin->pathConstraintsCount)));
        for (int j = 0; j < c->bonesCount; ++j) c->active = c->active && c->bones[j]->active;
        if (c->active) constraints.push_back({c->data->order, spUpdateCache::Path, c});
    }
    for (int i = 0; i < self->physicsConstraintsCount; ++i) {
        spPhysicsConstraint* c = self->physicsConstraints[i];
        c->active = c->bone->active &&
                    (!c->data->skinRequired ||
                     (skin && skinHas(skin, c->data, reinterpret_cast<void* const*>(skin->physicsConstraints),
                                      skin->physicsConstraintsCount)));
        if (c->active) constraints.push_back({c->data->order, spUpdateCache::Physics, c});
    }
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const Constraint& a, const Constraint& b) { return a.order < b.order; });
    for (const Constraint& c : constraints) {
        if (c.kind == spUpdateCache::Ik) {
            auto* ik = static_cast<spIkConstraint*>(c.object);
            sortBone(self, ik->target);
            spBone* parent = ik->bones[0];
            sortBone(self, parent);
            if (ik->bonesCount > 1) sortBone(self, ik->bones[ik->bonesCount - 1]);
            self->updateCache->items.push_back({spUpdateCache::Ik, ik});
            sortReset(parent->children, parent->childrenCount);
            ik->bones[ik->bonesCount - 1]->sorted = 1;
        } else if (c.kind == spUpdateCache::Path) {
            auto* pc = static_cast<spPathConstraint*>(c.object);
            sortPathBones(self, pc);
            for (int j = 0; j < pc->bonesCount; ++j) sortBone(self, pc->bones[j]);
            self->updateCache->items.push_back({spUpdateCache::Path, pc});
            for (int j = 0; j < pc->bonesCount; ++j) sortReset(pc->bones[j]->children, pc->bones[j]->childrenCount);
            for (int j = 0; j < pc->bonesCount; ++j) pc->bones[j]->sorted = 1;
        } else if (c.kind == spUpdateCache::Physics) {
            auto* ph = static_cast<spPhysicsConstraint*>(c.object);
            sortBone(self, ph->bone);
            self->updateCache->items.push_back({spUpdateCache::Physics, ph});
            sortReset(ph->bone->children, ph->bone->childrenCount);
            ph->bone->sorted = 1;
        } else {
            auto* tc = static_cast<spTransformConstraint*>(c.object);
            sortBone(self, tc->target);
            for (int j = 0; j < tc->bonesCount; ++j) sortBone(self, tc->bones[j]);
            self->updateCache->items.push_back({spUpdateCache::Transform, tc});
            for (int j = 0; j < tc->bonesCount; ++j) sortReset(tc->bones[j]->children, tc->bones[j]->childrenCount);
            for (int j = 0; j < tc->bonesCount; ++j) tc->bones[j]->sorted = 1;
        }
    }
    for (int i = 0; i < self->bonesCount; ++i) sortBone(self, self->bones[i]);
}

void spSkeleton_update(spSkeleton* self, float delta) {
    if (std::isfinite(delta) && delta > 0) self->time += delta;
}

void spSkeleton_updateWorldTransform(spSkeleton* self, spPhysics physics) {
    // Bones start from their local pose. A bone computed again after a later constraint moved one of its parents
    // keeps what earlier constraints made of it (the applied pose they leave), rather than losing it.
    for (int i = 0; i < self->bonesCount; ++i) {
        spBone* b = self->bones[i];
        b->ax = b->x;
        b->ay = b->y;
        b->arotation = b->rotation;
        b->ascaleX = b->scaleX;
        b->ascaleY = b->scaleY;
        b->ashearX = b->shearX;
        b->ashearY = b->shearY;
    }
    for (const auto& item : self->updateCache->items) {
        switch (item.kind) {
            case spUpdateCache::Bone: {
                auto* b = static_cast<spBone*>(item.object);
                spBone_updateWorldTransformWith(b, b->ax, b->ay, b->arotation, b->ascaleX, b->ascaleY, b->ashearX,
                                                b->ashearY);
                break;
            }
            case spUpdateCache::Ik:
                spIkConstraint_update(static_cast<spIkConstraint*>(item.object));
                break;
            case spUpdateCache::Transform:
                spTransformConstraint_update(static_cast<spTransformConstraint*>(item.object));
                break;
            case spUpdateCache::Path:
                spPathConstraint_update(static_cast<spPathConstraint*>(item.object));
                break;
            case spUpdateCache::Physics:
                spPhysicsConstraint_update(static_cast<spPhysicsConstraint*>(item.object), physics);
                break;
        }
    }
}

void spSkeleton_setToSetupPose(spSkeleton* self) {
    spSkeleton_setBonesToSetupPose(self);
    spSkeleton_setSlotsToSetupPose(self);
}

void spSkeleton_setBonesToSetupPose(spSkeleton* self) {
    for (int i = 0; i < self->bonesCount; ++i) spBone_setToSetupPose(self->bones[i]);
    for (int i = 0; i < self->ikConstraintsCount; ++i) {
        spIkConstraint* c = self->ikConstraints[i];
        c->bendDirection = c->data->bendDirection;
        c->compress = c->data->compress;
        c->stretch = c->data->stretch;
        c->mix = c->data->mix;
        c->softness = c->data->softness;
    }
    for (int i = 0; i < self->transformConstraintsCount; ++i) {
        spTransformConstraint* c = self->transformConstraints[i];
        const spTransformConstraintData* d = c->data;
        c->mixRotate = d->mixRotate;
        c->mixX = d->mixX;
        c->mixY = d->mixY;
        c->mixScaleX = d->mixScaleX;
        c->mixScaleY = d->mixScaleY;
        c->mixShearY = d->mixShearY;
    }
    for (int i = 0; i < self->pathConstraintsCount; ++i) {
        spPathConstraint* c = self->pathConstraints[i];
        const spPathConstraintData* d = c->data;
        c->position = d->position;
        c->spacing = d->spacing;
        c->mixRotate = d->mixRotate;
        c->mixX = d->mixX;
        c->mixY = d->mixY;
    }
    for (int i = 0; i < self->physicsConstraintsCount; ++i) spPhysicsConstraint_setToSetupPose(self->physicsConstraints[i]);
}

void spSkeleton_setSlotsToSetupPose(spSkeleton* self) {
    for (int i = 0; i < self->slotsCount; ++i) {
        self->drawOrder[i] = self->slots[i];
        spSlot_setToSetupPose(self->slots[i]);
    }
}

spBone* spSkeleton_findBone(const spSkeleton* self, const char* boneName) {
    if (!self || emptyName(boneName)) return nullptr;
    for (int i = 0; i < self->bonesCount; ++i)
        if (std::strcmp(self->bones[i]->data->name, boneName) == 0) return self->bones[i];
    return nullptr;
}

spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* slotName) {
    if (!self || emptyName(slotName)) return nullptr;
    for (int i = 0; i < self->slotsCount; ++i)
        if (std::strcmp(self->slots[i]->data->name, slotName) == 0) return self->slots[i];
    return nullptr;
}

spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name) {
    if (!self || emptyName(name)) return nullptr;
    for (int i = 0; i < self->ikConstraintsCount; ++i)
        if (std::strcmp(self->ikConstraints[i]->data->name, name) == 0) return self->ikConstraints[i];
    return nullptr;
}

spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name) {
    if (!self || emptyName(name)) return nullptr;
    for (int i = 0; i < self->transformConstraintsCount; ++i)
        if (std::strcmp(self->transformConstraints[i]->data->name, name) == 0) return self->transformConstraints[i];
    return nullptr;
}

spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name) {
    if (!self || emptyName(name)) return nullptr;
    for (int i = 0; i < self->pathConstraintsCount; ++i)
        if (std::strcmp(self->pathConstraints[i]->data->name, name) == 0) return self->pathConstraints[i];
    return nullptr;
}

spPhysicsConstraint* spSkeleton_findPhysicsConstraint(const spSkeleton* self, const char* name) {
    if (!self || emptyName(name)) return nullptr;
    for (int i = 0; i < self->physicsConstraintsCount; ++i)
        if (std::strcmp(self->physicsConstraints[i]->data->name, name) == 0) return self->physicsConstraints[i];
    return nullptr;
}

void spSkeleton_setSkin(spSkeleton* self, spSkin* skin) {
    if (!self) return;
    if (skin == self->skin) {  // the program may have written the field itself: bring skin bones up to date
        spSkeleton_updateCache(self);
        return;
    }
    if (skin) {
        if (self->skin) {
            // Attachments of the old skin that are showing are swapped for the new skin's of the same name.
            for (int i = 0; i < self->slotsCount; ++i) {
                spSlot* slot = self->slots[i];
                if (!slot->attachment) continue;
                for (int k = 0;; ++k) {
                    const char* name = spSkin_getAttachmentName(self->skin, i, k);
                    if (!name) break;
                    if (spSkin_getAttachment(self->skin, i, name) != slot->attachment) continue;
                    spAttachment* next = spSkin_getAttachment(skin, i, name);
                    if (next) spSlot_setAttachment(slot, next);
                    break;
                }
            }
        } else {
            for (int i = 0; i < self->slotsCount; ++i) {
                spSlot* slot = self->slots[i];
                const char* name = slot->data->attachmentName;
                if (!name) continue;
                spAttachment* a = spSkin_getAttachment(skin, i, name);
                if (a) spSlot_setAttachment(slot, a);
            }
        }
    }
    self->skin = skin;
    spSkeleton_updateCache(self);
}

int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName) {
    if (!skinName) {
        spSkeleton_setSkin(self, nullptr);
        return 1;
    }
    spSkin* skin = spSkeletonData_findSkin(self->data, skinName);
    if (!skin) return 0;
    spSkeleton_setSkin(self, skin);
    return 1;
}

spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName) {
    const spSlot* slot = spSkeleton_findSlot(self, slotName);
    return slot ? spSkeleton_getAttachmentForSlotIndex(self, slot->data->index, attachmentName) : nullptr;
}

spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName) {
    if (!self || emptyName(attachmentName) || slotIndex < 0 || slotIndex >= self->slotsCount) return nullptr;
    if (self->skin) {
        spAttachment* a = spSkin_getAttachment(self->skin, slotIndex, attachmentName);
        if (a) return a;
    }
    return self->data->defaultSkin ? spSkin_getAttachment(self->data->defaultSkin, slotIndex, attachmentName) : nullptr;
}

int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName) {
    spSlot* slot = spSkeleton_findSlot(self, slotName);
    if (!slot) return 0;
    if (!attachmentName) {
        spSlot_setAttachment(slot, nullptr);
        return 1;
    }
    spAttachment* a = spSkeleton_getAttachmentForSlotIndex(self, slot->data->index, attachmentName);
    if (!a) return 0;
    spSlot_setAttachment(slot, a);
    return 1;
}

// ---- slot

void spSlot_setToSetupPose(spSlot* self) {
    self->color = self->data->color;
    if (self->darkColor && self->data->darkColor) *self->darkColor = *self->data->darkColor;
    spSlot_setAttachment(self, self->data->attachmentName
                                   ? spSkeleton_getAttachmentForSlotIndex(self->bone->skeleton, self->data->index,
                                                                          self->data->attachmentName)
                                   : nullptr);
    self->deformCount = 0;
}

int spSlot_isPosed(const spSlot* self) {
    if (!self || !self->bone->active) return 0;
    if (!isVertexAttachment(self->attachment)) return 1;
    const auto* v = reinterpret_cast<const spVertexAttachment*>(self->attachment);
    if (!v->bones) return 1;
    spBone* const* bones = self->bone->skeleton->bones;
    for (int i = 0; i < v->bonesCount;) {  // per vertex: a count, then that many bone indices
        const int n = v->bones[i++];
        for (int k = 0; k < n && i < v->bonesCount; ++k, ++i)
            if (!bones[v->bones[i]]->active) return 0;
    }
    return 1;
}

void spSlot_setAttachment(spSlot* self, spAttachment* attachment) {
    if (self->attachment == attachment) return;
    // Deform keys carry over only between attachments that share them (a linked mesh and its parent).
    if (!isVertexAttachment(attachment) || !isVertexAttachment(self->attachment) ||
        reinterpret_cast<spVertexAttachment*>(attachment)->timelineAttachment !=
            reinterpret_cast<spVertexAttachment*>(self->attachment)->timelineAttachment)
        self->deformCount = 0;
    self->attachment = attachment;
    self->sequenceIndex = -1;
}

}  // extern "C"
