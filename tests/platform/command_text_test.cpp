// How the command bridge reads script text: whole numbers for scores, URLs to open, and UTF-8 checks of replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/services/native_command_bridge.h"
#include "platform/services/url_opener.h"
#include "platform/services/utf8_check.h"

namespace {

// Leading spaces and one sign are accepted, and reading stops at the first non-digit, so "12abc"
// gives 12 and "1.9" gives 1. Text with no digits gives 0. Values beyond the int32 range clamp to
// INT32_MAX or INT32_MIN instead of wrapping.
TEST(CommandText, LeadingWholeNumber) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {{"120", 120},
                 {"12abc", 12},
                 {"  +7", 7},
                 {"-5", -5},
                 {"abc", 0},
                 {"", 0},
                 {"2147483647", INT32_MAX},
                 {"99999999999", INT32_MAX},
                 {"-2147483648", INT32_MIN},
                 {"-99999999999", INT32_MIN},
                 {"1.9", 1}};
    for (const Case& c : cases) EXPECT_EQ(LeadingInt32(c.text), c.value) << c.text;
}

// An accepted URL needs a scheme and a colon with text after them. A leading '-', a space, a
// newline, a scheme starting with a digit, or nothing after the colon is each rejected.
TEST(CommandText, OpenableUrls) {
    for (const char* url : {"https://example.com/a?b=1&c=$(x)", "mailto:someone@example.com", "itms-apps:x"})
        EXPECT_TRUE(IsOpenableUrl(url)) << url;
    for (const char* url : {"", "-x", "--help", "not a url", "https://a b", "1http://x", ":x", "http:", "a\nb:c"})
        EXPECT_FALSE(IsOpenableUrl(url)) << url;
}

// The NUL case is valid, so the check goes by the string's length, not by a terminating zero. The
// rejected cases cover truncated sequences, overlong forms, surrogates, code points past U+10FFFF
// and a lone continuation byte.
TEST(CommandText, Utf8Text) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"h\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", true},
        {std::string("a\0b", 3), true},
        {"\xff", false},
        {"\xc3", false},              // cut short
        {"\xe2\x9c", false},          // cut short
        {"\xc0\xaf", false},          // overlong
        {"\xe0\x80\xaf", false},      // overlong
        {"\xed\xa0\x80", false},      // surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

}  // namespace
