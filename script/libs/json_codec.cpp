#include "script/libs/json_codec.h"

#include <cstring>

#include "script/libs/blowfish.h"
#include "script/libs/key_scramble.h"

namespace kelo {

size_t JsonCipherSize(size_t length) {
    return length + (kBlowfishBlockSize - length % kBlowfishBlockSize) + kJsonCipherTrailerSize;
}

void JsonEncipher(const char* text, size_t length, const char* key, uint8_t* out) {
    std::memcpy(out, text, length);
    JsonEncipherInPlace(out, length, key);
}

void JsonEncipherInPlace(uint8_t* buffer, size_t length, const char* key) {
    const size_t body = JsonCipherSize(length) - kJsonCipherTrailerSize;
    std::memset(buffer + length, 0, body - length);
    BlowfishContext ctx;
    BlowfishSetKey(&ctx, reinterpret_cast<const uint8_t*>(key), std::strlen(key));
    BlowfishEncryptBuffer(buffer, body, &ctx);
    std::memcpy(buffer + body, kJsonCipherTrailer, kJsonCipherTrailerSize);
}

void JsonDescramble(uint8_t* buffer, size_t length, const char* key) {
    if (!buffer) return;
    const bool enciphered =
        length >= kJsonCipherTrailerSize && length % kBlowfishBlockSize == 0 &&
        std::memcmp(buffer + length - kJsonCipherTrailerSize, kJsonCipherTrailer, kJsonCipherTrailerSize) == 0;
    if (!key || !*key) return;
    if (!enciphered) {
        UnscrambleBytes(buffer, length, key);
        return;
    }
    BlowfishContext ctx;
    BlowfishSetKey(&ctx, reinterpret_cast<const uint8_t*>(key), std::strlen(key));
    // The trailer is deciphered with the rest and then cleared, so the zero padding ends the text.
    BlowfishDecryptBuffer(buffer, length, &ctx);
    std::memset(buffer + length - kJsonCipherTrailerSize, 0, kJsonCipherTrailerSize);
}

namespace {

struct CrcTable {
    uint32_t entry[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32_t Crc32(uint32_t start, const void* bytes, size_t count) {
    static const CrcTable table;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = ~start;
    for (size_t i = 0; i < count; ++i) c = table.entry[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

bool ParseHexInteger(const char* text, int64_t* value) {
    if (!text || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    uint64_t v = 0;
    for (const char* p = text + 2; *p; ++p) {
        const int d = HexDigit(*p);
        if (d < 0 || v > (uint64_t(INT64_MAX) >> 4)) return false;
        v = (v << 4) | uint64_t(d);
    }
    *value = int64_t(v);
    return true;
}

bool ParseIntegerKey(const char* text, int64_t* value) {
    if (!text || text[0] < '1' || text[0] > '9') return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t d = uint64_t(*p - '0');
        if (v > (uint64_t(INT64_MAX) - d) / 10) return false;
        v = v * 10 + d;
    }
    *value = int64_t(v);
    return true;
}

int JsonNestingDepth(const char* text, int limit) {
    int depth = 0, deepest = 0;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
            case '"':
                // Skip the string; an escape takes the next character with it.
                for (++p; *p && *p != '"'; ++p) {
                    if (*p == '\\' && p[1]) ++p;
                }
                if (!*p) return deepest;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return limit + 1;
                }
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

size_t BlockEncodeSize(size_t length) { return length + (kBlowfishBlockSize - length % kBlowfishBlockSize); }

void BlockEncode(const uint8_t* in, size_t length, uint8_t* out, const BlowfishContext* ctx) {
    const size_t total = BlockEncodeSize(length);
    if (length) std::memcpy(out, in, length);
    std::memset(out + length, int(total - length), total - length);
    BlowfishEncryptBuffer(out, total, ctx);
}

size_t BlockDecode(uint8_t* bytes, size_t length, const BlowfishContext* ctx) {
    if (length == 0 || length % kBlowfishBlockSize != 0) return 0;
    BlowfishDecryptBuffer(bytes, length, ctx);
    const size_t pad = bytes[length - 1];
    if (pad < 1 || pad > kBlowfishBlockSize) return 0;
    return length - pad;
}

}  // namespace kelo
