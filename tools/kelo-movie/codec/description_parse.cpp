#include "tools/kelo-movie/codec/description_parse.h"

#include <cctype>

namespace kelo {
namespace movie_tool {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the digit at i (> 0) starts a number rather than continuing a token.
bool StartsNumber(const std::string& text, size_t i) {
    const char before = text[i - 1];
    if (before == '-') return i < 2 || (text[i - 2] != 'e' && text[i - 2] != 'E');
    return !IsDigit(before) && before != '.' && before != '+' && !std::isalpha(static_cast<unsigned char>(before));
}

// RapidJSON 1.1.0's exact number reader counts the leading zeros of a zero significand (undefined behaviour) when
// the power of ten is beyond its fast path, as in 0e95 or a zero with more than 22 decimals. Such a number is zero
// whatever its exponent and its count of zeros, so the exponent and the decimals after the first are blanked out;
// offsets into the text stay the same for error messages.
std::string WithoutZeroExponents(const std::string& text) {
    std::string out = text;
    bool inString = false;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (!IsDigit(c) || (i > 0 && !StartsNumber(out, i))) continue;
        size_t j = i;
        bool zero = true;
        for (; j < out.size() && (IsDigit(out[j]) || out[j] == '.'); ++j)
            if (out[j] != '0' && out[j] != '.') zero = false;
        // A zero's exponent, when it has digits (a bare e is refused as before).
        size_t exponentEnd = j;
        if (zero && j < out.size() && (out[j] == 'e' || out[j] == 'E')) {
            size_t k = j + 1;
            if (k < out.size() && (out[k] == '+' || out[k] == '-')) ++k;
            if (k < out.size() && IsDigit(out[k])) {
                while (k < out.size() && IsDigit(out[k])) ++k;
                exponentEnd = k;
            }
        }
        const bool bareExponent = zero && j < out.size() && (out[j] == 'e' || out[j] == 'E') && exponentEnd == j;
        // The zeros of a fraction after its first, unless a bare exponent follows them; whatever else follows the
        // number (even a second point) still stands after a blank and is read or refused as before.
        if (!bareExponent && i + 1 < out.size() && out[i] == '0' && out[i + 1] == '.') {
            size_t k = i + 2;
            while (k < out.size() && out[k] == '0') ++k;
            if (k - i > 3 && (k == out.size() || !IsDigit(out[k])))
                for (size_t m = i + 3; m < k; ++m) out[m] = ' ';
        }
        for (size_t m = j; m < exponentEnd; ++m) out[m] = ' ';
        i = j - 1;
    }
    return out;
}

}  // namespace

void ParseDescription(const std::string& description, rapidjson::Document* doc) {
    const std::string text = WithoutZeroExponents(description);
    doc->Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
}

}  // namespace movie_tool
}  // namespace kelo
