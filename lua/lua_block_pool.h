#pragma once
// The allocator of a Lua state: blocks up to kLargestBlock bytes come from 64 KiB chunks, each chunk serving one
// size class (16-byte steps), with its own list of freed blocks; larger blocks come from the C library. Lua names a
// block's size whenever it resizes or frees it, so a block needs no header: its size says where it lives. A Lua state
// makes and frees many small objects (strings, tables, their parts), and the C library's general heap spent a fifth of
// the instructions of a large json.decode on them, and more of its time in cache misses.
//
// Chunks come 16 at a time in regions, each one block of the C library of always the same size, which the C library
// can hand out again as it is: single chunks, aligned to their size, left gaps its later blocks did not fit, and a
// process that made and dropped a large peak twice grew by half. A chunk whose blocks are all free goes back to its
// region, and a region with no chunk in use goes back to the C library once one such region is kept for reuse, so
// memory taken at a peak returns as the objects of that peak die.
//
// One pool serves one state and is as single-threaded as the state.
#include <cstddef>
#include <cstdint>

namespace kelo {

class LuaBlockPool {
public:
    static constexpr size_t kChunkBytes = size_t(64) << 10;
    static constexpr size_t kLargestBlock = 512;
    static constexpr size_t kStep = 16;
    static constexpr int kClasses = int(kLargestBlock / kStep);
    static constexpr int kChunksPerRegion = 16;
    static constexpr size_t kRegionBytes = kChunkBytes * kChunksPerRegion;
    // Regions with no chunk in use that are kept for the next blocks.
    static constexpr int kSpareRegions = 1;

    // `regionLimit` bounds the regions held at once (tests use it to make the pool run out).
    explicit LuaBlockPool(size_t regionLimit = SIZE_MAX);
    LuaBlockPool(const LuaBlockPool&) = delete;
    LuaBlockPool& operator=(const LuaBlockPool&) = delete;
    // Gives back every region, in use or not.
    ~LuaBlockPool();

    // lua_Alloc's contract: a null `block` is a new one of `newSize` bytes (`oldSize` is then a type tag, ignored);
    // otherwise `oldSize` is the block's size. A `newSize` of 0 frees the block and returns null. Otherwise returns
    // the block of `newSize` bytes holding the first min(old, new) bytes, or null when the memory cannot be had, the
    // old block then left as it was.
    void* Reallocate(void* block, size_t oldSize, size_t newSize);

    // A lua_Alloc for lua_newstate, whose `ud` is a pool made with new. The pool deletes itself when the state frees
    // its first block, which a closing state frees last; `*closed` (when set with NoteClose) is then set to true.
    static void* LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize);
    void NoteClose(bool* closed) { closed_ = closed; }

    // Regions held now, in use or spare (tests and diagnostics).
    size_t regions() const { return regions_; }

    // A word its state's maker keeps with the allocator, where lua_getallocf finds it without a lookup.
    uint64_t ownerWord = 0;

private:
    struct FreeBlock {
        FreeBlock* next;
    };
    struct Chunk;
    struct Region;
    static const size_t kFirstBlock;  // offset of a chunk's first block

    static bool Small(size_t size) { return size <= kLargestBlock; }
    static int ClassOf(size_t size) { return int((size - 1) / kStep); }
    static Chunk* ChunkOf(void* block);
    static Chunk* HeaderAt(uintptr_t base);
    static uintptr_t BaseOf(const Chunk* chunk);

    void* AllocateSmall(size_t size);
    [[gnu::noinline]] void* AllocateOther(size_t size);
    [[gnu::noinline]] void FreeOther(void* block, size_t size);
    void FreeSmall(void* block);
    Chunk* TakeChunk(int cls);
    void ReturnChunk(Chunk* chunk);
    Region* NewRegion();
    void FreeRegion(Region* region);
    void Link(Chunk* chunk);
    void Unlink(Chunk* chunk);
    void LinkRoomy(Region* region);
    void UnlinkRoomy(Region* region);

    Chunk* open_[kClasses] = {};  // per class, the chunks with a block to give, most recently freed into first
    Region* roomy_ = nullptr;     // the regions with a chunk to give
    Region* all_ = nullptr;
    int emptyRegions_ = 0;  // regions with no chunk in use
    size_t regions_ = 0;
    size_t regionLimit_;
    void* first_ = nullptr;  // the state's main block, under LuaAlloc
    bool* closed_ = nullptr;
};

}  // namespace kelo
