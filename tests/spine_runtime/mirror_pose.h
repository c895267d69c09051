#pragma once
// Plays one animation on two skeletons of the same data, one posed with scaleY = +1 and one with scaleY = -1 (the
// engine's y-down frame), frame by frame, and reports where the flipped pose is not the mirror image.
#include <string>

#include "modules/spine/runtime/spine_runtime.h"

namespace spine_test {

// The largest distance, in world units, between a point of the flipped pose (each bone's origin and the ends of its
// unit axes) and the mirror image of the same point of the upright pose, over every frame of `seconds` played at 60
// frames a second. animation may be null (the setup pose, physics still running). where names the worst bone/time.
float MirrorError(spSkeletonData* data, const char* animation, float seconds, std::string* where = nullptr);

}  // namespace spine_test
