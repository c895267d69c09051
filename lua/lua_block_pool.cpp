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
    Chunk* before;  // in the list of every chunk
    Chunk* after;
    Chunk* prev;  // in its class's open list, while listed
    Chunk* next;  // in its class's open list, or the spare list
    FreeBlock* freed;
    char* fresh;  // the first block never handed out
    uint32_t used;
    uint32_t size;  // of a block
    int cls;
    bool listed;  // in the open list
};

namespace {
constexpr size_t kHeaderSlot = 64;  // a cache line
constexpr size_t kHeaderSlots = 16;
}  // namespace

static_assert(kHeaderSlot * kHeaderSlots % LuaBlockPool::kStep == 0,
              "blocks keep 16-byte alignment");
const size_t LuaBlockPool::kFirstBlock = kHeaderSlot * kHeaderSlots;

LuaBlockPool::Chunk* LuaBlockPool::HeaderAt(uintptr_t base) {
    static_assert(sizeof(Chunk) <= kHeaderSlot, "a header fits its slot");
    return reinterpret_cast<Chunk*>(base + (base / kChunkBytes) % kHeaderSlots * kHeaderSlot);
}

uintptr_t LuaBlockPool::BaseOf(const Chunk* chunk) {
    return reinterpret_cast<uintptr_t>(chunk) & ~uintptr_t(kChunkBytes - 1);
}

LuaBlockPool::LuaBlockPool(size_t chunkLimit) : chunkLimit_(chunkLimit) {}

LuaBlockPool::~LuaBlockPool() {
    while (all_) {
        Chunk* next = all_->after;
        std::free(reinterpret_cast<void*>(BaseOf(all_)));
        all_ = next;
    }
}

LuaBlockPool::Chunk* LuaBlockPool::ChunkOf(void* block) {
    return HeaderAt(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kChunkBytes - 1));
}

void LuaBlockPool::Link(Chunk* chunk) {
    Chunk*& head = open_[chunk->cls];
    chunk->prev = nullptr;
    chunk->next = head;
    if (head) head->prev = chunk;
    head = chunk;
    chunk->listed = true;
}

void LuaBlockPool::Unlink(Chunk* chunk) {
    if (chunk->prev) {
        chunk->prev->next = chunk->next;
    } else {
        open_[chunk->cls] = chunk->next;
    }
    if (chunk->next) chunk->next->prev = chunk->prev;
    chunk->listed = false;
}

LuaBlockPool::Chunk* LuaBlockPool::TakeChunk(int cls) {
    Chunk* chunk = spare_;
    if (chunk) {
        spare_ = chunk->next;
        --spareCount_;
    } else {
        if (chunks_ >= chunkLimit_) return nullptr;
        void* memory = std::aligned_alloc(kChunkBytes, kChunkBytes);
        if (!memory) return nullptr;
        chunk = HeaderAt(reinterpret_cast<uintptr_t>(memory));
        chunk->before = nullptr;
        chunk->after = all_;
        if (all_) all_->before = chunk;
        all_ = chunk;
        ++chunks_;
    }
    chunk->freed = nullptr;
    chunk->fresh = reinterpret_cast<char*>(BaseOf(chunk) + kFirstBlock);
    chunk->used = 0;
    chunk->size = uint32_t(size_t(cls + 1) * kStep);
    chunk->cls = cls;
    Link(chunk);
    return chunk;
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
        if (chunk->listed) Unlink(chunk);
        if (spareCount_ < kSpareChunks) {
            chunk->next = spare_;
            spare_ = chunk;
            ++spareCount_;
        } else {
            if (chunk->before) {
                chunk->before->after = chunk->after;
            } else {
                all_ = chunk->after;
            }
            if (chunk->after) chunk->after->before = chunk->before;
            std::free(reinterpret_cast<void*>(BaseOf(chunk)));
            --chunks_;
        }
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

void* LuaBlockPool::LuaAlloc(void* ud, void* block, size_t oldSize, size_t newSize) {
    auto* pool = static_cast<LuaBlockPool*>(ud);
    // The common cases first: a new small block, a small block freed.
    if (!block) {
        if (newSize == 0) return nullptr;  // Lua asks for empty parts of new tables
        void* made = Small(newSize) ? pool->AllocateSmall(newSize) : std::malloc(newSize);
        if (!pool->first_) pool->first_ = made;
        return made;
    }
    if (newSize == 0) {
        const bool last = block == pool->first_;
        if (Small(oldSize)) {
            pool->FreeSmall(block);
        } else {
            std::free(block);
        }
        if (last) {
            if (pool->closed_) *pool->closed_ = true;
            delete pool;
        }
        return nullptr;
    }
    return pool->Reallocate(block, oldSize, newSize);
}

}  // namespace kelo
