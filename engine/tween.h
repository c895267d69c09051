#pragma once
// Tweening of elements between keyframes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelo {

struct Element;
struct ElementHolder;
struct KeyframeRecord;

// Copies the 116-byte header of source over target, except the fields that describe the
// target's own storage (record length, tag, extra-byte count).
void CopyElementHeader(Element& target, const Element& source);

// Sets target's position, scale, shear, rotation, colour and blend colour between start and
// end with the easing of the index at time t in [0, 1]; t <= 0 (or NaN) copies start's header,
// t >= 1 end's. An index without an easing function (0, 2, 33 and above) eases linearly.
// Other header fields of target are left as they are.
void InterpolateElement(Element& target, const Element& start, const Element& end, uint32_t easing, float t);

// Tweens the targets between the start and end elements (paired by index; only indices
// present in every list are touched) by the start keyframe's tween type and ease strength.
// t is the elapsed fraction of the start keyframe. Type 2 places the targets along the path
// (int16 dx, dy entries added to the start position); indices outside the path clamp to it.
void ApplyTween(const KeyframeRecord& startKeyframe, ElementHolder* const* targets, size_t targetCount,
                const ElementHolder* const* starts, size_t startCount, const ElementHolder* const* ends,
                size_t endCount, const uint8_t* path, size_t pathBytes, float t);

void ApplyTween(const KeyframeRecord& startKeyframe, const std::vector<ElementHolder*>& targets,
                const std::vector<ElementHolder*>& starts, const std::vector<ElementHolder*>& ends,
                const std::vector<uint8_t>& path, float t);

}  // namespace kelo
