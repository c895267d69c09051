#pragma once
// How many files the skeleton runtime has asked the engine to read in this process (tests check that the cache
// reads each pair of files once).
#include <cstdint>

namespace spine {
int64_t SkeletonFileReads();
}
