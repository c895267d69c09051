// The churn row (objects made and removed every frame), as bench_churn_rows runs it at two counts and
// bench_frame_rows beside its label row: the loop its script runs, what the loop runs with when timed alone, its
// bundle.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace kelo_bench {

// Each frame: remove the last frame's objects, make as many (AddSymbol of Dot named "o" .. i, placed with SetX and
// SetY), N of them.
extern const char* const kChurnFrame;
// kChurnFrame's stand-ins for TimeScriptVm: `game` and its objects of a class whose methods are near-empty C functions
// (AddSymbol returning `game`), reached as the engine's objects reach theirs.
extern const char* const kChurnVmSetup;

// Writes the bundle: a 1024 x 768 movie with the 32 x 32 image symbol Dot, and the script running kChurnFrame with
// `objects` objects for `frames` frames (RowScript). False with the reason when the movie cannot be built.
bool MakeChurnBundle(const kelo_test::TempDir& dir, int objects, int frames, std::string* error);

}  // namespace kelo_bench
