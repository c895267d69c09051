/*
 * Converts fixed-layout little-endian records to and from their JSON description, one Field at a
 * time. On the reading side, FieldsFromJson hands each present key to FieldFromJson. That function
 * checks the value against the field's kind and range through the *FromJson parsers and writes it
 * at the field's offset. Any rejection throws CodecError through Fail, with a dotted and bracketed
 * JSON path such as "x.canvas[2]". FieldsToJson and FieldToJson produce forms those parsers accept
 * again: numbers or "0x..." bit strings, text or {"hex": ...} byte strings, and symbol names
 * resolved through a SymbolNames filled by Add beforehand.
 */
#include "tools/kelo-movie/codec/movie_fields.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace kelo {
namespace movie_tool {

using rapidjson::Value;

// Every complaint goes through here, so the thrown message always starts with the JSON path of the
// offending value.
void Fail(const std::string& where, const std::string& what) { throw CodecError(where + ": " + what); }

// Builds child paths for messages, e.g. PathKey("header", "canvas") gives "header.canvas" and
// PathIndex of that with 2 gives "header.canvas[2]".
std::string PathKey(const std::string& path, const char* key) { return path + "." + key; }

std::string PathIndex(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

// The maps use emplace, so a repeated id or name keeps its first entry; a null or empty name still
// claims the id, which then never gets a name.
void SymbolNames::Add(uint32_t id, const std::string* plain_name) {
    name_by_id_.emplace(id, plain_name ? *plain_name : std::string());
    if (plain_name && !plain_name->empty()) id_by_name_.emplace(*plain_name, id);
}

// Leaves *id untouched when the name is unknown.
bool SymbolNames::IdFor(const std::string& name, uint32_t* id) const {
    auto it = id_by_name_.find(name);
    if (it == id_by_name_.end()) return false;
    *id = it->second;
    return true;
}

// Ids are 32-bit and nonzero here, so 0 and anything wider always stay numeric.
bool SymbolNames::NameFor(uint64_t value, std::string* name) const {
    if (value == 0 || value > 0xFFFFFFFFu) return false;
    auto it = name_by_id_.find(static_cast<uint32_t>(value));
    if (it == name_by_id_.end() || it->second.empty()) return false;
    uint32_t back = 0;
    // Only names that lead back to this same id are returned, so writing the name and reading it
    // back through IdFor yields the original value. If ids 5 and 9 both carry "hero", id 9 stays a
    // number because "hero" resolves to 5.
    if (!IdFor(it->second, &back) || back != value) return false;
    *name = it->second;
    return true;
}

// Returns null instead of throwing so callers can treat a missing key as optional.
const Value* Member(const Value& object, const char* key) {
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const Value& RequireObject(const Value& value, const std::string& path) {
    if (!value.IsObject()) Fail(path, "expected an object");
    return value;
}

const Value& RequireArray(const Value& value, const std::string& path) {
    if (!value.IsArray()) Fail(path, "expected an array");
    return value;
}

// Each member key is compared by strcmp against every key in every table and then against the
// extra names; the first key matching none of them fails with its own path.
void CheckKeys(const Value& object, const std::string& path, std::initializer_list<FieldTable> tables,
               std::initializer_list<const char*> extra) {
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        const char* key = it->name.GetString();
        bool known = false;
        for (const FieldTable& t : tables)
            for (size_t i = 0; i < t.count && !known; ++i) known = std::strcmp(t.fields[i].key, key) == 0;
        for (const char* e : extra) known = known || std::strcmp(e, key) == 0;
        if (!known) Fail(PathKey(path, key), "unknown key");
    }
}

namespace {

// Only "0x" or "0X" followed by 1 to 16 hex digits is accepted, so the shift below never loses
// bits; "0x" alone and any sign or space are rejected.
bool ParseHex(const char* text, size_t length, uint64_t* out) {
    if (length < 3 || length > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    uint64_t v = 0;
    for (size_t i = 2; i < length; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    *out = v;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Zero-pads to at least the given digit count with uppercase digits, e.g. 255 with 8 digits gives
// "0x000000FF".
std::string HexText(uint64_t v, int digits) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%0*" PRIX64, digits, v);
    return buf;
}

Value Text(const std::string& s, JsonAllocator& alloc) {
    return Value(s.data(), static_cast<rapidjson::SizeType>(s.size()), alloc);
}

}  // namespace

// Accepts a JSON non-negative integer or a hex string; fractions, negatives and booleans fail. The
// bound applies to both forms, so for a U8 field both 256 and "0x100" are rejected.
uint64_t UnsignedFromJson(const Value& value, const std::string& path, uint64_t max) {
    uint64_t v;
    if (value.IsString()) {
        if (!ParseHex(value.GetString(), value.GetStringLength(), &v))
            Fail(path, "expected a number or a \"0x...\" hex string");
    } else if (value.IsUint64()) {
        v = value.GetUint64();
    } else {
        Fail(path, "expected a non-negative integer");
    }
    if (v > max) Fail(path, "value " + std::to_string(v) + " is larger than " + std::to_string(max));
    return v;
}

// Decimal values are range-checked against min..max, while hex strings are taken as the field's
// raw two's-complement bits.
int64_t SignedFromJson(const Value& value, const std::string& path, int64_t min, int64_t max) {
    if (value.IsString()) {
        // Hex gives the bits of the field; max - min is the field's all-ones pattern.
        const uint64_t mask = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
        const uint64_t bits = UnsignedFromJson(value, path, mask);
        const uint64_t sign = (mask >> 1) + 1;
        // For I16 the mask is 0xFFFF and the sign bit 0x8000, so "0xFFFF" becomes 65535 - 65535 -
        // 1 = -1 and "0x7FFF" stays 32767.
        return (bits & sign) ? static_cast<int64_t>(bits) - static_cast<int64_t>(mask) - 1 : static_cast<int64_t>(bits);
    }
    if (!value.IsInt64()) Fail(path, "expected an integer");
    const int64_t v = value.GetInt64();
    if (v < min || v > max)
        Fail(path, "value " + std::to_string(v) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
    return v;
}

// Decimal numbers are rounded to the nearest float, and hex strings copy 32 bits unchanged.
float FloatFromJson(const Value& value, const std::string& path) {
    if (value.IsString()) {
        // Bit patterns carry what JSON numbers cannot: infinities and NaNs.
        const uint32_t bits = static_cast<uint32_t>(UnsignedFromJson(value, path, 0xFFFFFFFFu));
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    if (!value.IsNumber()) Fail(path, "expected a number (or the float's bits as \"0x...\")");
    const double d = value.GetDouble();
    // Written as a negated <= so that a NaN also fails the check.
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
        Fail(path, "number does not fit a float32");
    return static_cast<float>(d);
}

// Finite floats stay JSON numbers; infinities and NaNs become their 8-digit bit pattern, e.g.
// positive infinity gives "0x7F800000", which FloatFromJson reads back bit for bit.
Value FloatToJson(float value, JsonAllocator& alloc) {
    if (std::isfinite(value)) return Value(static_cast<double>(value));
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return Text(HexText(bits, 8), alloc);
}

// Rejects overlong forms, surrogates and code points above U+10FFFF, and also a sequence cut off
// by the end of the buffer.
bool IsUtf8(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const uint8_t c = s[i];
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Indexed by sequence length, so for example C0 80 decodes to 0, which is below the
        // two-byte minimum of 0x80 and is therefore rejected as overlong.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// An array without any NUL fails, as does a zero size, because memchr finds nothing.
bool PlainText(const uint8_t* bytes, size_t size, std::string* text) {
    const void* nul = std::memchr(bytes, 0, size);
    if (!nul) return false;
    const size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
    // Bytes after the terminator must all be zero, so "ab\0\0" reads as "ab" but "ab\0x" does not,
    // and such an array falls back to hex.
    for (size_t i = len; i < size; ++i)
        if (bytes[i] != 0) return false;
    if (!IsUtf8(bytes, len)) return false;
    text->assign(reinterpret_cast<const char*>(bytes), len);
    return true;
}

// Lowercase digits, two per byte in order, e.g. {0x0A, 0xFF} gives {"hex": "0aff"}.
Value HexToJson(const uint8_t* bytes, size_t size, JsonAllocator& alloc) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    Value object(rapidjson::kObjectType);
    object.AddMember("hex", Text(hex, alloc), alloc);
    return object;
}

Value BytesToJson(const uint8_t* bytes, size_t size, JsonAllocator& alloc) {
    if (IsUtf8(bytes, size))
        return Value(reinterpret_cast<const char*>(bytes), static_cast<rapidjson::SizeType>(size), alloc);
    return HexToJson(bytes, size, alloc);
}

// A string gives its bytes unchanged with no terminator added. The object form must hold exactly
// the "hex" key with an even number of hex digits.
std::vector<uint8_t> BytesFromJson(const Value& value, const std::string& path) {
    if (value.IsString()) {
        const uint8_t* s = reinterpret_cast<const uint8_t*>(value.GetString());
        return std::vector<uint8_t>(s, s + value.GetStringLength());
    }
    if (!value.IsObject()) Fail(path, "expected a string or {\"hex\": \"...\"}");
    CheckKeys(value, path, {}, {"hex"});
    const Value* hex = Member(value, "hex");
    if (!hex || !hex->IsString()) Fail(PathKey(path, "hex"), "expected a string of hex digits");
    const char* h = hex->GetString();
    const size_t n = hex->GetStringLength();
    if (n % 2) Fail(PathKey(path, "hex"), "odd number of hex digits");
    std::vector<uint8_t> out(n / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        const int hi = HexDigit(h[2 * i]), lo = HexDigit(h[2 * i + 1]);
        if (hi < 0 || lo < 0) Fail(PathKey(path, "hex"), "not a hex digit at position " + std::to_string(2 * i));
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return out;
}

// Writes only the field's own bytes at record + offset, and only after the value has passed its
// checks. A value that fails throws before any write, except that a bad Rect element can leave
// earlier elements already written.
void FieldFromJson(const Field& field, const Value& value, const std::string& path, uint8_t* record,
                   const SymbolNames& names) {
    uint8_t* p = record + field.offset;
    switch (field.kind) {
        case FieldKind::U8:
            *p = static_cast<uint8_t>(UnsignedFromJson(value, path, 0xFF));
            break;
        case FieldKind::I16:
            PutU16(p, static_cast<uint16_t>(SignedFromJson(value, path, INT16_MIN, INT16_MAX)));
            break;
        case FieldKind::U32:
        case FieldKind::Color:
            // Color shares the U32 path, so a color may be given as a decimal number or as the
            // "0x..." text FieldToJson writes.
            PutU32(p, static_cast<uint32_t>(UnsignedFromJson(value, path, 0xFFFFFFFFu)));
            break;
        case FieldKind::I32:
            PutU32(p, static_cast<uint32_t>(SignedFromJson(value, path, INT32_MIN, INT32_MAX)));
            break;
        case FieldKind::U64:
            PutU64(p, UnsignedFromJson(value, path, UINT64_MAX));
            break;
        case FieldKind::F32:
            PutF32(p, FloatFromJson(value, path));
            break;
        case FieldKind::Rect:
            if (!value.IsArray() || value.Size() != 4) Fail(path, "expected [x, y, width, height]");
            for (rapidjson::SizeType i = 0; i < 4; ++i) PutF32(p + 4 * i, FloatFromJson(value[i], PathIndex(path, i)));
            break;
        case FieldKind::Text: {
            const std::vector<uint8_t> bytes = BytesFromJson(value, path);
            if (value.IsString()) {
                // A string form needs room for a NUL terminator, so a 16-byte field takes at most
                // 15 bytes of text; the hex form may fill every byte.
                if (!bytes.empty() && std::memchr(bytes.data(), 0, bytes.size()))
                    Fail(path, "text holds a NUL character");
                if (bytes.size() >= field.size)
                    Fail(path, "text of " + std::to_string(bytes.size()) + " bytes does not fit (at most " +
                                   std::to_string(field.size - 1) + ")");
            } else if (bytes.size() > field.size) {
                Fail(path, std::to_string(bytes.size()) + " bytes do not fit " + std::to_string(field.size));
            }
            // Zero-filling first makes the tail after shorter input all zeros, which is the layout
            // PlainText requires to read the field back as text.
            std::memset(p, 0, field.size);
            if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
            break;
        }
        case FieldKind::Raw: {
            // Reserved bytes: a bare hex string, or {"hex": ...}.
            std::vector<uint8_t> bytes;
            if (value.IsString()) {
                // A bare string is wrapped into a temporary {"hex": ...} object, using its own
                // scratch allocator, so it is validated exactly like the object form.
                Value wrapped(rapidjson::kObjectType);
                JsonAllocator scratch;
                wrapped.AddMember("hex", Value(value.GetString(), value.GetStringLength(), scratch), scratch);
                bytes = BytesFromJson(wrapped, path);
            } else {
                bytes = BytesFromJson(value, path);
            }
            if (bytes.size() > field.size)
                Fail(path, std::to_string(bytes.size()) + " bytes do not fit " + std::to_string(field.size));
            std::memset(p, 0, field.size);
            if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
            break;
        }
        case FieldKind::SymbolRef:
            // A name must already be registered in SymbolNames; a number is stored as given across
            // all 64 bits.
            if (value.IsString()) {
                uint32_t id = 0;
                if (!names.IdFor(value.GetString(), &id))
                    Fail(path, std::string("no symbol is named \"") + value.GetString() + "\"");
                PutU64(p, id);
            } else if (value.IsUint64()) {
                PutU64(p, value.GetUint64());
            } else {
                Fail(path, "expected a symbol name or a symbol id");
            }
            break;
    }
}

// Keys absent from the object leave their bytes as they were, so a record preset by a Default*
// function keeps those values; unknown keys are not detected here.
void FieldsFromJson(FieldTable table, const Value& object, const std::string& path, uint8_t* record,
                    const SymbolNames& names) {
    for (size_t i = 0; i < table.count; ++i) {
        const Field& f = table.fields[i];
        if (const Value* v = Member(object, f.key)) FieldFromJson(f, *v, PathKey(path, f.key), record, names);
    }
}

Value FieldToJson(const Field& field, const uint8_t* record, JsonAllocator& alloc, const SymbolNames& names) {
    const uint8_t* p = record + field.offset;
    switch (field.kind) {
        case FieldKind::U8:
            return Value(static_cast<unsigned>(*p));
        case FieldKind::I16:
            // The int16_t cast sign-extends, so stored bytes FF FF come out as -1.
            return Value(static_cast<int>(static_cast<int16_t>(GetU16(p))));
        case FieldKind::U32:
            return Value(GetU32(p));
        case FieldKind::I32:
            return Value(static_cast<int32_t>(GetU32(p)));
        case FieldKind::U64:
            return Value(static_cast<uint64_t>(GetU64(p)));
        case FieldKind::Color:
            return Text(HexText(GetU32(p), 8), alloc);
        case FieldKind::F32:
            return FloatToJson(GetF32(p), alloc);
        case FieldKind::Rect: {
            Value a(rapidjson::kArrayType);
            for (int i = 0; i < 4; ++i) a.PushBack(FloatToJson(GetF32(p + 4 * i), alloc), alloc);
            return a;
        }
        case FieldKind::Text: {
            std::string text;
            // The whole fixed array is tested, so text shows as a string only when PlainText
            // accepts it, and otherwise the full array is shown as {"hex": ...}.
            if (PlainText(p, field.size, &text)) return Text(text, alloc);
            return HexToJson(p, field.size, alloc);
        }
        case FieldKind::Raw: {
            Value hex = HexToJson(p, field.size, alloc);
            // Returns only the bare hex string, the form the Raw reader accepts directly.
            return Value(hex["hex"], alloc);
        }
        case FieldKind::SymbolRef: {
            const uint64_t v = GetU64(p);
            std::string name;
            // Falls back to the number whenever NameFor cannot give a name that round-trips.
            if (names.NameFor(v, &name)) return Text(name, alloc);
            return Value(v);
        }
    }
    // Reached only by a kind that no case handles, and gives JSON null.
    return Value();
}

void FieldsToJson(FieldTable table, const uint8_t* record, Value& object, JsonAllocator& alloc,
                  const SymbolNames& names) {
    for (size_t i = 0; i < table.count; ++i) {
        const Field& f = table.fields[i];
        // The key is referenced rather than copied, so the key strings must outlive the JSON
        // value; output order follows the table order.
        object.AddMember(Value(rapidjson::StringRef(f.key)), FieldToJson(f, record, alloc, names), alloc);
    }
}

}  // namespace movie_tool
}  // namespace kelo
