#pragma once
// The engine allocator: small blocks from one Box2D small-block allocator, larger ones from the heap, each with an
// 8-byte header in front of the address handed out so that EngineFree can tell the two apart.
//
// Main thread only: the block allocator is not synchronised. Memory that another thread allocates or frees (entries
// that worker threads queue for the player, for instance) must come from the general heap instead.
// Usable from static initialisers of any file: the block allocator is created on first use.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace kelo {

constexpr size_t kEngineBlockHeaderSize = 8;
// Largest request served from the block allocator: 632 + 8 = 640, Box2D's largest block.
constexpr size_t kEngineSmallBlockMax = 632;
// Bits 16-31 of a small block's header; bits 0-15 hold the block size.
constexpr uint64_t kEngineSmallBlockTag = 0xCFCF0000u;

// With KELO_ENGINE_SYSTEM_HEAP (the sanitizer and fuzz builds) small blocks come from the system heap too, keeping
// their header, so that AddressSanitizer sees every use after free of an engine object; the pool would hand the
// freed block straight to the next object of its size.
#ifdef KELO_ENGINE_SYSTEM_HEAP
constexpr bool kEngineSmallBlockPool = false;
#else
constexpr bool kEngineSmallBlockPool = true;
#endif

// Returns null only when the heap fails (or the size overflows) for a large block.
void* EngineAlloc(size_t size);
// Null does nothing. Frees EngineAllocLineAligned's blocks too.
void EngineFree(void* memory);

// The header word of a block handed out by EngineAlloc (diagnostics and tests).
inline uint64_t EngineBlockHeader(const void* memory) {
    return *reinterpret_cast<const uint64_t*>(static_cast<const uint8_t*>(memory) - kEngineBlockHeaderSize);
}
// A small block's header: bits 16-63 are exactly 0xCFCF (heap block sizes never take that form).
inline bool IsSmallBlockHeader(uint64_t header) { return (header >> 16) == (kEngineSmallBlockTag >> 16); }
// Size of the heap block taken for a request whose block (request + header) does not fit a small block. A size that
// would read back as a small block's header is moved past that range.
uint64_t EngineHeapBlockSize(uint64_t block_size);

// Blocks placed by cache line, for records whose fields are ordered by the lines a frame reads: the address plus
// lineOffset starts a line. With the pool, a request that fits kLineBlockMaxLines lines (its 8-byte header included)
// takes that many whole lines from a pool of line-aligned runs (EngineAllocLines): a scene of many items reads
// them back to back, and a frame's memory traffic follows the lines the records span, not only those it reads.
// Otherwise it is taken from an EngineAlloc block at most 71 bytes longer, the word in front of the address holding
// the distance into that block, which EngineFree reads (a distance is below kLineAlignedHeaderLimit, the header of any
// other block above it). Null only when memory runs out.
constexpr size_t kCacheLineSize = 64;
constexpr size_t kLineBlockMaxLines = 16;
// A line-pool block's header: a small block's tag form with bit 15 set (no small block is that large), the run's
// line count in bits 0-14.
constexpr uint64_t kLineBlockFlag = 0x8000u;
inline bool IsLineBlockHeader(uint64_t header) { return IsSmallBlockHeader(header) && (header & kLineBlockFlag); }
// Where a line-pool record lies in its run: the bytes before the line its lineOffset starts.
constexpr size_t LineBlockLead(size_t lineOffset) {
    return (kCacheLineSize - lineOffset % kCacheLineSize) % kCacheLineSize;
}
// Lines a line-pool run takes for the request, 0 when it does not fit one: the record from its place in the first
// line, with room for the header of the run after it (which lies in front of that run's record).
constexpr size_t LineBlockLines(size_t size, size_t lineOffset) {
    if (size > kLineBlockMaxLines * kCacheLineSize) return 0;
    const size_t lines =
        (LineBlockLead(lineOffset) + size + kEngineBlockHeaderSize + kCacheLineSize - 1) / kCacheLineSize;
    return lines <= kLineBlockMaxLines ? lines : 0;
}
void* EngineAllocLines(size_t size, size_t lineOffset);
constexpr uint64_t kLineAlignedHeaderLimit = kCacheLineSize + kEngineBlockHeaderSize;
// EngineAlloc's addresses lie 8 bytes past a 16-byte boundary (Box2D's blocks and the C library's are 16-byte
// aligned): over those four places in a line, the farthest the placed address lies past the block's, the distance
// word in front included.
constexpr size_t LineAlignedSlack(size_t lineOffset) {
    return kCacheLineSize - kEngineBlockHeaderSize + (16 - lineOffset % 16) % 16;
}
inline void* EngineAllocLineAligned(size_t size, size_t lineOffset = 0) {
    lineOffset %= kCacheLineSize;
    if (kEngineSmallBlockPool && LineBlockLines(size, lineOffset) != 0) return EngineAllocLines(size, lineOffset);
    const size_t slack = LineAlignedSlack(lineOffset);  // a constant where the offset is one
    if (size > SIZE_MAX - slack) return nullptr;
    auto* block = static_cast<uint8_t*>(EngineAlloc(size + slack));
    if (!block) return nullptr;
    const uintptr_t lineStart = (reinterpret_cast<uintptr_t>(block) + kEngineBlockHeaderSize + lineOffset +
                                 kCacheLineSize - 1) & ~uintptr_t(kCacheLineSize - 1);
    const uint64_t distance = lineStart - lineOffset - reinterpret_cast<uintptr_t>(block);
    uint8_t* p = block + distance;
    std::memcpy(p - kEngineBlockHeaderSize, &distance, sizeof distance);
    return p;
}

// Creates the movie manager and the block allocator; runs as a static initialiser, safe to call again.
void InitEngineGlobals();

// Objects of the engine allocate and free through the engine allocator.
class KeloObject {
public:
    static void* operator new(size_t size) {
        void* p = EngineAlloc(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void* operator new[](size_t size) {
        void* p = EngineAlloc(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return EngineAlloc(size); }
    static void* operator new[](size_t size, const std::nothrow_t&) noexcept { return EngineAlloc(size); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void* operator new[](size_t, void* place) noexcept { return place; }

    static void operator delete(void* p) noexcept { EngineFree(p); }
    static void operator delete[](void* p) noexcept { EngineFree(p); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { EngineFree(p); }
    static void operator delete[](void* p, const std::nothrow_t&) noexcept { EngineFree(p); }
    static void operator delete(void*, void*) noexcept {}
    static void operator delete[](void*, void*) noexcept {}
};

}  // namespace kelo
