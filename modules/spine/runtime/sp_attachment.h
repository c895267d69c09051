#pragma once
// Attachments (what a slot shows) and the loader that makes them.
#include "sp_atlas.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum spAttachmentType {
    SP_ATTACHMENT_REGION,
    SP_ATTACHMENT_BOUNDING_BOX,
    SP_ATTACHMENT_MESH,
    SP_ATTACHMENT_LINKED_MESH,  // only passed to loaders: the attachment made is a mesh with a parentMesh
    SP_ATTACHMENT_PATH,
    SP_ATTACHMENT_POINT,
    SP_ATTACHMENT_CLIPPING
} spAttachmentType;

typedef struct spAttachmentLoader spAttachmentLoader;
typedef struct spSlot spSlot;
typedef struct spSlotData spSlotData;
typedef struct spSkin spSkin;
typedef struct spBone spBone;

// A sequence: an attachment that shows one of count atlas regions, named by its path followed by the frame number
// (start + index, zero-padded to digits). The slot's sequenceIndex picks the frame; -1 shows the setup frame.
typedef struct spSequence {
    int id, start, digits, setupIndex;
    int regionsCount;            // the frame count, at least 1
    spAtlasRegion** regions;     // every frame's region, filled by the attachment loader
} spSequence;

enum { SP_SEQUENCE_MAX_FRAMES = 10000 };

// Sequence timeline modes, as keyed.
typedef enum spSequenceMode {
    SP_SEQUENCE_MODE_HOLD,
    SP_SEQUENCE_MODE_ONCE,
    SP_SEQUENCE_MODE_LOOP,
    SP_SEQUENCE_MODE_PINGPONG,
    SP_SEQUENCE_MODE_ONCE_REVERSE,
    SP_SEQUENCE_MODE_LOOP_REVERSE,
    SP_SEQUENCE_MODE_PINGPONG_REVERSE
} spSequenceMode;

// Makes an empty sequence of count frames (no regions yet); null for a count out of 1..SP_SEQUENCE_MAX_FRAMES.
spSequence* spSequence_create(int count);
void spSequence_dispose(spSequence* self);  // accepts null
// The region name of frame index: path + (start + index) zero-padded to digits.
void spSequence_getPath(const spSequence* self, const char* basePath, int index, char* out, int outSize);
// The frame a key in mode shows `elapsed` seconds after it, starting from `index`, one frame per `delay` seconds.
// Always within 0..count - 1.
int spSequence_frameAt(int count, int mode, int index, float delay, float elapsed);

typedef struct spAttachment {
    char* name;
    spAttachmentType type;
    spAttachmentLoader* attachmentLoader;  // told when the attachment goes
} spAttachment;

typedef struct spRegionAttachment {
    spAttachment super;
    char* path;
    float x, y, scaleX, scaleY, rotation, width, height;
    spColor color;
    void* rendererObject;   // the atlas region until the program replaces it
    spAtlasRegion* region;  // geometry source; kept when rendererObject is replaced
    spSequence* sequence;
    float offset[8];  // corners in bone space: BL, TL, TR, BR
    float uvs[8];
} spRegionAttachment;

typedef struct spVertexAttachment {
    spAttachment super;
    int bonesCount;
    int* bones;  // weighted: per vertex, count then bone indices; null when unweighted
    int verticesCount;
    float* vertices;  // unweighted: x, y pairs; weighted: x, y, weight per bone entry
    int worldVerticesLength;
    struct spVertexAttachment* timelineAttachment;  // deform keys of this attachment apply here
} spVertexAttachment;

typedef struct spMeshAttachment {
    spVertexAttachment super;
    void* rendererObject;
    spAtlasRegion* region;
    char* path;
    float* regionUVs;
    float* uvs;
    int trianglesCount;
    unsigned short* triangles;
    spColor color;
    int hullLength;
    struct spMeshAttachment* parentMesh;  // set for linked meshes
    int edgesCount;
    int* edges;
    float width, height;
    spSequence* sequence;
} spMeshAttachment;

typedef struct spBoundingBoxAttachment {
    spVertexAttachment super;
    spColor color;
} spBoundingBoxAttachment;

typedef struct spPathAttachment {
    spVertexAttachment super;
    int lengthsLength;
    float* lengths;
    int closed, constantSpeed;
    spColor color;
} spPathAttachment;

typedef struct spPointAttachment {
    spAttachment super;
    float x, y, rotation;
    spColor color;
} spPointAttachment;

typedef struct spClippingAttachment {
    spVertexAttachment super;
    spSlotData* endSlot;
    spColor color;
} spClippingAttachment;

typedef void (*spAttachmentLoaderDispose)(spAttachmentLoader* self);
typedef spAttachment* (*spAttachmentLoaderCreate)(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path, spSequence* sequence);
typedef void (*spAttachmentLoaderConfigure)(spAttachmentLoader* self, spAttachment* attachment);
typedef void (*spAttachmentLoaderDisposeAttachment)(spAttachmentLoader* self, spAttachment* attachment);

// A loader carries its own error text (error1 + error2); an error on the loader given to the reader fails the load.
struct spAttachmentLoader {
    char* error1;
    char* error2;
    spAttachmentLoaderDispose dispose;
    spAttachmentLoaderCreate createAttachment;
    spAttachmentLoaderConfigure configureAttachment;
    spAttachmentLoaderDisposeAttachment disposeAttachment;
};

typedef struct spAtlasAttachmentLoader {
    spAttachmentLoader super;
    spAtlas* atlas;
} spAtlasAttachmentLoader;

void _spAttachmentLoader_init(spAttachmentLoader* self, spAttachmentLoaderDispose dispose,
                              spAttachmentLoaderCreate createAttachment,
                              spAttachmentLoaderConfigure configureAttachment,
                              spAttachmentLoaderDisposeAttachment disposeAttachment);
void _spAttachmentLoader_deinit(spAttachmentLoader* self);
void _spAttachmentLoader_setError(spAttachmentLoader* self, const char* error1, const char* error2);
void spAttachmentLoader_dispose(spAttachmentLoader* self);
spAttachment* spAttachmentLoader_createAttachment(spAttachmentLoader* self, spSkin* skin, spAttachmentType type,
                                                  const char* name, const char* path, spSequence* sequence);
void spAttachmentLoader_configureAttachment(spAttachmentLoader* self, spAttachment* attachment);
void spAttachmentLoader_disposeAttachment(spAttachmentLoader* self, spAttachment* attachment);
// Regions and meshes take their atlas region by path; a missing one sets "Region not found: " + path.
spAtlasAttachmentLoader* spAtlasAttachmentLoader_create(spAtlas* atlas);

// Points a region or mesh attachment at the slot's frame (sequenceIndex, or the setup frame when out of range),
// updating its offsets and uvs when the frame changes.
void spSequence_apply(spSequence* self, spSlot* slot, spAttachment* attachment);

// Makes an empty attachment of a kind (linked meshes are meshes); fields are filled by the caller.
spAttachment* spAttachment_create(spAttachmentType type, const char* name);
// Tells the attachment's loader, then frees it. Accepts null.
void spAttachment_dispose(spAttachment* self);

void spRegionAttachment_setRegion(spRegionAttachment* self, spAtlasRegion* region);
void spRegionAttachment_updateRegion(spRegionAttachment* self);
// Writes 4 world corners (BL, TL, TR, BR) as x, y at out[offset], stepping by stride floats.
void spRegionAttachment_computeWorldVertices(spRegionAttachment* self, spSlot* slot, float* out, int offset,
                                             int stride);

void spMeshAttachment_setRegion(spMeshAttachment* self, spAtlasRegion* region);
void spMeshAttachment_updateRegion(spMeshAttachment* self);
// Takes the parent's geometry (copied) and keeps the link for deform keys.
void spMeshAttachment_setParentMesh(spMeshAttachment* self, spMeshAttachment* parent);

// World positions of vertex floats [start, start + count) (x, y pairs), honouring the slot's deform.
void spVertexAttachment_computeWorldVertices(spVertexAttachment* self, spSlot* slot, int start, int count, float* out,
                                             int offset, int stride);

void spPointAttachment_computeWorldPosition(spPointAttachment* self, spBone* bone, float* x, float* y);
float spPointAttachment_computeWorldRotation(spPointAttachment* self, spBone* bone);

#ifdef __cplusplus
}
#endif
