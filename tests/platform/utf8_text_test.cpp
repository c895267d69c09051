// UTF-8 to UTF-16 on well-formed and malformed text, and the well-formedness check text fields apply.
#include "platform/media/utf8_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes in a heap block of exactly their size plus the NUL, so a read past the NUL is caught.
std::u16string Convert(const std::string& bytes) {
    std::vector<char> block(bytes.begin(), bytes.end());
    block.push_back('\0');
    return Utf8ToUtf16(block.data());
}

TEST(Utf8ToUtf16, DecodesAndNeverReadsPastTheEnd) {
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
        // Malformed: a stray continuation, lead bytes no sequence has, sequences cut by the end or by another byte.
        {"a\x80z", u"a\uFFFDz"},
        {"\xF8\xFF", u"\uFFFD\uFFFD"},
        {"\xC3", u"\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\xE2(x", u"\uFFFD(x"},
        {"\xF7\xBF\xBF\xBF", u"\uFFFD"},  // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(Convert(c.in), c.out) << c.in;
    EXPECT_EQ(Utf8ToUtf16(nullptr), u"");
}

TEST(Utf8ToUtf16, WellFormedTextOnly) {
    const struct {
        const char* in;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\x80", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xC3", false},
        {"\xE2\x82", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.in;
    EXPECT_TRUE(IsValidUtf8(nullptr));
}

}  // namespace
