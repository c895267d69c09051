#pragma once
// The easing functions of keyframe tweens. Each maps elapsed time t of duration d,
// start value b and change c to the eased value; float32 throughout except the
// powers of two of the Expo and Elastic forms.

#include <cstdint>

namespace kelo {

using EasingFunction = float (*)(float t, float b, float c, float d);

// Number of entries of the easing table, indexed by a keyframe's tween type.
constexpr uint32_t kEasingCount = 33;

// Entry of the easing table; null for the empty entries 0 and 2 and for any
// index past the table (tween types come from files).
EasingFunction GetEasingFunction(uint32_t index);

float EaseLinear(float t, float b, float c, float d);
float EaseQuadIn(float t, float b, float c, float d);
float EaseQuadOut(float t, float b, float c, float d);
float EaseQuadInOut(float t, float b, float c, float d);
float EaseQuartIn(float t, float b, float c, float d);
float EaseQuartOut(float t, float b, float c, float d);
float EaseQuartInOut(float t, float b, float c, float d);
float EaseQuintIn(float t, float b, float c, float d);
float EaseQuintOut(float t, float b, float c, float d);
float EaseQuintInOut(float t, float b, float c, float d);
float EaseSineIn(float t, float b, float c, float d);
float EaseSineOut(float t, float b, float c, float d);
float EaseSineInOut(float t, float b, float c, float d);
float EaseExpoIn(float t, float b, float c, float d);
float EaseExpoOut(float t, float b, float c, float d);
float EaseExpoInOut(float t, float b, float c, float d);
float EaseElasticIn(float t, float b, float c, float d);
float EaseElasticOut(float t, float b, float c, float d);
float EaseElasticInOut(float t, float b, float c, float d);
float EaseCubicIn(float t, float b, float c, float d);
float EaseCubicOut(float t, float b, float c, float d);
float EaseCubicInOut(float t, float b, float c, float d);
float EaseCircIn(float t, float b, float c, float d);
float EaseCircOut(float t, float b, float c, float d);
float EaseCircInOut(float t, float b, float c, float d);
float EaseBounceIn(float t, float b, float c, float d);
float EaseBounceOut(float t, float b, float c, float d);
float EaseBounceInOut(float t, float b, float c, float d);
float EaseBackIn(float t, float b, float c, float d);
float EaseBackOut(float t, float b, float c, float d);
float EaseBackInOut(float t, float b, float c, float d);

}  // namespace kelo
