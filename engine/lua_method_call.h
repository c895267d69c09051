#pragma once
// Asks a table's method for a translated string (the label lookup through the global onFindLanguage).
#include <string>

struct lua_State;

namespace kelo {

// When the value at the index is a table whose field `method` is a function: calls it protected (script message
// handler) as t:method(text) with one result. True, with the result in `out`, when that result is a string.
bool CallMethodWithString(lua_State* L, int index, const char* method, const char* text, std::string* out);

}  // namespace kelo
