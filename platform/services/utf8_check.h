#pragma once
// Whether bytes are well-formed UTF-8 text: replies to scripts carry text only when they are.
#include <string>

// The UTF-8 check of response text: overlong forms, surrogates and code points past U+10FFFF are invalid.
bool IsValidUtf8(const std::string& bytes);
