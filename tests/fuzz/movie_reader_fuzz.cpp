// The movie reader on arbitrary bytes; what it accepts must save and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/movie_data.h"
#include "tests/fuzz/fuzz_context.h"
#include "tests/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelo_fuzz::Context();
    kelo::MemoryFile in(std::vector<uint8_t>(data, data + size));
    kelo::MovieData movie;
    if (!kelo::LoadMovieData(&in, &movie, 0)) return 0;
    kelo::MemoryFile saved;
    if (!kelo::SaveMovieData(&saved, &movie)) std::abort();
    saved.position = 0;
    kelo::MovieData again;
    if (!kelo::LoadMovieData(&saved, &again, 0)) std::abort();
    return 0;
}
