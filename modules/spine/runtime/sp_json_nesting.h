#pragma once
// Skeleton files are parsed without recursion and with a nesting bound: RapidJSON's default parser recurses once per
// level, so a deep enough file would run off the end of the C stack.
#include <rapidjson/document.h>

#include <string>

namespace spine::rt {

// Deepest object/array nesting a skeleton file may have (the format itself needs under ten levels).
constexpr unsigned kMaxJsonNesting = 1000;

// Parses `text` into `doc`. False on a parse error or a deeper nesting, with the reason and its offset in `error`.
bool parseJsonBounded(rapidjson::Document& doc, const char* text, std::string* error);

}  // namespace spine::rt
