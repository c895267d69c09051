#include "engine/engine_alloc.h"

#include "engine/movie_manager.h"

#include <box2d/b2_block_allocator.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kelo {

namespace {

// Created on first use and never destroyed, so static initialisers and destructors of other files may allocate and
// free in any order.
b2BlockAllocator* BlockAllocator() {
    static b2BlockAllocator* allocator = new b2BlockAllocator();
    return allocator;
}

#ifndef NDEBUG
void CheckOwnerThread() {
    static const std::thread::id owner = std::this_thread::get_id();
    assert(owner == std::this_thread::get_id() && "engine allocator used off the main thread");
}
#else
inline void CheckOwnerThread() {}
#endif

}  // namespace

uint64_t EngineHeapBlockSize(uint64_t block_size) {
    if ((block_size >> 16) == (kEngineSmallBlockTag >> 16)) return (kEngineSmallBlockTag >> 16 << 16) + 0x10000u;
    return block_size;
}

void* EngineAlloc(size_t size) {
    CheckOwnerThread();
    if (size <= kEngineSmallBlockMax) {
        const uint32_t block = static_cast<uint32_t>(size + kEngineBlockHeaderSize);
        auto* p = static_cast<uint8_t*>(kEngineSmallBlockPool ? BlockAllocator()->Allocate(static_cast<int32_t>(block))
                                                              : std::malloc(block));
        if (!p) return nullptr;
        const uint64_t header = kEngineSmallBlockTag + block;
        std::memcpy(p, &header, sizeof header);
        return p + kEngineBlockHeaderSize;
    }
    if (size > SIZE_MAX - kEngineBlockHeaderSize - 0x10000u) return nullptr;
    const uint64_t block = EngineHeapBlockSize(static_cast<uint64_t>(size) + kEngineBlockHeaderSize);
    auto* p = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(block)));
    if (!p) return nullptr;
    std::memcpy(p, &block, sizeof block);
    return p + kEngineBlockHeaderSize;
}

void EngineFree(void* memory) {
    if (!memory) return;
    CheckOwnerThread();
    uint8_t* p = static_cast<uint8_t*>(memory) - kEngineBlockHeaderSize;
    uint64_t header;
    std::memcpy(&header, p, sizeof header);
    if (header < kLineAlignedHeaderLimit) {  // EngineAllocLineAligned's: the distance into its EngineAlloc block
        EngineFree(static_cast<uint8_t*>(memory) - header);
        return;
    }
    if (kEngineSmallBlockPool && IsSmallBlockHeader(header)) {
        BlockAllocator()->Free(p, static_cast<int32_t>(header & 0xFFFFu));
    } else {
        std::free(p);
    }
}

namespace {

// From an EngineAlloc address, how far on the first address is that leaves room for the distance word in front and
// whose line offset is `lineOffset`.
size_t LineAlignedDistance(uintptr_t block, size_t lineOffset) {
    const uintptr_t lineStart =
        (block + kEngineBlockHeaderSize + lineOffset + kCacheLineSize - 1) & ~uintptr_t(kCacheLineSize - 1);
    return size_t(lineStart - lineOffset - block);
}

}  // namespace

void* EngineAllocLineAligned(size_t size, size_t lineOffset) {
    lineOffset %= kCacheLineSize;
    // EngineAlloc's addresses lie 8 bytes past a 16-byte boundary (Box2D's blocks and the C library's are 16-byte
    // aligned): the block is made longer by the largest distance over those four places in a line.
    size_t slack = 0;
    for (uintptr_t at = kEngineBlockHeaderSize; at < kCacheLineSize; at += 16) {
        slack = std::max(slack, LineAlignedDistance(at, lineOffset));
    }
    if (size > SIZE_MAX - slack) return nullptr;
    auto* block = static_cast<uint8_t*>(EngineAlloc(size + slack));
    if (!block) return nullptr;
    const uint64_t distance = LineAlignedDistance(reinterpret_cast<uintptr_t>(block), lineOffset);
    assert(distance <= slack && distance < kLineAlignedHeaderLimit);
    uint8_t* p = block + distance;
    std::memcpy(p - kEngineBlockHeaderSize, &distance, sizeof distance);
    return p;
}

}  // namespace kelo

namespace kelo {

void InitEngineGlobals() {
    // Both live until the process ends.
    if (!CKeloRsrcMgr::GetInstance()) new CKeloRsrcMgr(zelk::kDefaultBucketCount);
    (void)BlockAllocator();
}

namespace {
// Before the program's entry point.
[[maybe_unused]] const bool g_engine_globals = (InitEngineGlobals(), true);
}  // namespace

}  // namespace kelo
