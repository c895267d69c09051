#pragma once
// The json and xml writers recurse once per table level, and a metamethod met on the way (__pairs, __index) may start
// another write, which recurses on the same C stack. The levels of every write under way on a thread are counted
// together, so one bound holds across such re-entry however the writes nest.
namespace kelo {

// Table levels all the writes under way on one thread may take together.
constexpr int kWriteMaxDepth = 1000;

// Takes one level; false (nothing taken) when all are in use.
bool EnterWriteLevel();
void LeaveWriteLevel();

// Spans one write: the levels in use when it ends are those in use when it began, also when a Lua error skipped the
// LeaveWriteLevel of the levels it unwound.
class WriteNestingScope {
public:
    WriteNestingScope();
    ~WriteNestingScope();
    WriteNestingScope(const WriteNestingScope&) = delete;
    WriteNestingScope& operator=(const WriteNestingScope&) = delete;

private:
    int saved_;
};

}  // namespace kelo
