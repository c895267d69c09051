// Byte-level pieces of the json and xml modules: nesting bounds, integer texts, unkeying.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/libs/json_codec.h"
#include "script/libs/key_scramble.h"
#include "script/libs/xml_depth.h"

namespace kelo {
namespace {

// Each case pairs a text with its deepest bracket nesting. Brackets inside string literals do not
// count, and an unterminated string hides the rest of the text. Stray closers never take the count
// below zero, so "]]][" reads 1 from its last '['.
TEST(JsonNestingDepth, CountsOnlyStructure) {
    struct Case {
        const char* text;
        int depth;
    } cases[] = {
        {"", 0},
        {"1", 0},
        {"[]", 1},
        {"{\"a\":[{}]}", 3},
        {"[\"[[[\"]", 1},
        {"[\"\\\"[[[\"]", 1},    // an escaped quote does not end the string
        {"[\"\\\\\",[[]]]", 3},  // an escaped backslash does
        {"]]][", 1},
        {"[\"unterminated [[[", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(JsonNestingDepth(c.text, 100), c.depth) << c.text;
    // A text deeper than the limit reports limit + 1 (here 11), not its full depth of 50.
    EXPECT_EQ(JsonNestingDepth(std::string(50, '[').c_str(), 10), 11);
}

// The cases follow how TinyXML reads markup. Quoted attribute values, comments, CDATA and
// declarations hide the tags inside them. Self-closing and already closed elements add no depth,
// so "<a><b/><c></c></a>" is 2.
TEST(XmlNestingDepth, FollowsTinyXmlReading) {
    struct Case {
        const char* text;
        int depth;
    } cases[] = {
        {"", 0},
        {"<a><b/><c></c></a>", 2},
        {"<a><b><c/></b></a>", 2},
        {"<a v='</a></a>'><b>", 2},
        {"<a v=\"/>\"><b>", 2},
        {"<!-- <a><a> --><b>", 1},
        {"<a><![CDATA[</a></a>]]><b>", 2},
        {"<?xml version='>'?><a><b>", 2},  // a declaration's version value may hold '>'
        {"<?xml other='x>'?><a><b>", 2},   // other words end at '>'
        {"<!DOCTYPE x><a></a>", 1},
        {"</x></x><a><b>", 2},    // end tags at the top do not go below zero
        {"<a b=x\"y><a><a>", 0},  // TinyXML stops at the quote in a bare value
        {"<a\n  b = 'c'\n><d>", 2},
        {"< a><b>", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(XmlNestingDepth(c.text, 100), c.depth) << c.text;
    std::string deep;
    for (int i = 0; i < 50; ++i) deep += "<x>";
    // As with JSON, fifty nested elements checked against a limit of 10 report 11.
    EXPECT_EQ(XmlNestingDepth(deep.c_str(), 10), 11);
}

// Each text is tried both as a hex literal and as a decimal integer key. Hex needs a 0x or 0X
// prefix and accepts leading zeros and an empty digit run ("0X" gives 0). It rejects other letters
// and values above INT64_MAX. Keys must be positive decimals without a leading zero, so "0", "-1"
// and "010" fail, and 9223372036854775808 overflows.
TEST(JsonCodec, IntegerTexts) {
    struct Case {
        const char* text;
        bool hex;
        int64_t hexValue;
        bool key;
        int64_t keyValue;
    } cases[] = {
        {"0x1F", true, 31, false, 0},
        {"0X", true, 0, false, 0},
        {"0x7fffffffffffffff", true, INT64_MAX, false, 0},
        {"0x8000000000000000", false, 0, false, 0},
        {"0x00000000000000000001", true, 1, false, 0},
        {"0x1g", false, 0, false, 0},
        {"10", false, 0, true, 10},
        {"010", false, 0, false, 0},
        {"0", false, 0, false, 0},
        {"-1", false, 0, false, 0},
        {"9223372036854775807", false, 0, true, INT64_MAX},
        {"9223372036854775808", false, 0, false, 0},
        {"12a", false, 0, false, 0},
        {"", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The value is reset to -7 before each call, so a success that never writes the value
        // shows up. Values are compared only when the parse succeeds.
        int64_t value = -7;
        EXPECT_EQ(ParseHexInteger(c.text, &value), c.hex) << c.text;
        if (c.hex) {
            EXPECT_EQ(value, c.hexValue) << c.text;
        }
        value = -7;
        EXPECT_EQ(ParseIntegerKey(c.text, &value), c.key) << c.text;
        if (c.key) {
            EXPECT_EQ(value, c.keyValue) << c.text;
        }
    }
}

// JsonEncipher pads to a multiple of 8 and ends with the 8-byte trailer "BLOWFISH". With that
// trailer, JsonDescramble deciphers and leaves the text followed by zero bytes. Without it,
// JsonDescramble reverses ScrambleBytes in place.
TEST(JsonCodec, DescrambleChoosesTheFormByTrailer) {
    const std::string json = "{\"k\":[1,2,3]}";
    std::string cipher(JsonCipherSize(json.size()), '\0');
    JsonEncipher(json.data(), json.size(), "key", reinterpret_cast<uint8_t*>(&cipher[0]));
    ASSERT_EQ(cipher.size() % 8, 0u);
    EXPECT_EQ(cipher.substr(cipher.size() - 8), "BLOWFISH");
    std::string copy = cipher;
    JsonDescramble(reinterpret_cast<uint8_t*>(&copy[0]), copy.size(), "");
    EXPECT_EQ(copy, cipher);  // an empty key changes nothing
    JsonDescramble(reinterpret_cast<uint8_t*>(&copy[0]), copy.size(), "key");
    EXPECT_EQ(std::string(copy.c_str()), json);
    EXPECT_EQ(copy.substr(json.size()), std::string(copy.size() - json.size(), '\0'));

    std::string scrambled = json;
    ScrambleBytes(reinterpret_cast<uint8_t*>(&scrambled[0]), scrambled.size(), "key");
    EXPECT_NE(scrambled, json);
    JsonDescramble(reinterpret_cast<uint8_t*>(&scrambled[0]), scrambled.size(), "key");
    EXPECT_EQ(scrambled, json);

    // The trailer alone is a whole (empty) enciphered text.
    std::string trailer = "BLOWFISH";
    // An 8-byte input that is only the trailer comes back as eight zero bytes.
    JsonDescramble(reinterpret_cast<uint8_t*>(&trailer[0]), trailer.size(), "key");
    EXPECT_EQ(trailer, std::string(8, '\0'));
}

// Lengths 0 through 17 cross several 8-byte block bounds. Enciphering in place inside a buffer of
// JsonCipherSize bytes must match enciphering into a separate buffer. The 'x' filler shows that
// every spare byte gets overwritten.
TEST(JsonCodec, EncipherInPlaceMatchesACopy) {
    for (size_t length = 0; length <= 17; ++length) {
        const std::string text = std::string("{\"k\":\"0123456789\"}").substr(0, length);
        std::string copy(JsonCipherSize(length), '\0');
        JsonEncipher(text.data(), length, "key", reinterpret_cast<uint8_t*>(&copy[0]));
        std::string inPlace = text + std::string(JsonCipherSize(length) - length, 'x');
        JsonEncipherInPlace(reinterpret_cast<uint8_t*>(&inPlace[0]), length, "key");
        EXPECT_EQ(inPlace, copy) << length;
    }
}

// UnscrambleBytes with the same two-byte key must restore all five original bytes, including the
// trailing 0xFF that scrambling changed.
TEST(KeyScramble, KeyBytesGrowEachRound) {
    uint8_t bytes[5] = {0, 0, 0, 0, 0xFF};
    ScrambleBytes(bytes, 5, "\x01\xFF");
    const uint8_t expected[5] = {0x01, 0xFF, 0x02, 0x00, 0x02};
    EXPECT_EQ(std::memcmp(bytes, expected, 5), 0);
    UnscrambleBytes(bytes, 5, "\x01\xFF");
    const uint8_t restored[5] = {0, 0, 0, 0, 0xFF};
    EXPECT_EQ(std::memcmp(bytes, restored, 5), 0);
}

}  // namespace
}  // namespace kelo
