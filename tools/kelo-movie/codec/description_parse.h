#pragma once
// Parses description text exactly (numbers read to the nearest double).
#include <string>

#include <rapidjson/document.h>

namespace kelo {
namespace movie_tool {

// Parse errors are left in `doc` with their offsets into `description`.
void ParseDescription(const std::string& description, rapidjson::Document* doc);

}  // namespace movie_tool
}  // namespace kelo
