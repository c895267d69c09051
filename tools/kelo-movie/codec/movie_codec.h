#pragma once
// The movie tool's codec: a readable JSON description of a movie to the binary movie file and back.
//
// build(dump(file)) gives the file back byte for byte; descriptions may leave out any field to take its default.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelo {
namespace movie_tool {

// Turns a description (JSON text) into movie file bytes. On failure returns false; `error` then starts with the
// JSON path of the offending value, e.g. "$.scenes[0].layers[1].keyframes[0].elements[2].radius: ...".
bool BuildMovie(const std::string& description, std::vector<uint8_t>* movie, std::string* error);

// Describes movie file bytes in the full form. On failure (a corrupt or truncated file) returns false; `error` then
// names the byte offset and the record.
bool DumpMovie(const uint8_t* movie, size_t size, std::string* description, std::string* error);

}  // namespace movie_tool
}  // namespace kelo
