#pragma once
// A value between a start and an end along a curve, for fades: t runs from 0 to 1.

enum InterpolationType : int {
    kIT_Linear = 0,       // start + (end - start) t
    kIT_SCurve = 1,       // smoothstep
    kIT_Exponential = 2,  // slow then fast rising, fast then slow falling
};

class CDFloatInterpolator {
public:
    CDFloatInterpolator(float start, float end, int type) : start(start), end(end), interpolationType(type) {}

    // t >= 1 gives the end; an unknown type gives 0.
    float interpolate(float t) const;

    float start, end;
    int interpolationType;
};
