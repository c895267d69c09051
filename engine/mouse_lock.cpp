// The root's mouse-lock list: while it is not empty only the clip of its first entry runs pointer handlers.
#include <algorithm>

#include "engine/tree_root.h"

namespace kelo {

void TreeItemRoot::SetMouseLock(TreeItemMovieClip* clip, int32_t priority) {
    if (!clip) return;
    // One entry per clip: a second lock would outlive the clip's single release on Leave.
    ReleaseMouseLock(clip);
    auto at = std::find_if(mouseLocks.begin(), mouseLocks.end(),
                           [priority](const MouseLockEntry& entry) { return entry.priority <= priority; });
    mouseLocks.insert(at, MouseLockEntry{clip, priority});
}

void TreeItemRoot::ReleaseMouseLock(TreeItemMovieClip* clip) {
    mouseLocks.erase(std::remove_if(mouseLocks.begin(), mouseLocks.end(),
                                    [clip](const MouseLockEntry& entry) { return entry.clip == clip; }),
                     mouseLocks.end());
}

TreeItemMovieClip* TreeItemRoot::MouseLockHolder() const {
    return mouseLocks.empty() ? nullptr : mouseLocks.front().clip;
}

}  // namespace kelo
