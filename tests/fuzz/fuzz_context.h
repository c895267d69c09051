#pragma once
// The platform context every fuzz target runs under: the test context, with its log kept short so that millions
// of runs do not grow it.
#include "tests/support/test_context.h"

namespace kelo_fuzz {

inline kelo::TestContext& Context() {
    static kelo::TestContext context;
    static const bool installed = (kelo::SetContext(&context), true);
    (void)installed;
    if (context.logLines.size() > 64) context.logLines.clear();
    return context;
}

}  // namespace kelo_fuzz
