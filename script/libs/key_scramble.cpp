#include "script/libs/key_scramble.h"

#include <cstring>

namespace kelo {

namespace {

// After j whole rounds the working key byte at position p has grown by j, so no copy of the key is needed.
template <int Sign>
void Roll(uint8_t* bytes, size_t count, const char* key) {
    if (!bytes || !key) return;
    const size_t n = std::strlen(key);
    if (n == 0) return;
    size_t p = 0;
    uint8_t round = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t k = static_cast<uint8_t>(static_cast<uint8_t>(key[p]) + round);
        bytes[i] = static_cast<uint8_t>(bytes[i] + Sign * k);
        if (++p == n) {
            p = 0;
            ++round;
        }
    }
}

}  // namespace

void ScrambleBytes(uint8_t* bytes, size_t count, const char* key) { Roll<1>(bytes, count, key); }
void UnscrambleBytes(uint8_t* bytes, size_t count, const char* key) { Roll<-1>(bytes, count, key); }

}  // namespace kelo
