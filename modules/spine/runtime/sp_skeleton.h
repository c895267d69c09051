#pragma once
// A posed instance of skeleton data: bones with world transforms, slots, constraints, skin.
#include "sp_skeleton_data.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum spPhysics { SP_PHYSICS_NONE, SP_PHYSICS_RESET, SP_PHYSICS_UPDATE, SP_PHYSICS_POSE } spPhysics;

struct spBone {
    spBoneData* data;
    spSkeleton* skeleton;
    spBone* parent;
    int childrenCount;
    spBone** children;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;         // local pose
    float ax, ay, arotation, ascaleX, ascaleY, ashearX, ashearY;  // local pose used for the last world transform
    float a, b, worldX;
    float c, d, worldY;
    int sorted;
    int active;
    spInherit inherit;
};

struct spSlot {
    spSlotData* data;
    spBone* bone;
    spColor color;
    spColor* darkColor;  // null when the slot data has none
    spAttachment* attachment;
    int attachmentState;
    int deformCapacity;
    int deformCount;  // 0 = no deform
    float* deform;
    int sequenceIndex;
};

typedef struct spIkConstraint {
    spIkConstraintData* data;
    int bonesCount;
    spBone** bones;
    spBone* target;
    int bendDirection;
    int compress, stretch;
    float mix, softness;
    int active;
} spIkConstraint;

typedef struct spTransformConstraint {
    spTransformConstraintData* data;
    int bonesCount;
    spBone** bones;
    spBone* target;
    float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
    int active;
} spTransformConstraint;

typedef struct spPathConstraint {
    spPathConstraintData* data;
    int bonesCount;
    spBone** bones;
    spSlot* target;
    float position, spacing;
    float mixRotate, mixX, mixY;
    int active;
    // Scratch kept between updates so posing allocates nothing once warm.
    int scratchCapacity;
    float* scratch;
} spPathConstraint;

typedef struct spPhysicsConstraint {
    spPhysicsConstraintData* data;
    spBone* bone;
    float inertia, strength, damping, massInverse, wind, gravity, mix;
    int active;
    int reset;  // the next update starts the simulation afresh
    // Simulation state: offsets from the unconstrained pose and their velocities, the unconstrained world origin and
    // tip seen last, the skeleton time simulated up to and the time left over from the last whole step. The times
    // are doubles so a clock advanced by whole steps stays a whole number of steps however long it runs.
    float xOffset, xVelocity, yOffset, yVelocity;
    float rotateOffset, rotateVelocity, scaleOffset, scaleVelocity;
    float lastX, lastY, lastTipX, lastTipY;
    double lastTime, remaining;
} spPhysicsConstraint;

typedef struct spUpdateCache spUpdateCache;

struct spSkeleton {
    spSkeletonData* data;
    int bonesCount;
    spBone** bones;
    spBone* root;
    int slotsCount;
    spSlot** slots;
    spSlot** drawOrder;
    int ikConstraintsCount;
    spIkConstraint** ikConstraints;
    int transformConstraintsCount;
    spTransformConstraint** transformConstraints;
    int pathConstraintsCount;
    spPathConstraint** pathConstraints;
    int physicsConstraintsCount;
    spPhysicsConstraint** physicsConstraints;
    spSkin* skin;
    spColor color;
    float scaleX, scaleY;  // applied to the root; a negative value flips
    float x, y;
    double time;  // seconds advanced by spSkeleton_update; physics steps by it (a float would drift off whole steps)
    spUpdateCache* updateCache;
};

spSkeleton* spSkeleton_create(spSkeletonData* data);
void spSkeleton_dispose(spSkeleton* self);  // accepts null
// Orders bone and constraint updates; called on create and when the skin changes.
void spSkeleton_updateCache(spSkeleton* self);
// Advances the time physics constraints simulate up to; a delta that is negative or not finite is ignored.
void spSkeleton_update(spSkeleton* self, float delta);
// none: physics constraints leave their bones alone; reset: they start afresh; update: they simulate up to the
// skeleton's time; pose: they apply their last state without simulating.
void spSkeleton_updateWorldTransform(spSkeleton* self, spPhysics physics);
void spSkeleton_setToSetupPose(spSkeleton* self);
void spSkeleton_setBonesToSetupPose(spSkeleton* self);
void spSkeleton_setSlotsToSetupPose(spSkeleton* self);
spBone* spSkeleton_findBone(const spSkeleton* self, const char* boneName);
spSlot* spSkeleton_findSlot(const spSkeleton* self, const char* slotName);
spIkConstraint* spSkeleton_findIkConstraint(const spSkeleton* self, const char* name);
spTransformConstraint* spSkeleton_findTransformConstraint(const spSkeleton* self, const char* name);
spPathConstraint* spSkeleton_findPathConstraint(const spSkeleton* self, const char* name);
spPhysicsConstraint* spSkeleton_findPhysicsConstraint(const spSkeleton* self, const char* name);
// With no skin set before, slots take the new skin's attachment named by their setup attachment; with one set, the
// attachments of the old skin that are showing are swapped for the new skin's of the same name. Null = no skin.
void spSkeleton_setSkin(spSkeleton* self, spSkin* skin);
// False when no skin has the name; true for null.
int spSkeleton_setSkinByName(spSkeleton* self, const char* skinName);
// The skin first, then the default skin.
spAttachment* spSkeleton_getAttachmentForSlotName(const spSkeleton* self, const char* slotName,
                                                  const char* attachmentName);
spAttachment* spSkeleton_getAttachmentForSlotIndex(const spSkeleton* self, int slotIndex, const char* attachmentName);
// Null attachment name empties the slot; false when the slot or the attachment is not found.
int spSkeleton_setAttachment(spSkeleton* self, const char* slotName, const char* attachmentName);

void spBone_setToSetupPose(spBone* self);
void spBone_updateWorldTransform(spBone* self);
void spBone_updateWorldTransformWith(spBone* self, float x, float y, float rotation, float scaleX, float scaleY,
                                     float shearX, float shearY);
// Sets the applied local pose (ax ... ashearY) from the world transform, after a constraint changed it in world space.
void spBone_updateAppliedTransform(spBone* self);
void spBone_localToWorld(spBone* self, float localX, float localY, float* worldX, float* worldY);
void spBone_worldToLocal(spBone* self, float worldX, float worldY, float* localX, float* localY);
float spBone_getWorldRotationX(spBone* self);
float spBone_getWorldScaleX(spBone* self);
float spBone_getWorldScaleY(spBone* self);

void spSlot_setToSetupPose(spSlot* self);
// Clears the deform when the attachment changes to one that does not share deform keys.
void spSlot_setAttachment(spSlot* self, spAttachment* attachment);
// 1 when the slot's attachment can be drawn as posed: the slot's bone is active, and so is every bone its vertices
// are weighted to (a bone the current skin does not bring keeps a stale transform).
int spSlot_isPosed(const spSlot* self);

void spIkConstraint_update(spIkConstraint* self);
void spTransformConstraint_update(spTransformConstraint* self);
void spPathConstraint_update(spPathConstraint* self);
void spPhysicsConstraint_update(spPhysicsConstraint* self, spPhysics physics);
// Makes the next update start the simulation afresh from the bone's unconstrained pose.
void spPhysicsConstraint_reset(spPhysicsConstraint* self);
void spPhysicsConstraint_setToSetupPose(spPhysicsConstraint* self);

#ifdef __cplusplus
}
#endif
