#include "tools/kelo-movie/codec/description_parse.h"

#include <cctype>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

#include <rapidjson/reader.h>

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

// A zero is zero whatever its exponent, even one beyond a double's range (0E400), so the exponent is blanked out;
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
        if (zero && j < out.size() && (out[j] == 'e' || out[j] == 'E')) {
            size_t k = j + 1;
            if (k < out.size() && (out[k] == '+' || out[k] == '-')) ++k;
            if (k < out.size() && IsDigit(out[k])) {
                while (k < out.size() && IsDigit(out[k])) ++k;
                for (size_t m = j; m < k; ++m) out[m] = ' ';
            }
        }
        i = j - 1;
    }
    return out;
}

// RapidJSON 1.1.0's exact number reader has undefined behaviour on inputs it should refuse or round (the leading zeros
// of a zero significand are counted, as in 0e95; a power of ten far below the smallest double overflows an int, as in
// a fraction of hundreds of zeros before a digit). The reader hands the numbers over as text, checked for their syntax
// and range as before, and this handler reads them: integers as RapidJSON does (Uint64 up to 2^64 - 1, Int64 down to
// -2^63, the same values and flags in the document as its Int and Uint), everything else to the nearest double with
// the C library's exact conversion.
class NumbersRead {
public:
    explicit NumbersRead(rapidjson::Document& doc) : doc_(doc) {}

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned u) { return doc_.Uint(u); }
    bool Int64(int64_t i) { return doc_.Int64(i); }
    bool Uint64(uint64_t u) { return doc_.Uint64(u); }
    bool Double(double d) { return doc_.Double(d); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
    bool StartObject() { return doc_.StartObject(); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
    bool EndObject(rapidjson::SizeType members) { return doc_.EndObject(members); }
    bool StartArray() { return doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return doc_.EndArray(elements); }

    // `text` is a JSON number the reader has checked, ending in a zero byte.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const bool minus = text[0] == '-';
        uint64_t magnitude = 0;
        bool integer = true;
        for (rapidjson::SizeType i = minus ? 1 : 0; i < length && integer; ++i) {
            const unsigned digit = unsigned(text[i] - '0');
            if (digit > 9 || magnitude > (UINT64_MAX - digit) / 10) {
                integer = false;  // a fraction, an exponent, or more than 64 bits
            } else {
                magnitude = magnitude * 10 + digit;
            }
        }
        if (integer && !minus) return doc_.Uint64(magnitude);
        if (integer && magnitude <= uint64_t(INT64_MAX) + 1) return doc_.Int64(int64_t(~magnitude + 1));
        return doc_.Double(strtod_l(text, nullptr, CLocale()));
    }

private:
    // Numbers are read with a point, whatever locale the process runs in.
    static locale_t CLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }

    rapidjson::Document& doc_;
};

constexpr unsigned kSyntax = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

}  // namespace

void ParseDescription(const std::string& description, rapidjson::Document* doc) {
    const std::string text = WithoutZeroExponents(description);
    bool parsed = false;
    auto read = [&](rapidjson::Document& target) {
        rapidjson::Reader reader;
        rapidjson::MemoryStream bytes(text.data(), text.size());
        NumbersRead handler(target);
        parsed = !reader.Parse<kSyntax>(bytes, handler).IsError();
        return parsed;
    };
    doc->Populate(read);
    // A text the reader refuses is refused again by the document's own parse with the same syntax rules, which
    // records the error and its offset where callers look for them; no number is converted on that way.
    if (!parsed) doc->Parse<kSyntax>(text.data(), text.size());
}

}  // namespace movie_tool
}  // namespace kelo
