// The movie tool's description reader on arbitrary text. A description it builds must pass the checker, dump and
// build back to the same bytes, and be read by the engine's movie reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/movie_data.h"
#include "tests/fuzz/fuzz_context.h"
#include "tests/support/memory_file.h"
#include "tools/kelo-movie/codec/movie_check.h"
#include "tools/kelo-movie/codec/movie_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelo_fuzz::Context();
    const std::string description(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> movie;
    std::string error;
    if (!kelo::movie_tool::BuildMovie(description, &movie, &error)) return 0;

    std::vector<std::string> warnings;
    if (!kelo::movie_tool::CheckDescription(description, &warnings, &error)) std::abort();

    std::string dumped;
    if (!kelo::movie_tool::DumpMovie(movie.data(), movie.size(), &dumped, &error)) std::abort();
    std::vector<uint8_t> rebuilt;
    if (!kelo::movie_tool::BuildMovie(dumped, &rebuilt, &error) || rebuilt != movie) std::abort();

    kelo::MemoryFile in(movie);
    kelo::MovieData loaded;
    if (!kelo::LoadMovieData(&in, &loaded, 0)) std::abort();
    return 0;
}
