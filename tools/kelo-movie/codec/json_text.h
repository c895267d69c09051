#pragma once
// Readable JSON text for descriptions: two-space indent, lists of plain values on one line, and float32 values in the
// fewest digits that read back to the same float.
#include <string>

#include <rapidjson/document.h>

namespace kelo {
namespace movie_tool {

std::string JsonText(const rapidjson::Value& value);

}  // namespace movie_tool
}  // namespace kelo
