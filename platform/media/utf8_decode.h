#pragma once
// UTF-8 bytes to code points, as the text layer lays them out.
#include <cstdint>
#include <vector>

// Continuation bytes are not checked. A sequence cut by the end of the text gives U+FFFD and ends it; a byte that
// cannot lead a sequence (0x80-0xBF, 0xF8-0xFF) gives U+FFFD and decoding goes on with the next byte. Null: empty.
std::vector<uint64_t> decodeUtf8(const char* text);
