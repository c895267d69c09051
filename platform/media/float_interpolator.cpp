#include "platform/media/float_interpolator.h"

#include <cmath>

float CDFloatInterpolator::interpolate(float t) const {
    if (t >= 1.0f) return end;
    const float range = end - start;
    switch (interpolationType) {
        case kIT_Linear:
            return start + range * t;
        case kIT_SCurve:
            return start + range * (t * t * (3.0f - 2.0f * t));
        case kIT_Exponential:
            if (end > start) {
                // Starts exactly at the start rather than 0.1 % below it.
                return t == 0.0f ? start : start + range * (std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f);
            }
            return start + range * (1.0f - std::pow(2.0f, -10.0f * t));
        default:
            return 0.0f;
    }
}
