#pragma once
// Checks of a description that the byte format cannot express: keyframe scripts must compile, and fields or
// keyframe parts that the engine never shows are worth a warning before anyone runs the game.
#include <string>
#include <vector>

namespace kelo {
namespace movie_tool {

// `description` must already build (BuildMovie succeeded). Returns false with `error` naming the scene or symbol,
// layer and keyframe of the first script that does not compile; fills `warnings` with one line per field or
// keyframe part that has no effect, each starting with the JSON path.
bool CheckDescription(const std::string& description, std::vector<std::string>* warnings, std::string* error);

}  // namespace movie_tool
}  // namespace kelo
