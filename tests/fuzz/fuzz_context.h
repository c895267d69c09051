#pragma once
// The platform context every fuzz target runs under: a test context (its recording kind when a target needs
// shape renderers), with its records kept short so that millions of runs do not grow them.
#include "tests/support/test_context.h"

namespace kelo_fuzz {

template <class C = kelo::TestContext>
C& TestContextOnce() {
    static C context;
    static const bool installed = (kelo::SetContext(&context), true);
    (void)installed;
    if (context.logLines.size() > 64) context.logLines.clear();
    context.frameRates.clear();
    return context;
}

inline kelo::TestContext& Context() { return TestContextOnce(); }

}  // namespace kelo_fuzz
