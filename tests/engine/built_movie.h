#pragma once
// Movie files built by the movie tool from descriptions, for tests that load them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kelo-movie/codec/movie_codec.h"

namespace kelo_test {

// The movie file of `description`; empty, and the test fails with the tool's error, when it does not build.
inline std::vector<uint8_t> BuiltMovie(const std::string& description) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kelo::movie_tool::BuildMovie(description, &bytes, &error)) << error;
    return bytes;
}

}  // namespace kelo_test
