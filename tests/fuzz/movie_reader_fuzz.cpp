// The movie reader on arbitrary bytes; what it accepts must save and read back. A memory buffer, whose bytes the movie
// keeps, must give the same outcome and the same movie as any other file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/base_file.h"
#include "engine/movie_data.h"
#include "tests/fuzz/fuzz_context.h"
#include "tests/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelo_fuzz::Context();
    kelo::MemoryFile in(std::vector<uint8_t>(data, data + size));
    kelo::MovieData movie;
    const bool loaded = kelo::LoadMovieData(&in, &movie, 0);
    zelk::CFileBuffer buffer;
    buffer.SetBuffer(data, static_cast<int32_t>(size), nullptr);
    kelo::MovieData fromBuffer;
    if (kelo::LoadMovieData(&buffer, &fromBuffer, 0) != loaded) std::abort();
    if (!loaded) return 0;
    kelo::MemoryFile saved;
    if (!kelo::SaveMovieData(&saved, &movie)) std::abort();
    kelo::MemoryFile savedFromBuffer;
    if (!kelo::SaveMovieData(&savedFromBuffer, &fromBuffer) || savedFromBuffer.bytes != saved.bytes) std::abort();
    saved.position = 0;
    kelo::MovieData again;
    if (!kelo::LoadMovieData(&saved, &again, 0)) std::abort();
    return 0;
}
