/*
 * One seeded 32-bit generator, with uniform integer draws built on it by rejection so every value
 * in a range is equally likely.
 */
#include "modules/dungeon/random_stream.h"

#include <ctime>
#include <utility>

namespace kelo {

namespace {

inline uint32_t rotl(uint32_t v, int k) { return (v << k) | (v >> (32 - k)); }

// Clock seeds count from this epoch, so they stay small positive numbers.
constexpr int64_t kClockSeedEpoch = 1352700000;

}  // namespace

int64_t RandomStream::Seed(int64_t seed) {
    if (seed == 0) seed = static_cast<int64_t>(time(nullptr)) - kClockSeedEpoch;
    uint32_t s = static_cast<uint32_t>(seed);
    a = 0xf1ea5eedu;
    b = c = d = s;
    // Twenty discarded steps mix the seed through the state before the first draw.
    for (int i = 0; i < 20; ++i) Next();
    return seed;
}

uint32_t RandomStream::Next() {
    uint32_t e = a - rotl(b, 27);
    a = b ^ rotl(c, 17);
    b = c + d;
    c = d + e;
    d = e + a;
    return d;
}

uint32_t RandomStream::Below(uint32_t n) {
    if (n == 0) return 0;
    // Example: n = 3 gives buckets of 1,431,655,765. Next() / bucket then falls in 0..3, and 3 is
    // redrawn.
    return BelowIn(n, 0xFFFFFFFFu / n);
}

uint32_t RandomStream::BelowIn(uint32_t n, uint32_t bucket) {
    uint32_t r;
    do {
        r = Next() / bucket;
    } while (r >= n);
    return r;
}

bool RandomStream::SpanFits(int64_t lo, int64_t hi) {
    if (lo >= hi) return true;
    // hi - lo may overflow int64; unsigned arithmetic gives the exact difference.
    uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo);
    // Spans whose count would not fit in 32 bits make Range return lo without drawing.
    return span < 0xFFFFFFFFull;  // span + 1 <= 0xFFFFFFFF
}

int64_t RandomStream::Range(int64_t lo, int64_t hi) {
    if (lo >= hi || !SpanFits(lo, hi)) return lo;
    // Example: Range(-2, 2) draws Below(5) and adds it to -2, giving -2..2. The unsigned addition
    // wraps back to the right signed value.
    uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + Below(static_cast<uint32_t>(span)));
}

bool RandomStream::Chance(int64_t percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    return Below(100) < percent;
}

void RandomStream::Shuffle(int32_t* values, size_t n) {
    if (n < 2) return;  // a single value stays, and takes no draw
    // The bucket is worked out once and shared by all n draws.
    const uint32_t span = static_cast<uint32_t>(n), bucket = 0xFFFFFFFFu / span;
    for (size_t i = 0; i < n; ++i) {
        const size_t r = BelowIn(span, bucket);
        if (r != i) std::swap(values[i], values[r]);
    }
}

void FillSequence(int32_t* values, size_t n) {
    for (size_t i = 0; i < n; ++i) values[i] = static_cast<int32_t>(i);
}

}  // namespace kelo
