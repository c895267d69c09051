#include "lua/lua_block_pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace kelo {

// A chunk's header; its blocks follow, all of one class. Chunks are aligned to their size, so a block's chunk is its
// address rounded down. The header sits in the chunk's first kFirstBlock bytes at one of several offsets that the
// chunk's address picks: at the same offset in every chunk, all the headers would share one set of each cache, and
// freeing blocks across many chunks would keep evicting them.
struct LuaBlockPool::Chunk {
    Chunk* prev;  // in its class's open list, while listed
    Chunk* next;
    FreeBlock* freed;
    char* fresh;  // the first block never handed out
    Region* region;
    uint32_t used;
    uint32_t size;  // of a block
    int cls;
    uint8_t index;  // in its region
    bool listed;    // in the open list
};

// Lives in its block of the C library, after the chunks.
struct LuaBlockPool::Region {
    Region* prev;  // in the roomy list, while listed
    Region* next;
    Region* before;  // in the list of every region
    Region* after;
    void* memory;    // the block of the C library
    uintptr_t base;  // of its first chunk
    uint32_t freeChunks;  // bit i: chunk i is not in use
    int used;             // chunks in use
    bool listed;
};

namespace {
constexpr size_t kHeaderSlot = 64;  // a cache line
constexpr size_t kHeaderSlots = 16;
// The chunks, the room to align them, and the region's own record.
constexpr size_t kRegionBlock = LuaBlockPool::kRegionBytes + LuaBlockPool::kChunkBytes + 64;

// The open lists of chunks and the roomy list of regions: doubly linked through prev and next, with a listed flag.
template <class Node>
void PushFront(Node*& head, Node* node) {
    node->prev = nullptr;
    node->next = head;
    if (head) head->prev = node;
    head = node;
    node->listed = true;
}

template <class Node>
void Remove(Node*& head, Node* node) {
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        head = node->next;
    }
    if (node->next) node->next->prev = node->prev;
    node->listed = false;
}
}  // namespace

static_assert(kHeaderSlot * kHeaderSlots % LuaBlockPool::kStep == 0, "blocks keep 16-byte alignment");
static_assert(LuaBlockPool::kChunksPerRegion <= 32, "a region's free chunks fit a 32-bit mask");
const size_t LuaBlockPool::kFirstBlock = kHeaderSlot * kHeaderSlots;

LuaBlockPool::Chunk* LuaBlockPool::HeaderAt(uintptr_t base) {
    static_assert(sizeof(Chunk) <= kHeaderSlot, "a header fits its slot");
    return reinterpret_cast<Chunk*>(base + (base / kChunkBytes) % kHeaderSlots * kHeaderSlot);
}

uintptr_t LuaBlockPool::BaseOf(const Chunk* chunk) {
    return reinterpret_cast<uintptr_t>(chunk) & ~uintptr_t(kChunkBytes - 1);
}

LuaBlockPool::LuaBlockPool(size_t regionLimit) : regionLimit_(regionLimit) {}

LuaBlockPool::~LuaBlockPool() {
    while (all_) {
        Region* next = all_->after;
        std::free(all_->memory);
        all_ = next;
    }
}

LuaBlockPool::Chunk* LuaBlockPool::ChunkOf(void* block) {
    return HeaderAt(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kChunkBytes - 1));
}

void LuaBlockPool::Link(Chunk* chunk) { PushFront(open_[chunk->cls], chunk); }

void LuaBlockPool::Unlink(Chunk* chunk) { Remove(open_[chunk->cls], chunk); }

void LuaBlockPool::LinkRoomy(Region* region) { PushFront(roomy_, region); }

void LuaBlockPool::UnlinkRoomy(Region* region) { Remove(roomy_, region); }

LuaBlockPool::Region* LuaBlockPool::NewRegion() {
    if (regions_ >= regionLimit_) return nullptr;
    void* memory = std::malloc(kRegionBlock);
    if (!memory) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    auto* region = reinterpret_cast<Region*>(start + kRegionBytes + kChunkBytes);
    static_assert(sizeof(Region) <= 64, "the region's record fits after its chunks");
    region->memory = memory;
    region->base = (start + kChunkBytes - 1) & ~uintptr_t(kChunkBytes - 1);
    region->freeChunks = (kChunksPerRegion == 32) ? ~0u : (1u << kChunksPerRegion) - 1;
    region->used = 0;
    region->before = nullptr;
    region->after = all_;
    if (all_) all_->before = region;
    all_ = region;
    LinkRoomy(region);
    ++regions_;
    ++emptyRegions_;
    return region;
}

void LuaBlockPool::FreeRegion(Region* region) {
    if (region->listed) UnlinkRoomy(region);
    if (region->before) {
        region->before->after = region->after;
    } else {
        all_ = region->after;
    }
    if (region->after) region->after->before = region->before;
    --regions_;
    std::free(region->memory);
}

LuaBlockPool::Chunk* LuaBlockPool::TakeChunk(int cls) {
    Region* region = roomy_ ? roomy_ : NewRegion();
    if (!region) return nullptr;
    const int index = __builtin_ctz(region->freeChunks);
    region->freeChunks &= ~(1u << index);
    if (region->used++ == 0) --emptyRegions_;
    if (!region->freeChunks) UnlinkRoomy(region);
    Chunk* chunk = HeaderAt(region->base + size_t(index) * kChunkBytes);
    chunk->freed = nullptr;
    chunk->fresh = reinterpret_cast<char*>(BaseOf(chunk) + kFirstBlock);
    chunk->region = region;
    chunk->used = 0;
    chunk->size = uint32_t(size_t(cls + 1) * kStep);
    chunk->cls = cls;
    chunk->index = uint8_t(index);
    Link(chunk);
    return chunk;
}

// A chunk with no block in use goes back to its region.
void LuaBlockPool::ReturnChunk(Chunk* chunk) {
    if (chunk->listed) Unlink(chunk);
    Region* region = chunk->region;
    region->freeChunks |= 1u << chunk->index;
    if (!region->listed) LinkRoomy(region);
    if (--region->used == 0) {
        if (emptyRegions_ >= kSpareRegions) {
            FreeRegion(region);
        } else {
            ++emptyRegions_;
        }
    }
}

inline void* LuaBlockPool::AllocateSmall(size_t size) {
    const int cls = ClassOf(size);
    Chunk* chunk = open_[cls];
    if (!chunk && !(chunk = TakeChunk(cls))) return nullptr;
    void* block;
    if (chunk->freed) {
        block = chunk->freed;
        chunk->freed = chunk->freed->next;
    } else {
        block = chunk->fresh;
        chunk->fresh += chunk->size;
    }
    ++chunk->used;
    const char* end = reinterpret_cast<char*>(BaseOf(chunk) + kChunkBytes);
    if (!chunk->freed && size_t(end - chunk->fresh) < chunk->size) Unlink(chunk);
    return block;
}

inline void LuaBlockPool::FreeSmall(void* block) {
    Chunk* chunk = ChunkOf(block);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = chunk->freed;
    chunk->freed = freed;
    if (--chunk->used == 0) {
        ReturnChunk(chunk);
    } else if (!chunk->listed) {
        Link(chunk);
    }
}

void* LuaBlockPool::Reallocate(void* block, size_t oldSize, size_t newSize) {
    if (!block) {
        if (newSize == 0) return nullptr;
        return Small(newSize) ? AllocateSmall(newSize) : std::malloc(newSize);
    }
    if (newSize == 0) {
        if (Small(oldSize)) {
            FreeSmall(block);
        } else {
            std::free(block);
        }
        return nullptr;
    }
    if (!Small(oldSize) && !Small(newSize)) return std::realloc(block, newSize);
    if (Small(oldSize) && Small(newSize) && ClassOf(oldSize) == ClassOf(newSize)) return block;
    void* moved = Small(newSize) ? AllocateSmall(newSize) : std::malloc(newSize);
    if (!moved) return nullptr;
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    if (Small(oldSize)) {
        FreeSmall(block);
    } else {
        std::free(block);
    }
    return moved;
}

// LuaAlloc's work when its fast paths below do not apply: the first block, a chunk to open or to close, large blocks.
void* LuaBlockPool::AllocateOther(size_t size) {
    if (size == 0) return nullptr;  // Lua asks for empty parts of new tables
    void* made = Small(size) ? AllocateSmall(size) : std::malloc(size);
    if (!first_) first_ = made;
    return made;
}

void LuaBlockPool::FreeOther(void* block, size_t size) {
    const bool last = block == first_;
    if (Small(size)) {
        FreeSmall(block);
    } else {
        std::free(block);
    }
    if (last) {
        if (closed_) *closed_ = true;
        delete this;
    }
}

void* LuaBlockPool::LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* pool = static_cast<LuaBlockPool*>(ud);
    // A Lua state makes and frees its small objects many times a frame: taking a freed block that is not its
    // chunk's last, and freeing into a listed chunk that keeps a block in use, touch no list and call nothing.
    if (!block) {
        if (newSize - 1 < kLargestBlock) {
            Chunk* chunk = pool->open_[ClassOf(newSize)];
            FreeBlock* taken = chunk ? chunk->freed : nullptr;
            if (taken && taken->next && pool->first_) {
                chunk->freed = taken->next;
                ++chunk->used;
                return taken;
            }
        }
        return pool->AllocateOther(newSize);
    }
    if (newSize == 0) {
        if (Small(oldSize) && block != pool->first_) {
            Chunk* chunk = ChunkOf(block);
            if (chunk->listed && chunk->used > 1) {
                auto* freed = static_cast<FreeBlock*>(block);
                freed->next = chunk->freed;
                chunk->freed = freed;
                --chunk->used;
                return nullptr;
            }
        }
        pool->FreeOther(block, oldSize);
        return nullptr;
    }
    return pool->Reallocate(block, oldSize, newSize);
}

}  // namespace kelo
