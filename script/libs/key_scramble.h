#pragma once
// The rolling byte-wise addition that keyed json ("xor" mode) and xml files use. The key is taken up to its first
// zero byte; every byte adds (or, to undo, subtracts) the current key byte, which then grows by one, the position
// moving round the key. An empty key or buffer changes nothing.
#include <cstddef>
#include <cstdint>

namespace kelo {

void ScrambleBytes(uint8_t* bytes, size_t count, const char* key);
void UnscrambleBytes(uint8_t* bytes, size_t count, const char* key);

}  // namespace kelo
