/*
 * Decodes NUL-terminated UTF-8 into one code point per sequence, taking the length and top bits
 * from the lead byte and six bits from each following byte.
 */
#include "platform/media/utf8_decode.h"

#include <cstring>

std::vector<uint64_t> decodeUtf8(const char* text) {
    std::vector<uint64_t> out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const size_t n = std::strlen(text);
    out.reserve(n);
    size_t i = 0;
    while (i < n) {
        const uint8_t b0 = p[i];
        size_t length;
        uint64_t code;
        if (b0 < 0x80) {
            length = 1;
            code = b0;
        } else if (b0 >= 0xC0 && b0 <= 0xDF) {
            length = 2;
            code = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            length = 3;
            code = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF7) {
            length = 4;
            code = b0 & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence cut by the end gives one U+FFFD and stops decoding: "A\xE2\x82" has n = 3,
        // and at i = 1 the three-byte lead needs i + 3 = 4 > 3, giving 'A' then U+FFFD.
        if (i + length > n) {
            out.push_back(0xFFFD);
            break;
        }
        for (size_t k = 1; k < length; ++k) code = code << 6 | (p[i + k] & 0x3F);
        out.push_back(code);
        i += length;
    }
    return out;
}
