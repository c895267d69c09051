#pragma once
// Reads skeleton data from the JSON export format (4.x).
#include "sp_skeleton_data.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct spSkeletonJson {
    float scale;
    spAttachmentLoader* attachmentLoader;
    char* error;  // set when a read fails
    int ownsLoader;
} spSkeletonJson;

spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* attachmentLoader);
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* self);  // accepts null
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* json);
spSkeletonData* spSkeletonJson_readSkeletonDataFile(spSkeletonJson* self, const char* path);

#ifdef __cplusplus
}
#endif
