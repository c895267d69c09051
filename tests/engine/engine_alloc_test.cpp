#include "engine/engine_alloc.h"

#include <box2d/b2_block_allocator.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

using kelo::EngineAlloc;
using kelo::EngineBlockHeader;
using kelo::EngineFree;

// Box2D's largest block is 640 bytes: a fresh allocator cuts 640-byte blocks side by side from one chunk.
TEST(EngineAlloc, BoxLargestBlockIs640) {
    b2BlockAllocator blocks;
    auto* a = static_cast<uint8_t*>(blocks.Allocate(640));
    auto* b = static_cast<uint8_t*>(blocks.Allocate(640));
    EXPECT_EQ(b - a, 640);
    blocks.Free(b, 640);
    blocks.Free(a, 640);
}

TEST(EngineAlloc, RequestSizeChoosesSmallBlockOrHeap) {
    struct Case {
        size_t request;
        uint64_t header;
        bool small;
    };
    const Case cases[] = {
        {0, 0xCFCF0008u, true}, {1, 0xCFCF0009u, true}, {632, 0xCFCF0280u, true},  // 640: the largest small block
        {633, 641u, false},     {4096, 4104u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        void* p = EngineAlloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(EngineBlockHeader(p), c.header);
        EXPECT_EQ(kelo::IsSmallBlockHeader(EngineBlockHeader(p)), c.small);
        std::memset(p, 0xAB, c.request);  // the whole request is usable
        EngineFree(p);
    }
}

TEST(EngineAlloc, FreedSmallBlockGoesBackToItsFreeList) {
    if (!kelo::kEngineSmallBlockPool) GTEST_SKIP() << "small blocks come from the system heap in this build";
    void* first = EngineAlloc(632);
    EngineFree(first);
    void* again = EngineAlloc(632);  // same block size class, last in first out
    EXPECT_EQ(again, first);
    EngineFree(again);
}

TEST(EngineAlloc, FreeOfNullDoesNothing) { EngineFree(nullptr); }

TEST(EngineAlloc, HeapBlockNeverCarriesTheSmallBlockTag) {
    struct Case {
        uint64_t block;
        bool moved;
    };
    const Case cases[] = {
        {641, false},           {0xCFCE'FFFFull, false}, {0xCFCF'0000ull, true},    {0xCFCF'0280ull, true},
        {0xCFCF'FFFFull, true}, {0xCFD0'0000ull, false}, {0x1'CFCF'0100ull, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const uint64_t taken = kelo::EngineHeapBlockSize(c.block);
        EXPECT_FALSE(kelo::IsSmallBlockHeader(taken));
        EXPECT_GE(taken, c.block);
        EXPECT_EQ(taken != c.block, c.moved);
    }
}

TEST(EngineAlloc, OverflowingRequestFails) { EXPECT_EQ(EngineAlloc(SIZE_MAX - 4), nullptr); }

TEST(EngineAlloc, LineAlignedBlocksPutTheirOffsetOnALineStart) {
    struct Case {
        size_t size, lineOffset;
    };
    // Small blocks at every place in a line the pool hands out (several of one size in a row), the largest small
    // requests, and heap blocks; offsets past a line count modulo the line.
    const Case cases[] = {{0, 0},    {1, 0},    {440, 0},   {440, 0},   {440, 0},   {440, 0},  {576, 0}, {577, 0},
                          {148, 116}, {148, 116}, {148, 116}, {148, 116}, {564, 116}, {565, 116}, {4096, 7}, {8, 63}};
    void* blocks[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.lineOffset);
        blocks[i] = kelo::EngineAllocLineAligned(c.size, c.lineOffset);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(blocks[i]) + c.lineOffset) % kelo::kCacheLineSize, 0u);
        std::memset(blocks[i], 0xAB, c.size);  // the whole request is usable
    }
    for (void* p : blocks) EngineFree(p);  // the plain free tells them from other blocks
    EXPECT_EQ(kelo::EngineAllocLineAligned(SIZE_MAX - 4), nullptr);
}

TEST(EngineAlloc, LineAlignedNeighboursWrittenWholeFreeAndComeBack) {
    // Runs of one length side by side, their records at each kind of place: the header in the record's own first line
    // (lead 12, 40) or in the tail of the run before (lead 0, 4). Every record written whole, then every second one
    // freed and taken again: each free must still find its own header.
    struct Case {
        size_t size, lineOffset;
    };
    const Case cases[] = {{392, 0}, {148, 116}, {100, 60}, {400, 24}, {1016, 0}, {1017, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.lineOffset);
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) {
            blocks.push_back(kelo::EngineAllocLineAligned(c.size, c.lineOffset));
            ASSERT_NE(blocks.back(), nullptr);
            EXPECT_EQ((reinterpret_cast<uintptr_t>(blocks.back()) + c.lineOffset) % kelo::kCacheLineSize, 0u);
            std::memset(blocks.back(), 0x5A, c.size);
        }
        for (size_t i = 0; i < blocks.size(); i += 2) EngineFree(blocks[i]);
        for (size_t i = 0; i < blocks.size(); i += 2) {
            blocks[i] = kelo::EngineAllocLineAligned(c.size, c.lineOffset);
            ASSERT_NE(blocks[i], nullptr);
            std::memset(blocks[i], 0xA5, c.size);
        }
        for (size_t i = 1; i < blocks.size(); i += 2) {
            const auto* bytes = static_cast<const uint8_t*>(blocks[i]);
            EXPECT_TRUE(std::all_of(bytes, bytes + c.size, [](uint8_t b) { return b == 0x5A; }));
        }
        for (void* p : blocks) EngineFree(p);
    }
}

TEST(EngineAlloc, LinePoolPacksRecordsOfOneSizeIntoWholeLines) {
    if (!kelo::kEngineSmallBlockPool) GTEST_SKIP() << "blocks come from the system heap in this build";
    // A display item's size: seven lines a record, where a block with room to place it would take eight.
    EXPECT_EQ(kelo::LineBlockLines(392, 0), 7u);
    EXPECT_EQ(kelo::LineBlockLines(148, 116), 3u);
    EXPECT_EQ(kelo::LineBlockLines(1017, 0), 0u);
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) blocks.push_back(kelo::EngineAllocLineAligned(392));
    // In whatever order freed runs come back, runs of one chunk lie a whole number of runs apart.
    std::vector<uintptr_t> at;
    for (void* p : blocks) at.push_back(reinterpret_cast<uintptr_t>(p));
    std::sort(at.begin(), at.end());
    int packed = 0;
    for (size_t i = 1; i < at.size(); ++i) packed += (at[i] - at[i - 1]) % (7 * 64) == 0 && at[i] - at[i - 1] < 65536;
    EXPECT_GE(packed, 30);  // a new chunk may start between two
    for (void* p : blocks) EngineFree(p);
}

struct Small : kelo::KeloObject {
    int32_t values[4] = {1, 2, 3, 4};
};
struct Large : kelo::KeloObject {
    uint8_t bytes[1000] = {};
};

TEST(KeloObject, NewAndDeleteGoThroughTheEngineAllocator) {
    Small* small = new Small;
    EXPECT_EQ(EngineBlockHeader(small), 0xCFCF0000u + sizeof(Small) + 8);
    delete small;

    Large* large = new Large;
    EXPECT_EQ(EngineBlockHeader(large), sizeof(Large) + 8);
    delete large;

    Small* many = new Small[3];  // trivially destructible: no array cookie in front
    EXPECT_EQ(EngineBlockHeader(many), 0xCFCF0000u + 3 * sizeof(Small) + 8);
    EXPECT_EQ(many[2].values[3], 4);
    delete[] many;
}

TEST(KeloObject, PlacementNewStillWorks) {
    alignas(Small) unsigned char storage[sizeof(Small)];
    Small* s = new (storage) Small;
    EXPECT_EQ(s->values[0], 1);
    s->~Small();
}

}  // namespace
