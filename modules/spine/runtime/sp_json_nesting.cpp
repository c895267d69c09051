#include "sp_json_nesting.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

namespace spine::rt {

namespace {

using rapidjson::SizeType;

// Hands every event on to the document, refusing a level past the bound.
struct NestingBound {
    rapidjson::Document& to;
    unsigned depth = 0;
    bool tooDeep = false;

    bool Null() { return to.Null(); }
    bool Bool(bool b) { return to.Bool(b); }
    bool Int(int i) { return to.Int(i); }
    bool Uint(unsigned i) { return to.Uint(i); }
    bool Int64(int64_t i) { return to.Int64(i); }
    bool Uint64(uint64_t i) { return to.Uint64(i); }
    bool Double(double d) { return to.Double(d); }
    bool RawNumber(const char* s, SizeType n, bool copy) { return to.RawNumber(s, n, copy); }
    bool String(const char* s, SizeType n, bool copy) { return to.String(s, n, copy); }
    bool Key(const char* s, SizeType n, bool copy) { return to.Key(s, n, copy); }
    bool StartObject() { return Enter() && to.StartObject(); }
    bool EndObject(SizeType members) { return Leave() && to.EndObject(members); }
    bool StartArray() { return Enter() && to.StartArray(); }
    bool EndArray(SizeType elements) { return Leave() && to.EndArray(elements); }

    bool Enter() {
        if (depth >= kMaxJsonNesting) {
            tooDeep = true;
            return false;
        }
        ++depth;
        return true;
    }
    bool Leave() {
        --depth;
        return true;
    }
};

struct BoundedParse {
    const char* text;
    rapidjson::ParseResult result;
    bool tooDeep = false;

    bool operator()(rapidjson::Document& doc) {
        NestingBound bound{doc};
        rapidjson::StringStream in(text);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(in, bound);
        tooDeep = bound.tooDeep;
        return !result.IsError();
    }
};

}  // namespace

bool parseJsonBounded(rapidjson::Document& doc, const char* text, std::string* error) {
    BoundedParse parse{text, {}};
    doc.Populate(parse);
    if (!parse.result.IsError()) return true;
    const std::string why = parse.tooDeep ? "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels"
                                          : rapidjson::GetParseError_En(parse.result.Code());
    *error = why + " at offset " + std::to_string(parse.result.Offset());
    return false;
}

}  // namespace spine::rt
