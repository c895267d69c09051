#pragma once
// UTF-8 text turned into UTF-16 units and checked for well-formedness.
#include <string>

// Lead bytes 0xC0-0xDF, 0xE0-0xEF and 0xF0-0xF7 take one, two and three continuation bytes; code points above
// U+FFFF become surrogate pairs. Malformed input never reads past the terminating NUL: a stray continuation byte
// or a lead byte 0xF8-0xFF gives U+FFFD, and a sequence cut short (by the end or by a byte that does not continue
// it) gives U+FFFD, decoding going on at the byte that cut it. Null or empty text: empty.
std::u16string Utf8ToUtf16(const char* text);

// Shortest forms only, no surrogate code points, nothing above U+10FFFF. Null counts as valid (no text).
bool IsValidUtf8(const char* text);
