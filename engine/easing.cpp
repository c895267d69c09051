/*
 * Easing curves that map elapsed time t in 0..d onto a value going from b to b + c, all in float.
 * Every curve has the same (t, b, c, d) signature, so GetEasingFunction can hand one out by index.
 * The in-out forms rescale time to v = t / (d / 2): the in-curve runs over the first half and the
 * out-curve, lifted by c / 2, over the second. Curves whose formula misses an end by a little
 * return b or b + c outright there.
 */
#include "engine/easing.h"

#include <cmath>

namespace kelo {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

// Powers of two are taken in double precision; everything around them stays float.
float Pow2(float x) { return static_cast<float>(std::pow(2.0, static_cast<double>(x))); }

}  // namespace

float EaseLinear(float t, float b, float c, float d) { return c * t / d + b; }

float EaseQuadIn(float t, float b, float c, float d) {
    const float u = t / d;
    return c * u * u + b;
}

// With t = 5 and d = 10, u = 0.5 and the result is -c · 0.5 · (0.5 - 2) + b = b + 0.75c.
float EaseQuadOut(float t, float b, float c, float d) {
    const float u = t / d;
    return -c * u * (u - 2.0f) + b;
}

// At t = d / 2, v = 1 takes the second branch: -c/2 · (0 · -2 - 1) + b = b + c/2, which is where
// the first half ends.
float EaseQuadInOut(float t, float b, float c, float d) {
    const float v = t / (d / 2.0f);
    if (v < 1.0f) return c / 2.0f * v * v + b;
    return -c / 2.0f * ((v - 1.0f) * (v - 3.0f) - 1.0f) + b;
}

float EaseQuartIn(float t, float b, float c, float d) {
    const float u = t / d;
    return c * u * u * u * u + b;
}

// w runs from -1 to 0, so the even power is taken from 1 and negated: at t = 0, w^4 = 1 and the
// result is b.
float EaseQuartOut(float t, float b, float c, float d) {
    const float w = t / d - 1.0f;
    return -c * (w * w * w * w - 1.0f) + b;
}

float EaseQuartInOut(float t, float b, float c, float d) {
    const float v = t / (d / 2.0f);
    if (v < 1.0f) return c / 2.0f * v * v * v * v + b;
    const float w = v - 2.0f;
    return -c / 2.0f * (w * w * w * w - 2.0f) + b;
}

float EaseQuintIn(float t, float b, float c, float d) {
    const float u = t / d;
    return c * u * u * u * u * u + b;
}

// An odd power keeps its sign, so w^5 + 1 runs from 0 to 1 without the negation that QuartOut
// needs.
float EaseQuintOut(float t, float b, float c, float d) {
    const float w = t / d - 1.0f;
    return c * (w * w * w * w * w + 1.0f) + b;
}

float EaseQuintInOut(float t, float b, float c, float d) {
    const float v = t / (d / 2.0f);
    if (v < 1.0f) return c / 2.0f * v * v * v * v * v + b;
    const float w = v - 2.0f;
    return c / 2.0f * (w * w * w * w * w + 2.0f) + b;
}

float EaseSineIn(float t, float b, float c, float d) { return -c * std::cos(t / d * kHalfPi) + c + b; }

float EaseSineOut(float t, float b, float c, float d) { return c * std::sin(t / d * kHalfPi) + b; }

float EaseSineInOut(float t, float b, float c, float d) { return -c / 2.0f * (std::cos(kPi * (t / d)) - 1.0f) + b; }

// The formula alone would give b + c / 1024 at t = 0, since 2^(10 · -1) = 2^-10, so b is returned
// there.
float EaseExpoIn(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    return c * Pow2(10.0f * (t / d - 1.0f)) + b;
}

// In the same way, 1 - 2^-10 at t = d would stop short of b + c.
float EaseExpoOut(float t, float b, float c, float d) {
    if (t == d) return b + c;
    return c * (1.0f - Pow2(-10.0f * (t / d))) + b;
}

float EaseExpoInOut(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    if (t == d) return b + c;
    const float v = t / (d / 2.0f);
    if (v < 1.0f) return c / 2.0f * Pow2(10.0f * (v - 1.0f)) + b;
    return c / 2.0f * (2.0f - Pow2(-10.0f * (v - 1.0f))) + b;
}

// The wave's period is p = 0.3d and its phase is s = p / 4, so at w = 0 the sine is sin(-π/2) = -1
// and the formula also gives b + c.
float EaseElasticIn(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    const float u = t / d;
    if (u == 1.0f) return b + c;
    const float p = 0.3f * d;
    const float s = p / 4.0f;
    const float w = u - 1.0f;
    return -(c * Pow2(10.0f * w) * std::sin((w * d - s) * kTwoPi / p)) + b;
}

float EaseElasticOut(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    const float u = t / d;
    if (u == 1.0f) return b + c;
    const float p = 0.3f * d;
    const float s = p / 4.0f;
    return c * Pow2(-10.0f * u) * std::sin((u * d - s) * kTwoPi / p) + c + b;
}

// Here the period is 0.45d; at v = 1 the second half starts from 0.5c · -1 + c + b = b + c/2.
float EaseElasticInOut(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    const float v = t / (d / 2.0f);
    if (v == 2.0f) return b + c;
    const float p = d * 0.45000002f;
    const float s = p / 4.0f;
    const float w = v - 1.0f;
    const float wave = std::sin((w * d - s) * kTwoPi / p);
    if (v < 1.0f) return -0.5f * (c * Pow2(10.0f * w) * wave) + b;
    return 0.5f * (c * Pow2(-10.0f * w) * wave) + c + b;
}

float EaseCubicIn(float t, float b, float c, float d) {
    const float u = t / d;
    return c * u * u * u + b;
}

float EaseCubicOut(float t, float b, float c, float d) {
    const float w = t / d - 1.0f;
    return c * (w * w * w + 1.0f) + b;
}

float EaseCubicInOut(float t, float b, float c, float d) {
    const float v = t / (d / 2.0f);
    if (v < 1.0f) return c / 2.0f * v * v * v + b;
    const float w = v - 2.0f;
    return c / 2.0f * (w * w * w + 2.0f) + b;
}

float EaseCircIn(float t, float b, float c, float d) {
    const float u = t / d;
    return -c * (std::sqrt(1.0f - u * u) - 1.0f) + b;
}

float EaseCircOut(float t, float b, float c, float d) {
    const float w = t / d - 1.0f;
    return c * std::sqrt(1.0f - w * w) + b;
}

float EaseCircInOut(float t, float b, float c, float d) {
    const float v = t / (d / 2.0f);
    if (v < 1.0f) return -c / 2.0f * (std::sqrt(1.0f - v * v) - 1.0f) + b;
    const float w = v - 2.0f;
    return c / 2.0f * (std::sqrt(1.0f - w * w) + 1.0f) + b;
}

// Four arcs of curvature 7.5625 = 121/16 split at u = 4/11, 8/11 and 10/11. The first arc reaches
// c exactly at 4/11, and the later arcs dip back only to 0.75, 0.9375 and 0.984375 of c at their
// centres.
float EaseBounceOut(float t, float b, float c, float d) {
    const float u = t / d;
    if (u < 0.36363637f) return c * (7.5625f * u * u) + b;
    if (u < 0.72727275f) {
        const float w = u - 0.54545456f;
        return c * (7.5625f * w * w + 0.75f) + b;
    }
    if (static_cast<double>(u) < 0.9090909090909091) {
        const float w = u - 0.8181818f;
        return c * (7.5625f * w * w + 0.9375f) + b;
    }
    const float w = u - 0.95454544f;
    return c * (7.5625f * w * w + 0.984375f) + b;
}

// Mirrors the out-curve in both time and value: at t = 0 it gives c - EaseBounceOut(d) + b = b.
float EaseBounceIn(float t, float b, float c, float d) { return c - EaseBounceOut(d - t, 0.0f, c, d) + b; }

// Each half plays a whole bounce over d / 2 by doubling t, at half the change.
float EaseBounceInOut(float t, float b, float c, float d) {
    if (t < d / 2.0f) return EaseBounceIn(t * 2.0f, 0.0f, c, d) * 0.5f + b;
    return EaseBounceOut(t * 2.0f - d, 0.0f, c, d) * 0.5f + c * 0.5f + b;
}

// While u < s / (s + 1) ≈ 0.63, the factor (s + 1)u - s is negative, so the value first dips below
// b.
float EaseBackIn(float t, float b, float c, float d) {
    const float s = 1.70158f;
    const float u = t / d;
    return c * u * u * ((s + 1.0f) * u - s) + b;
}

float EaseBackOut(float t, float b, float c, float d) {
    const float s = 1.70158f;
    const float w = t / d - 1.0f;
    return c * (w * w * ((s + 1.0f) * w + s) + 1.0f) + b;
}

// The overshoot here is 2.5949094, which is 1.70158 · 1.525, and it is used in both halves.
float EaseBackInOut(float t, float b, float c, float d) {
    const float s = 2.5949094f;
    const float v = t / (d / 2.0f);
    if (v < 1.0f) return c / 2.0f * (v * v * ((s + 1.0f) * v - s)) + b;
    const float w = v - 2.0f;
    return c / 2.0f * (w * w * ((s + 1.0f) * w + s) + 2.0f) + b;
}

// Entries 0 and 2 are null, and so is any index at or past kEasingCount, so the result must be
// checked before it is called.
EasingFunction GetEasingFunction(uint32_t index) {
    static const EasingFunction kTable[kEasingCount] = {
        nullptr,       EaseLinear,      nullptr,        EaseQuadIn,    EaseQuadOut,    EaseQuadInOut,  EaseQuartIn,
        EaseQuartOut,  EaseQuartInOut,  EaseQuintIn,    EaseQuintOut,  EaseQuintInOut, EaseSineIn,     EaseSineOut,
        EaseSineInOut, EaseExpoIn,      EaseExpoOut,    EaseExpoInOut, EaseElasticIn,  EaseElasticOut, EaseElasticInOut,
        EaseCubicIn,   EaseCubicOut,    EaseCubicInOut, EaseCircIn,    EaseCircOut,    EaseCircInOut,  EaseBounceIn,
        EaseBounceOut, EaseBounceInOut, EaseBackIn,     EaseBackOut,   EaseBackInOut,
    };
    return index < kEasingCount ? kTable[index] : nullptr;
}

}  // namespace kelo
