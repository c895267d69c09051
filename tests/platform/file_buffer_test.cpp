/*
 * Checks zelk::CFileBuffer, a cursor over a fixed block of memory that SetBuffer supplies. Read
 * and Write are clipped to the buffer's size and move Position, while Seek places the cursor from
 * the start, the current spot or the end. ReadLine builds lines from calls to the virtual Read,
 * and SetBuffer either adopts a block or copies data. Each test calls SetBuffer first, since every
 * other call works on what it set.
 */
#include "engine/base_file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(FileBuffer, ReadsStopAtTheEnd) {
    zelk::CFileBuffer f;
    f.SetBuffer("0123456789", 10, nullptr);
    char out[100];
    EXPECT_EQ(f.Read(out, 4), 4u);
    EXPECT_EQ(f.Position(), 4u);
    // Only the 6 bytes left after position 4 are copied, and the count returned says so. Reads at
    // the end return 0 and leave the position unchanged.
    EXPECT_EQ(f.Read(out, 100), 6u);
    EXPECT_EQ(std::string(out, 6), "456789");
    EXPECT_EQ(f.Position(), 10u);
    EXPECT_EQ(f.Read(out, 100), 0u);
    EXPECT_EQ(f.Position(), 10u);
    EXPECT_EQ(f.Read(nullptr, 0), 0u);
}

TEST(FileBuffer, WritesNeverGrowTheBuffer) {
    zelk::CFileBuffer f;
    f.SetBuffer("0123456789", 10, nullptr);
    const std::string src(100, 'x');
    f.Seek(8, zelk::kSeekSet);
    // From position 8 only 10 - 8 = 2 bytes fit. The rest of the source is dropped and the size
    // stays 10.
    EXPECT_EQ(f.Write(src.data(), 100), 2u);
    EXPECT_EQ(f.Position(), 10u);
    EXPECT_EQ(f.GetSize(), 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Data()), 10), "01234567xx");
    EXPECT_EQ(f.Write(src.data(), 1), 0u);
}

TEST(FileBuffer, SeekOrigins) {
    zelk::CFileBuffer f;
    f.SetBuffer("0123456789", 10, nullptr);
    struct Step {
        int32_t offset, whence;
        uint32_t expected;
    };
    // The end origin counts back, so 10 - 3 = 7. Then -2 from the cursor gives 5, and whence 7
    // leaves 5 as it was.
    const Step steps[] = {
        {3, zelk::kSeekFromEnd, 7},  {-2, zelk::kSeekCur, 5},  {0, 7, 5},
        {0, zelk::kSeekFromEnd, 10}, {25, zelk::kSeekSet, 25},  // past the end is kept; reads there return 0
    };
    for (const Step& s : steps) EXPECT_EQ(f.Seek(s.offset, s.whence), s.expected) << s.offset << "," << s.whence;
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0u);
    EXPECT_EQ(f.Position(), 25u);
}

TEST(FileBuffer, ReadLineCases) {
    struct Case {
        const char* contents;
        int32_t capacity;
        std::vector<const char*> lines;  // null = ReadLine returns null
    };
    // A capacity of n holds at most n - 1 characters and a terminator, so capacity 4 splits
    // "abcdef" into "abc" and "def". With capacity 1 an empty string comes back rather than null,
    // even with data left.
    const Case cases[] = {
        {"abcdef\n", 4, {"abc", "def", "\n", nullptr}},
        {"ab\ncd", 100, {"ab\n", "cd", nullptr}},
        {"ab", 1, {"", ""}},  // capacity 1 reads nothing
        {"", 10, {nullptr}},
        {"\n\n", 10, {"\n", "\n", nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents);
        zelk::CFileBuffer f;
        f.SetBuffer(c.contents, int32_t(std::strlen(c.contents)), nullptr);
        for (const char* expected : c.lines) {
            char line[100];
            std::memset(line, '#', sizeof line);
            const char* got = f.ReadLine(line, c.capacity);
            if (!expected) {
                EXPECT_EQ(got, nullptr);
                EXPECT_EQ(line[0], '#');  // nothing written
            } else {
                ASSERT_EQ(got, line);
                EXPECT_STREQ(got, expected);
            }
        }
    }
}

// ReadLine goes through the virtual Read, so a subclass's reading is what lines are made of.
TEST(FileBuffer, ReadLineUsesTheOverriddenRead) {
    // Upper-cases whatever the base Read copied, so the uppercase line below can only come from
    // ReadLine calling this override.
    struct Upper : zelk::CFileBuffer {
        uint32_t Read(void* dst, uint32_t count) override {
            const uint32_t n = CFileBuffer::Read(dst, count);
            for (uint32_t i = 0; i < n; ++i)
                static_cast<char*>(dst)[i] = char(std::toupper(static_cast<char*>(dst)[i]));
            return n;
        }
    } f;
    f.SetBuffer("ab\n", 3, nullptr);
    char line[10];
    EXPECT_STREQ(f.ReadLine(line, 10), "AB\n");
}

TEST(FileBuffer, SetBufferAdoptsOrCopies) {
    zelk::CFileBuffer f;
    EXPECT_EQ(f.GetSize(), 0);
    char* block = static_cast<char*>(std::malloc(4));
    std::memcpy(block, "wxyz", 4);
    // The third argument is the block the buffer takes over. Data returns the pointer passed in,
    // not a copy.
    f.SetBuffer(block + 1, 3, block);  // adopts: data inside the owned block
    EXPECT_EQ(f.GetSize(), 3);
    EXPECT_EQ(reinterpret_cast<const char*>(f.Data()), block + 1);
    f.Seek(2, zelk::kSeekSet);
    // A copy of its own contents replaces the block it came from without reading freed memory.
    f.SetBuffer(f.Data(), 2, nullptr);
    // Setting a buffer resets the cursor to 0, though it was at 2.
    EXPECT_EQ(f.Position(), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.Data()), 2), "xy");
    f.SetBuffer(nullptr, 5, nullptr);
    EXPECT_EQ(f.GetSize(), 5);
}

}  // namespace
