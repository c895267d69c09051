#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "lua/lua_block_pool.h"
#include "lua/lua_new_state.h"

namespace kelo {
namespace {

using Pool = LuaBlockPool;

void Fill(void* block, size_t size, uint8_t seed) {
    auto* bytes = static_cast<uint8_t*>(block);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 7);
}

bool Holds(const void* block, size_t size, uint8_t seed) {
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != uint8_t(seed + i * 7)) return false;
    }
    return true;
}

// Sizes at the edges of the classes, the largest pooled block and the first one the C library serves.
const size_t kSizes[] = {1, 15, 16, 17, 24, 31, 32, 33, 56, 100, 255, 256, 257, 500, 511, 512, 513, 1000, 70000};

TEST(LuaBlockPoolTest, BlocksOfEverySizeAreAlignedDistinctAndKeepTheirBytes) {
    Pool pool;
    struct Held {
        void* block;
        size_t size;
        uint8_t seed;
    };
    std::vector<Held> held;
    for (int round = 0; round < 3; ++round) {
        for (size_t size : kSizes) {
            // A null block's old size is a type tag, which the pool ignores.
            void* block = pool.Reallocate(nullptr, 5, size);
            ASSERT_NE(block, nullptr) << size;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
            const uint8_t seed = uint8_t(held.size());
            Fill(block, size, seed);
            held.push_back({block, size, seed});
        }
    }
    for (const Held& h : held) EXPECT_TRUE(Holds(h.block, h.size, h.seed)) << h.size;
    for (const Held& h : held) EXPECT_EQ(pool.Reallocate(h.block, h.size, 0), nullptr);
}

TEST(LuaBlockPoolTest, ResizingAcrossClassesKeepsTheBytesBothKeep) {
    Pool pool;
    for (size_t from : kSizes) {
        for (size_t to : kSizes) {
            void* block = pool.Reallocate(nullptr, 0, from);
            ASSERT_NE(block, nullptr);
            Fill(block, from, uint8_t(from));
            void* resized = pool.Reallocate(block, from, to);
            ASSERT_NE(resized, nullptr) << from << " -> " << to;
            EXPECT_TRUE(Holds(resized, from < to ? from : to, uint8_t(from))) << from << " -> " << to;
            // Within one class the block stays where it is.
            if (from <= Pool::kLargestBlock && to <= Pool::kLargestBlock && (from - 1) / 16 == (to - 1) / 16) {
                EXPECT_EQ(resized, block) << from << " -> " << to;
            }
            EXPECT_EQ(pool.Reallocate(resized, to, 0), nullptr);
        }
    }
}

TEST(LuaBlockPoolTest, FreedBlocksAreReusedAndEmptyRegionsGoBack) {
    Pool pool;
    void* first = pool.Reallocate(nullptr, 0, 40);
    pool.Reallocate(first, 40, 0);
    EXPECT_EQ(pool.Reallocate(nullptr, 0, 48), first);  // same class
    pool.Reallocate(first, 48, 0);

    // A peak of many regions of small blocks: once they are all free, only the spare region stays, and the next
    // peak is served again.
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> blocks;
        for (int i = 0; i < 100000; ++i) blocks.push_back(pool.Reallocate(nullptr, 0, 24 + (i % 8) * 16));
        EXPECT_GT(pool.regions(), 5u);
        for (size_t i = 0; i < blocks.size(); ++i) pool.Reallocate(blocks[i], 24 + (i % 8) * 16, 0);
        EXPECT_LE(pool.regions(), size_t(Pool::kSpareRegions));
    }
}

TEST(LuaBlockPoolTest, ARequestThatCannotBeMetGivesNullAndLeavesTheBlock) {
    Pool pool(1);  // one region at most: a chunk for each of kChunksPerRegion classes
    std::vector<void*> held;
    for (int c = 0; c < Pool::kChunksPerRegion; ++c) {
        const size_t size = size_t(c + 1) * Pool::kStep;
        held.push_back(pool.Reallocate(nullptr, 0, size));
        ASSERT_NE(held.back(), nullptr) << size;
        Fill(held.back(), size, uint8_t(c));
    }
    // Another class needs another chunk.
    const size_t other = Pool::kLargestBlock;
    EXPECT_EQ(pool.Reallocate(nullptr, 0, other), nullptr);
    EXPECT_EQ(pool.Reallocate(held[0], Pool::kStep, other), nullptr);
    EXPECT_TRUE(Holds(held[0], Pool::kStep, 0));
    // Shrinking a block from the C library into a class with no room fails the same way.
    void* large = pool.Reallocate(nullptr, 0, 1000);
    ASSERT_NE(large, nullptr);
    Fill(large, 1000, 9);
    EXPECT_EQ(pool.Reallocate(large, 1000, other), nullptr);
    EXPECT_TRUE(Holds(large, 1000, 9));
    // Blocks of classes that have a chunk still come.
    void* more = pool.Reallocate(nullptr, 0, 20);
    EXPECT_NE(more, nullptr);
    pool.Reallocate(more, 20, 0);
    pool.Reallocate(large, 1000, 0);
    for (int c = 0; c < Pool::kChunksPerRegion; ++c) {
        const size_t size = size_t(c + 1) * Pool::kStep;
        EXPECT_TRUE(Holds(held[size_t(c)], size, uint8_t(c)));
        pool.Reallocate(held[size_t(c)], size, 0);
    }
}

TEST(LuaBlockPoolTest, AStateRunsOnItsPoolAndFreesItWhenClosed) {
    auto* pool = new LuaBlockPool;
    bool closed = false;
    pool->NoteClose(&closed);
    lua_State* L = lua_newstate(LuaBlockPool::LuaAlloc, pool);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    const char* build = R"(
        t = {}
        for i = 1, 100000 do t[i] = {name = "n" .. i, list = {i, i + 1}} end
        local sum = 0
        for i = 1, #t do sum = sum + t[i].list[2] end
        return sum
    )";
    ASSERT_EQ(luaL_dostring(L, build), LUA_OK) << lua_tostring(L, -1);
    EXPECT_EQ(lua_tointeger(L, -1), lua_Integer(100000) * 100001 / 2 + 100000);
    const size_t peak = pool->regions();
    EXPECT_GE(peak, 16u);
    ASSERT_EQ(luaL_dostring(L, "t = nil collectgarbage()"), LUA_OK);
    EXPECT_LE(pool->regions(), peak / 4) << peak;  // the peak went back
    lua_close(L);
    EXPECT_TRUE(closed);  // and the pool is gone (the sanitizer build would report it otherwise)
}

TEST(LuaBlockPoolTest, TheEngineStateKeepsLuaWarningsAndErrors) {
    lua_State* L = NewBareLuaState();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    testing::internal::CaptureStderr();
    ASSERT_EQ(luaL_dostring(L, "warn('hidden') warn('@on') warn('a', 'b') warn('@off') warn('gone')"), LUA_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lua warning: ab\n");
    ASSERT_NE(luaL_dostring(L, "error('boom')"), LUA_OK);
    EXPECT_STREQ(lua_tostring(L, -1), "[string \"error('boom')\"]:1: boom");
    lua_close(L);
}

// The sanitizer and fuzz builds keep Lua's objects on the system heap, where AddressSanitizer sees them.
TEST(LuaBlockPoolTest, TheEngineStateUsesThePoolExceptOnTheSystemHeap) {
    lua_State* L = NewBareLuaState();
    ASSERT_NE(L, nullptr);
    void* ud = nullptr;
    const lua_Alloc alloc = lua_getallocf(L, &ud);
#ifdef KELO_ENGINE_SYSTEM_HEAP
    EXPECT_NE(alloc, &LuaBlockPool::LuaAlloc);
#else
    EXPECT_EQ(alloc, &LuaBlockPool::LuaAlloc);
    EXPECT_GT(static_cast<LuaBlockPool*>(ud)->regions(), 0u);
#endif
    lua_close(L);
}

}  // namespace
}  // namespace kelo
