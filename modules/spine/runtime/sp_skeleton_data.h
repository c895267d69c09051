#pragma once
// Setup data shared by every skeleton made from one file: bones, slots, skins, events, constraints, animations.
#include "sp_attachment.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum spInherit {
    SP_INHERIT_NORMAL,
    SP_INHERIT_ONLYTRANSLATION,
    SP_INHERIT_NOROTATIONORREFLECTION,
    SP_INHERIT_NOSCALE,
    SP_INHERIT_NOSCALEORREFLECTION
} spInherit;

typedef enum spBlendMode {
    SP_BLEND_MODE_NORMAL,
    SP_BLEND_MODE_ADDITIVE,
    SP_BLEND_MODE_MULTIPLY,
    SP_BLEND_MODE_SCREEN
} spBlendMode;

typedef struct spBoneData {
    int index;
    char* name;
    struct spBoneData* parent;
    float length;
    float x, y, rotation, scaleX, scaleY, shearX, shearY;
    spInherit inherit;
    int skinRequired;
    spColor color;
} spBoneData;

struct spSlotData {
    int index;
    char* name;
    spBoneData* boneData;
    char* attachmentName;
    spColor color;
    spColor* darkColor;  // null when the slot has no dark colour
    int blendMode;       // an spBlendMode; the program may store other values
    int visible;
};

typedef struct spEventData {
    char* name;
    int intValue;
    float floatValue;
    char* stringValue;
    char* audioPath;
    float volume, balance;
} spEventData;

typedef struct spEvent {
    spEventData* data;
    float time;
    int intValue;
    float floatValue;
    char* stringValue;
    float volume, balance;
} spEvent;

typedef struct spIkConstraintData {
    char* name;
    int order;
    int skinRequired;
    int bonesCount;
    spBoneData** bones;
    spBoneData* target;
    int bendDirection;
    int compress, stretch, uniform;
    float mix, softness;
} spIkConstraintData;

typedef struct spTransformConstraintData {
    char* name;
    int order;
    int skinRequired;
    int bonesCount;
    spBoneData** bones;
    spBoneData* target;
    float mixRotate, mixX, mixY, mixScaleX, mixScaleY, mixShearY;
    float offsetRotation, offsetX, offsetY, offsetScaleX, offsetScaleY, offsetShearY;
    int relative, local;
} spTransformConstraintData;

typedef enum spPositionMode { SP_POSITION_MODE_FIXED, SP_POSITION_MODE_PERCENT } spPositionMode;
typedef enum spSpacingMode {
    SP_SPACING_MODE_LENGTH,
    SP_SPACING_MODE_FIXED,
    SP_SPACING_MODE_PERCENT,
    SP_SPACING_MODE_PROPORTIONAL
} spSpacingMode;
typedef enum spRotateMode { SP_ROTATE_MODE_TANGENT, SP_ROTATE_MODE_CHAIN, SP_ROTATE_MODE_CHAIN_SCALE } spRotateMode;

// Bones placed along the path attachment shown by the target slot.
typedef struct spPathConstraintData {
    char* name;
    int order;
    int skinRequired;
    int bonesCount;
    spBoneData** bones;
    spSlotData* target;
    spPositionMode positionMode;
    spSpacingMode spacingMode;
    spRotateMode rotateMode;
    float offsetRotation;
    float position, spacing;
    float mixRotate, mixX, mixY;
} spPathConstraintData;

// A spring that makes one bone lag behind, sway and settle as its unconstrained pose moves.
typedef struct spPhysicsConstraintData {
    char* name;
    int order;
    int skinRequired;
    spBoneData* bone;
    float x, y, rotate, scaleX, shearX;  // how much each property is simulated, 0..1
    float limit;                         // largest movement per second that feeds the simulation
    float step;                          // seconds per simulation step (1 / fps)
    float inertia, strength, damping, massInverse, wind, gravity, mix;
    int inertiaGlobal, strengthGlobal, dampingGlobal, massGlobal, windGlobal, gravityGlobal, mixGlobal;
} spPhysicsConstraintData;

typedef struct spSkinEntries spSkinEntries;

struct spSkin {
    char* name;
    spSkinEntries* entries;  // attachments by (slot index, name), in insertion order
    int bonesCount;
    spBoneData** bones;
    int ikConstraintsCount;
    spIkConstraintData** ikConstraints;
    int transformConstraintsCount;
    spTransformConstraintData** transformConstraints;
    int pathConstraintsCount;
    spPathConstraintData** pathConstraints;
    int physicsConstraintsCount;
    spPhysicsConstraintData** physicsConstraints;
};

spSkin* spSkin_create(const char* name);
// Disposes every attachment the skin holds. Accepts null.
void spSkin_dispose(spSkin* self);
// Replaces (and disposes) an attachment already held under the same key.
void spSkin_setAttachment(spSkin* self, int slotIndex, const char* name, spAttachment* attachment);
spAttachment* spSkin_getAttachment(const spSkin* self, int slotIndex, const char* name);
// The attachment name at position i of the entries of one slot, or null past the end.
const char* spSkin_getAttachmentName(const spSkin* self, int slotIndex, int i);

// ---- animations
typedef enum spTimelineType {
    SP_TIMELINE_ROTATE,
    SP_TIMELINE_TRANSLATE,
    SP_TIMELINE_TRANSLATEX,
    SP_TIMELINE_TRANSLATEY,
    SP_TIMELINE_SCALE,
    SP_TIMELINE_SCALEX,
    SP_TIMELINE_SCALEY,
    SP_TIMELINE_SHEAR,
    SP_TIMELINE_SHEARX,
    SP_TIMELINE_SHEARY,
    SP_TIMELINE_INHERIT,
    SP_TIMELINE_RGBA,
    SP_TIMELINE_RGB,
    SP_TIMELINE_ALPHA,
    SP_TIMELINE_RGBA2,
    SP_TIMELINE_RGB2,
    SP_TIMELINE_ATTACHMENT,
    SP_TIMELINE_DEFORM,
    SP_TIMELINE_SEQUENCE,
    SP_TIMELINE_IKCONSTRAINT,
    SP_TIMELINE_TRANSFORMCONSTRAINT,
    SP_TIMELINE_DRAWORDER,
    SP_TIMELINE_PATHCONSTRAINTPOSITION,
    SP_TIMELINE_PATHCONSTRAINTSPACING,
    SP_TIMELINE_PATHCONSTRAINTMIX,
    SP_TIMELINE_PHYSICSCONSTRAINT_INERTIA,
    SP_TIMELINE_PHYSICSCONSTRAINT_STRENGTH,
    SP_TIMELINE_PHYSICSCONSTRAINT_DAMPING,
    SP_TIMELINE_PHYSICSCONSTRAINT_MASS,
    SP_TIMELINE_PHYSICSCONSTRAINT_WIND,
    SP_TIMELINE_PHYSICSCONSTRAINT_GRAVITY,
    SP_TIMELINE_PHYSICSCONSTRAINT_MIX,
    SP_TIMELINE_PHYSICSCONSTRAINT_RESET,
    SP_TIMELINE_EVENT = 33
} spTimelineType;

typedef enum spMixBlend { SP_MIX_BLEND_SETUP, SP_MIX_BLEND_FIRST, SP_MIX_BLEND_REPLACE, SP_MIX_BLEND_ADD } spMixBlend;
typedef enum spMixDirection { SP_MIX_DIRECTION_IN, SP_MIX_DIRECTION_OUT } spMixDirection;

// One timeline of any kind. frames holds frameEntries floats per frame, time first.
typedef struct spTimeline {
    spTimelineType type;
    int frameCount;
    int frameEntries;
    float* frames;
    float* curves;  // per frame: curve kind (0 linear, 1 stepped, 2 bezier), then cx1, cy1, cx2, cy2 per value
    int index;      // bone, slot or constraint index (physics: -1 = every constraint marked global)
    spAttachment* attachment;  // deform: the vertex attachment keyed
    char** attachmentNames;    // attachment: per frame, null = none
    float** deformVertices;    // deform: per frame, worldVerticesLength offsets
    int** drawOrders;          // draw order: per frame, slot indices in order, null = setup order
    spEvent** events;          // event: per frame
} spTimeline;

typedef spTimeline spEventTimeline;
typedef spTimeline spDrawOrderTimeline;
typedef spTimeline spAttachmentTimeline;
typedef spTimeline spDeformTimeline;

typedef struct spAnimation {
    char* name;
    float duration;
    int timelinesCount;
    spTimeline** timelines;
} spAnimation;

typedef struct spSkeleton spSkeleton;

// Applies the animation at time (wrapped when looping); collects events in (lastTime, time] when events is given.
void spAnimation_apply(const spAnimation* self, spSkeleton* skeleton, float lastTime, float time, int loop,
                       spEvent** events, int* eventsCount, float alpha, spMixBlend blend, spMixDirection direction);
void spAnimation_dispose(spAnimation* self);
void spTimeline_dispose(spTimeline* self);

// ---- skeleton data
typedef struct spSkeletonData {
    char* version;
    char* hash;
    float x, y, width, height;
    float fps;
    char* imagesPath;
    char* audioPath;
    int bonesCount;
    spBoneData** bones;
    int slotsCount;
    spSlotData** slots;
    int skinsCount;
    spSkin** skins;
    spSkin* defaultSkin;
    int eventsCount;
    spEventData** events;
    int animationsCount;
    spAnimation** animations;
    int ikConstraintsCount;
    spIkConstraintData** ikConstraints;
    int transformConstraintsCount;
    spTransformConstraintData** transformConstraints;
    int pathConstraintsCount;
    spPathConstraintData** pathConstraints;
    int physicsConstraintsCount;
    spPhysicsConstraintData** physicsConstraints;
    float referenceScale;  // world units per metre for physics forces
} spSkeletonData;

// Lookups by a null or empty name find nothing.
spBoneData* spSkeletonData_findBone(const spSkeletonData* self, const char* name);
spSlotData* spSkeletonData_findSlot(const spSkeletonData* self, const char* name);
spSkin* spSkeletonData_findSkin(const spSkeletonData* self, const char* name);
spEventData* spSkeletonData_findEvent(const spSkeletonData* self, const char* name);
spAnimation* spSkeletonData_findAnimation(const spSkeletonData* self, const char* name);
spIkConstraintData* spSkeletonData_findIkConstraint(const spSkeletonData* self, const char* name);
spTransformConstraintData* spSkeletonData_findTransformConstraint(const spSkeletonData* self, const char* name);
spPathConstraintData* spSkeletonData_findPathConstraint(const spSkeletonData* self, const char* name);
spPhysicsConstraintData* spSkeletonData_findPhysicsConstraint(const spSkeletonData* self, const char* name);
// Disposes everything, each attachment through its loader. Accepts null.
void spSkeletonData_dispose(spSkeletonData* self);

#ifdef __cplusplus
}
#endif
