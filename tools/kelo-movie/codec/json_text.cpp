/*
 * Renders a rapidjson value as indented JSON text for dumps. Append walks the tree recursively and
 * indents objects and nested arrays by two spaces per level, while empty arrays and arrays of
 * scalars stay on one line. Keys and strings are escaped by rapidjson's own Writer, and integers
 * print exactly. Every other number goes to AppendFloat, which looks for the fewest digits that
 * read back to the same float32. JsonText adds the final newline.
 */
#include "tools/kelo-movie/codec/json_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace kelo {
namespace movie_tool {

namespace {

using rapidjson::Value;

// A throwaway Writer escapes quotes, backslashes and control characters the way rapidjson does,
// and the text it appends includes the surrounding quotes.
void AppendString(const Value& v, std::string* out) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(v.GetString(), v.GetStringLength());
    out->append(buffer.GetString(), buffer.GetSize());
}

// Every double here holds a float32; the shortest decimal that converts back to the same bits keeps dumps readable.
void AppendFloat(double d, std::string* out) {
    // The comparison is done in float32, so a double that differs from its float only below float
    // precision prints as that float. Zero keeps its sign, so -0.0 survives a round trip, while +0
    // prints as "0".
    const float f = static_cast<float>(d);
    if (f == 0.0f) {
        out->append(std::signbit(f) ? "-0.0" : "0");
        return;
    }
    char buf[40];
    // Whole values below 1e15 print with no exponent or fraction, e.g. 3.0 gives "3". The bound
    // keeps %.0f output well inside the 40-byte buffer.
    if (std::fabs(d) < 1e15 && std::floor(d) == d) {
        std::snprintf(buf, sizeof buf, "%.0f", d);
        out->append(buf);
        return;
    }
    // Tries 1, 2, ... significant digits. For example, 0.1f held as 0.100000001490116 already
    // gives "0.1" at one digit, because strtod("0.1") narrows to the same float bits. If nothing
    // matches, the 17-digit attempt stays in buf.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, d);
        const float back = static_cast<float>(std::strtod(buf, nullptr));
        // memcmp compares bit patterns rather than float values.
        if (std::memcmp(&back, &f, sizeof f) == 0) break;
    }
    out->append(buf);
}

bool IsPlain(const Value& v) { return !v.IsObject() && !v.IsArray(); }

void Append(const Value& v, int indent, std::string* out) {
    if (v.IsObject()) {
        if (v.MemberCount() == 0) {
            out->append("{}");
            return;
        }
        out->append("{\n");
        for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
            out->append(static_cast<size_t>(indent + 2), ' ');
            AppendString(it->name, out);
            out->append(": ");
            Append(it->value, indent + 2, out);
            if (it + 1 != v.MemberEnd()) out->push_back(',');
            out->push_back('\n');
        }
        out->append(static_cast<size_t>(indent), ' ');
        out->push_back('}');
    } else if (v.IsArray()) {
        bool plain = true;
        // A single object or array element is enough to make the whole list multi-line.
        for (const Value& e : v.GetArray()) plain = plain && IsPlain(e);
        if (v.Empty() || plain) {
            out->push_back('[');
            for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
                if (i) out->append(", ");
                Append(v[i], indent, out);
            }
            out->push_back(']');
            return;
        }
        out->append("[\n");
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
            out->append(static_cast<size_t>(indent + 2), ' ');
            Append(v[i], indent + 2, out);
            if (i + 1 != v.Size()) out->push_back(',');
            out->push_back('\n');
        }
        out->append(static_cast<size_t>(indent), ' ');
        out->push_back(']');
    } else if (v.IsString()) {
        AppendString(v, out);
    } else if (v.IsBool()) {
        out->append(v.GetBool() ? "true" : "false");
    } else if (v.IsNull()) {
        out->append("null");
    } else if (v.IsUint64()) {
        out->append(std::to_string(v.GetUint64()));
    } else if (v.IsInt64()) {
        out->append(std::to_string(v.GetInt64()));
    } else {
        AppendFloat(v.GetDouble(), out);
    }
}

}  // namespace

std::string JsonText(const Value& value) {
    std::string out;
    Append(value, 0, &out);
    out.push_back('\n');
    return out;
}

}  // namespace movie_tool
}  // namespace kelo
