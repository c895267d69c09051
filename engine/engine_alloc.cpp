#include "engine/engine_alloc.h"

#include "engine/movie_manager.h"

#include <box2d/b2_block_allocator.h>

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace kelo {

namespace {

// Created on first use and never destroyed, so static initialisers and destructors of other files may allocate and
// free in any order. A plain pointer, zero before any initialiser runs: every engine block passes here twice, where a
// function's static adds a call and its guard.
b2BlockAllocator* g_blockAllocator = nullptr;

[[gnu::noinline]] b2BlockAllocator* MakeBlockAllocator() {
    g_blockAllocator = new b2BlockAllocator();
    return g_blockAllocator;
}

inline b2BlockAllocator* BlockAllocator() {
    b2BlockAllocator* allocator = g_blockAllocator;
    return allocator ? allocator : MakeBlockAllocator();
}

// The line pool: runs of 1..kLineBlockMaxLines whole lines, each count carved from chunks of its own and kept on a
// list of its own once freed. A record lies `lead` bytes into its run with the header word in front of it, in its
// own first line or in the unused tail of the run before (every run ends at least 8 bytes past its record); a chunk's
// first line holds the header of its first run. Chunks, like the block allocator's, stay until the process ends.
constexpr size_t kLineChunkSize = 64 * 1024;

struct LineRunClass {
    uint8_t* next = nullptr;  // the unused part of the current chunk
    uint8_t* end = nullptr;
    void* free = nullptr;  // freed runs, linked through their first word
};
LineRunClass g_lineRuns[kLineBlockMaxLines + 1];

[[gnu::noinline]] uint8_t* NewLineRun(LineRunClass& runs, size_t bytes) {
    auto* chunk = static_cast<uint8_t*>(std::aligned_alloc(kCacheLineSize, kLineChunkSize));
    if (!chunk) return nullptr;
    runs.next = chunk + kCacheLineSize + bytes;
    runs.end = chunk + kLineChunkSize;
    return chunk + kCacheLineSize;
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

void* EngineAllocLines(size_t size, size_t lineOffset) {
    CheckOwnerThread();
    const size_t lines = LineBlockLines(size, lineOffset);
    if (lines == 0) return nullptr;
    const size_t bytes = lines * kCacheLineSize;
    LineRunClass& runs = g_lineRuns[lines];
    uint8_t* run;
    if (runs.free) {
        run = static_cast<uint8_t*>(runs.free);
        std::memcpy(&runs.free, run, sizeof(void*));
    } else if (size_t(runs.end - runs.next) >= bytes) {
        run = runs.next;
        runs.next += bytes;
    } else {
        run = NewLineRun(runs, bytes);
        if (!run) return nullptr;
    }
    uint8_t* p = run + LineBlockLead(lineOffset);
    const uint64_t header = kEngineSmallBlockTag | kLineBlockFlag | lines;
    std::memcpy(p - kEngineBlockHeaderSize, &header, sizeof header);
    return p;
}

void EngineFree(void* memory) {
    if (!memory) return;
    CheckOwnerThread();
    uint8_t* p = static_cast<uint8_t*>(memory) - kEngineBlockHeaderSize;
    uint64_t header;
    std::memcpy(&header, p, sizeof header);
    if (IsLineBlockHeader(header)) {
        LineRunClass& runs = g_lineRuns[header & (kLineBlockFlag - 1)];
        auto* run = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory) & ~uintptr_t(kCacheLineSize - 1));
        std::memcpy(run, &runs.free, sizeof(void*));
        runs.free = run;
        return;
    }
    if (header < kLineAlignedHeaderLimit) {  // EngineAllocLineAligned's: the distance into its EngineAlloc block
        p -= header;
        std::memcpy(&header, p, sizeof header);
    }
    if (kEngineSmallBlockPool && IsSmallBlockHeader(header)) {
        BlockAllocator()->Free(p, static_cast<int32_t>(header & 0xFFFFu));
    } else {
        std::free(p);
    }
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
