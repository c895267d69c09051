#include "tests/support/source_path.h"

namespace kelo_test {

std::string SourcePath(const std::string& relative) { return std::string(KELO_SOURCE_DIR) + "/" + relative; }

}  // namespace kelo_test
