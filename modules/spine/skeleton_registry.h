#pragma once
// The skeletons that spine.advanceTime updates, in the order they joined. Holds no ownership: a skeleton leaves
// when it goes.
#include <vector>

namespace spine {
class Skeleton;
std::vector<Skeleton*>& SkeletonRegistry();
}  // namespace spine
