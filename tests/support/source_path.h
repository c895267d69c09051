#pragma once
// Files of the source tree that tests read (Lua checks, the docs, the demo), found from the source root the build
// was configured with, so a test binary runs from any directory.
#include <string>

namespace kelo_test {

// The source root + "/" + a path relative to it.
std::string SourcePath(const std::string& relative);

}  // namespace kelo_test
