/*
 * Converts NUL-terminated UTF-8 to UTF-16 and checks UTF-8 for well-formedness. Both walk one lead
 * byte at a time, taking payload bits from the lead and six bits from each continuation byte. Both
 * use the same continuation test.
 */
#include "platform/media/utf8_text.h"

#include <cstdint>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::u16string Utf8ToUtf16(const char* text) {
    std::u16string out;
    if (!text) return out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p++;
        uint32_t c;
        int more;
        if (lead < 0x80) {
            out += char16_t(lead);
            continue;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            c = lead & 0x1F;
            more = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0F;
            more = 2;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            c = lead & 0x07;
            more = 3;
        } else {
            out += kReplacement;
            continue;
        }
        // The NUL is not a continuation byte, so the walk stops at it.
        for (; more > 0 && IsContinuation(*p); --more) c = (c << 6) | (*p++ & 0x3F);
        // For example, "\xE2A" gives U+FFFD then 'A': E2 wants two more bytes, 'A' is not a
        // continuation, and the outer loop reads it next as a lead.
        if (more > 0) {
            out += kReplacement;
            continue;
        }
        // Leads 0xF4-0xF7 can build values up to 0x1FFFFF.
        if (c > 0x10FFFF) {
            out += kReplacement;  // beyond what a surrogate pair holds
        } else if (c < 0x10000) {
            out += char16_t(c);
        } else {
            // U+1F600: 0x1F600 - 0x10000 = 0xF600, and 0xF600 >> 10 = 0x3D gives 0xD83D. The low
            // ten bits 0x200 give 0xDE00; c & 0x3FF equals (c - 0x10000) & 0x3FF because 0x10000
            // is a multiple of 0x400.
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        }
    }
    return out;
}

bool IsValidUtf8(const char* text) {
    if (!text) return true;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char lead = *p++;
        if (lead < 0x80) continue;
        uint32_t c, min;
        int more;
        // Starting two-byte leads at 0xC2 refuses C0 and C1, whose values would always be below
        // 0x80. Capping four-byte leads at 0xF4 leaves only F4 90 and above for the range check
        // below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            c = lead & 0x1F, more = 1, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0F, more = 2, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07, more = 3, min = 0x10000;
        } else {
            return false;
        }
        for (; more > 0; --more) {
            if (!IsContinuation(*p)) return false;
            c = (c << 6) | (*p++ & 0x3F);
        }
        // The minimum refuses overlong forms such as E0 80 80 (zero in three bytes). A truncated
        // sequence has already failed at the NUL, which is not a continuation byte.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    return true;
}
