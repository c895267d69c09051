#pragma once
// Every value of a loaded movie as text, to tell two loads apart: each record byte for byte (references as the index
// of the symbol they point at), extra bytes, paths, scripts and the bodies of the movie's own symbols.
#include <string>

namespace kelo {

struct MovieData;

std::string LoadedMovieText(const MovieData& movie);

}  // namespace kelo
