#include "modules/spine/skeleton_registry.h"

namespace spine {

std::vector<Skeleton*>& SkeletonRegistry() {
    // Never destroyed: skeletons finalised when a Lua state closes at exit still leave it.
    static std::vector<Skeleton*>* registry = new std::vector<Skeleton*>;
    return *registry;
}

}  // namespace spine
