#pragma once
// Byte-level pieces of the json module that do not touch Lua: the keyed payload formats, CRC-32, the text forms of
// integers it recognises, and the nesting bound that keeps parsing off the end of the C stack.
#include <cstddef>
#include <cstdint>

namespace kelo {

struct BlowfishContext;

// The trailer that marks an enciphered payload.
constexpr char kJsonCipherTrailer[] = "BLOWFISH";
constexpr size_t kJsonCipherTrailerSize = 8;

// Deepest object/array nesting the module reads or writes. RapidJSON parses recursively, so deeper text is
// refused before it reaches the parser.
constexpr int kJsonMaxDepth = 1000;

// Size of the enciphered form of `length` bytes of JSON: the text, 1 to 8 zero bytes up to a multiple of 8, the
// trailer.
size_t JsonCipherSize(size_t length);

// Writes the enciphered form of the text into `out` (JsonCipherSize(length) bytes), keyed with `key` (its bytes up
// to the first zero; must not be empty).
void JsonEncipher(const char* text, size_t length, const char* key, uint8_t* out);
// The same in a buffer that holds the text and has room for JsonCipherSize(length) bytes.
void JsonEncipherInPlace(uint8_t* buffer, size_t length, const char* key);

// Unkeys a buffer in place (the buffer has a zero byte after `length`). A buffer of a multiple of 8 bytes ending in
// the trailer is deciphered and its trailer zeroed; anything else is unscrambled. A missing or empty key changes
// nothing.
void JsonDescramble(uint8_t* buffer, size_t length, const char* key);

// Reflected CRC-32 (polynomial 0xEDB88320) continuing from `start` (0 for a new CRC).
uint32_t Crc32(uint32_t start, const void* bytes, size_t count);

// "0x"/"0X" followed by hexadecimal digits only ("0x" alone is 0) whose value fits in 63 bits.
bool ParseHexInteger(const char* text, int64_t* value);

// A member name that becomes an integer key: a digit 1-9 first, then digits only, within int64.
bool ParseIntegerKey(const char* text, int64_t* value);

// Deepest nesting of objects and arrays in the JSON text up to its first zero byte (strings skipped); stops
// counting as soon as `limit` is exceeded and returns limit + 1.
int JsonNestingDepth(const char* text, int limit);

// Fixed-key short-string codec of the module: `BlockEncodeSize` bytes out for `length` bytes in (1 to 8 bytes of
// padding, each holding the padding length), enciphered with the given context.
size_t BlockEncodeSize(size_t length);
void BlockEncode(const uint8_t* in, size_t length, uint8_t* out, const BlowfishContext* ctx);
// Deciphers in place and returns the length without the padding; 0 for input that BlockEncode cannot have made
// (empty, not a multiple of 8, or a padding byte outside 1 to 8).
size_t BlockDecode(uint8_t* bytes, size_t length, const BlowfishContext* ctx);

}  // namespace kelo
