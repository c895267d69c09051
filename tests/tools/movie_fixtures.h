#pragma once
// Movie descriptions shared by the movie tool's tests and benchmark-style checks.
#include <string>

namespace kelo_test {

// Every record type, every field away from its default, odd corners of the format (reserved bytes, a NaN, an
// unterminated name, a forward symbol reference, an id no symbol has, short and long element layouts).
extern const char* const kRichMovie;

// Only what the engine keeps as read, so that its writer must give back the tool's bytes exactly.
extern const char* const kPlainMovie;

}  // namespace kelo_test
