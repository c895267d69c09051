#include "script/libs/write_nesting.h"

namespace kelo {

namespace {
// Per thread: the C stack the levels use is the thread's.
thread_local int t_levelsInUse = 0;
}  // namespace

bool EnterWriteLevel() {
    if (t_levelsInUse >= kWriteMaxDepth) return false;
    ++t_levelsInUse;
    return true;
}

void LeaveWriteLevel() {
    if (t_levelsInUse > 0) --t_levelsInUse;
}

WriteNestingScope::WriteNestingScope() : saved_(t_levelsInUse) {}
WriteNestingScope::~WriteNestingScope() { t_levelsInUse = saved_; }

}  // namespace kelo
