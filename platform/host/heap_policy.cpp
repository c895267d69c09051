#include "platform/host/heap_policy.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ApplyHostHeapPolicy() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapMappedFrom));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapKeptBytes));
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}
