#pragma once
// Checks of a description that the byte format cannot express: keyframe scripts must compile, and fields or
// keyframe parts that the engine never shows are worth a warning before anyone runs the game.
#include <string>
#include <vector>

namespace kelo {
namespace movie_tool {

// `description` must already build (BuildMovie succeeded). Fills `warnings` with one line, starting with the JSON
// path, per keyframe script that does not compile (naming its scene or symbol, layer and keyframe) and per field or
// keyframe part that has no effect. A script that does not compile is only a warning: the player reports it when
// the keyframe runs and goes on, and a movie may carry one on purpose. False (with `error`) for a description that
// does not parse.
bool CheckDescription(const std::string& description, std::vector<std::string>* warnings, std::string* error);

}  // namespace movie_tool
}  // namespace kelo
