#pragma once
// Skeleton data and its texture atlas, loaded once per (skeleton file, atlas file) pair and shared by every
// skeleton built from them. References come from two holders kept apart: live skeletons, and scripts that loaded
// the data ahead of use; a script's release can only drop what scripts took. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/spine/runtime/spine_runtime.h"

class SkeletonDataCache {
public:
    enum Holder { kSkeleton, kScript };

    // The data of the pair (names compared ignoring ASCII case), loading it when it is not cached; one reference
    // for the holder. Null on failure with the reason in `error` (cut to fit `errorSize`), the cache unchanged.
    static spSkeletonData* Acquire(const char* skeletonJson, const char* atlas, char* error, size_t errorSize,
                                   Holder holder = kSkeleton);
    // Drops one skeleton reference of the entry holding the data.
    static void Release(spSkeletonData* data);
    // Drops one script reference of the first entry whose skeleton file is exactly the name and that holds one.
    static void ReleaseByName(const char* skeletonJson);

    // Observers.
    static size_t EntryCount();
    // References of the entry holding the data (0 when none): skeletons' and scripts'.
    static int32_t SkeletonReferences(const spSkeletonData* data);
    static int32_t ScriptReferences(const spSkeletonData* data);
};
