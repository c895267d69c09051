#pragma once
// The dungeon generator's one random stream: a small noncryptographic generator (32-bit, rotations 27 and 17) whose
// exact sequence of draws makes a seeded generation reproducible bit for bit. Every draw order documented on the
// callers matters.
#include <cstddef>
#include <cstdint>

namespace kelo {

class RandomStream {
public:
    // A seed of 0 is replaced by a clock-based one; only the low 32 bits seed the state. Returns the seed used.
    int64_t Seed(int64_t seed);
    // One step of the generator.
    uint32_t Next();
    // [0, n), rejection-sampled in 0xFFFFFFFF / n buckets; n = 0 gives 0 without a draw.
    uint32_t Below(uint32_t n);
    // lo when lo >= hi (no draw), else lo + Below(hi - lo + 1). A span that does not fit in 32 bits gives lo without
    // a draw: callers that take spans from scripts check SpanFits first.
    int64_t Range(int64_t lo, int64_t hi);
    static bool SpanFits(int64_t lo, int64_t hi);
    // One draw even at 0 or 100; percent clamped to 0..100.
    bool Chance(int64_t percent);
    // Each position swapped with one drawn from the whole array: n draws (none when n is 1).
    void Shuffle(int32_t* values, size_t n);

    uint32_t a = 0, b = 0, c = 0, d = 0;

private:
    // Below(n) with its bucket size worked out by the caller, once for many draws.
    uint32_t BelowIn(uint32_t n, uint32_t bucket);
};

// values[i] = i.
void FillSequence(int32_t* values, size_t n);

}  // namespace kelo
