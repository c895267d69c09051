#include "engine/tween.h"

#include <cmath>
#include <cstring>

#include "engine/easing.h"
#include "engine/movie_data.h"

namespace kelo {

namespace {

// Truncates toward zero; NaN reads as 0 and values beyond int32 saturate, since eased values
// and tween fractions can come from file data.
int32_t TruncateToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

float Ease(EasingFunction f, float start, float end, float t) {
    if (start == end) return start;
    return f(t, start, end - start, 1.0f);
}

uint32_t EaseColour(EasingFunction f, uint32_t start, uint32_t end, float t) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t s = (start >> shift) & 0xFFu;
        const uint32_t e = (end >> shift) & 0xFFu;
        uint32_t c = s;
        if (s != e) {
            const float v = f(t, static_cast<float>(s), static_cast<float>(e) - static_cast<float>(s), 1.0f);
            c = static_cast<uint32_t>(TruncateToInt(v)) & 0xFFu;
        }
        result |= c << shift;
    }
    return result;
}

}  // namespace

void CopyElementHeader(Element& target, const Element& source) {
    const uint32_t length = target.length;
    const uint32_t tag = target.tag;
    const uint32_t extraBytes = target.extraBytes;
    std::memmove(&target, &source, sizeof(Element));
    target.length = length;
    target.tag = tag;
    target.extraBytes = extraBytes;
}

void InterpolateElement(Element& target, const Element& start, const Element& end, uint32_t easing, float t) {
    if (!(t > 0.0f)) {
        CopyElementHeader(target, start);
        return;
    }
    if (t >= 1.0f) {
        CopyElementHeader(target, end);
        return;
    }
    EasingFunction f = GetEasingFunction(easing);
    if (f == nullptr) f = EaseLinear;
    target.x = Ease(f, start.x, end.x, t);
    target.y = Ease(f, start.y, end.y, t);
    target.scaleX = Ease(f, start.scaleX, end.scaleX, t);
    target.scaleY = Ease(f, start.scaleY, end.scaleY, t);
    target.shearX = Ease(f, start.shearX, end.shearX, t);
    target.shearY = Ease(f, start.shearY, end.shearY, t);
    target.rotation = Ease(f, start.rotation, end.rotation, t);
    target.color = EaseColour(f, start.color, end.color, t);
    target.blendColor = EaseColour(f, start.blendColor, end.blendColor, t);
}

void ApplyTween(const KeyframeRecord& startKeyframe, ElementHolder* const* targets, size_t targetCount,
                const ElementHolder* const* starts, size_t startCount, const ElementHolder* const* ends,
                size_t endCount, const uint8_t* path, size_t pathBytes, float t) {
    const uint32_t type = startKeyframe.tweenType;
    const size_t count = targetCount < startCount ? targetCount : startCount;
    if (type == 0) {
        for (size_t i = 0; i < count; ++i) {
            if (targets[i] == nullptr || starts[i] == nullptr) continue;
            Element* target = targets[i]->element;
            const Element* start = starts[i]->element;
            if (target != nullptr && start != nullptr) CopyElementHeader(*target, *start);
        }
        return;
    }

    const float k = static_cast<float>(startKeyframe.easeStrength) / 100.0f;
    const float warped = (1.0f + k) * t - k * t * t;
    const size_t pathEntries = path != nullptr ? pathBytes / sizeof(PathEntry) : 0;

    for (size_t i = 0; i < count && i < endCount; ++i) {
        if (targets[i] == nullptr || starts[i] == nullptr || ends[i] == nullptr) continue;
        Element* target = targets[i]->element;
        const Element* start = starts[i]->element;
        const Element* end = ends[i]->element;
        if (target == nullptr || start == nullptr || end == nullptr) continue;
        if (type != 2) {
            InterpolateElement(*target, *start, *end, type, warped);
            continue;
        }
        InterpolateElement(*target, *start, *end, 1, warped);
        if (pathEntries > 0) {
            // A strength beyond +-100 can push the fraction outside [0, 1): hold the path's ends.
            int64_t j = TruncateToInt(warped * static_cast<float>(pathEntries));
            if (j < 0) j = 0;
            if (j >= static_cast<int64_t>(pathEntries)) j = static_cast<int64_t>(pathEntries) - 1;
            PathEntry entry;
            std::memcpy(&entry, path + static_cast<size_t>(j) * sizeof(PathEntry), sizeof(entry));
            target->x = start->x + static_cast<float>(entry.dx);
            target->y = start->y + static_cast<float>(entry.dy);
        }
    }
}

void ApplyTween(const KeyframeRecord& startKeyframe, const std::vector<ElementHolder*>& targets,
                const std::vector<ElementHolder*>& starts, const std::vector<ElementHolder*>& ends,
                const std::vector<uint8_t>& path, float t) {
    ApplyTween(startKeyframe, targets.data(), targets.size(), starts.data(), starts.size(), ends.data(), ends.size(),
               path.data(), path.size(), t);
}

}  // namespace kelo
