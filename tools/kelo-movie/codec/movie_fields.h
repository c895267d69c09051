#pragma once
// Record fields to and from their JSON form, with the JSON path in every complaint about a description.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "tools/kelo-movie/codec/movie_layout.h"

namespace kelo {
namespace movie_tool {

using JsonAllocator = rapidjson::Document::AllocatorType;

// Symbol tags whose records the description spells out field by field.
constexpr uint32_t kLabelTag = 0x4D414200u;
constexpr uint32_t kPolylineTag = 0x5E4C4900u;

struct CodecError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what);

std::string PathKey(const std::string& path, const char* key);
std::string PathIndex(const std::string& path, size_t index);

// The names by which a description may refer to symbols: the first symbol of a name gives its id, and an id is
// shown as a name only when that name leads back to the same id.
class SymbolNames {
public:
    void Add(uint32_t id, const std::string* plain_name);
    bool IdFor(const std::string& name, uint32_t* id) const;
    bool NameFor(uint64_t value, std::string* name) const;

private:
    std::map<std::string, uint32_t> id_by_name_;
    std::map<uint32_t, std::string> name_by_id_;  // empty: the first symbol of that id has no plain name
};

const rapidjson::Value* Member(const rapidjson::Value& object, const char* key);
const rapidjson::Value& RequireObject(const rapidjson::Value& value, const std::string& path);
const rapidjson::Value& RequireArray(const rapidjson::Value& value, const std::string& path);
// Every key must belong to one of the tables or to the extra names.
void CheckKeys(const rapidjson::Value& object, const std::string& path, std::initializer_list<FieldTable> tables,
               std::initializer_list<const char*> extra);

void FieldFromJson(const Field& field, const rapidjson::Value& value, const std::string& path, uint8_t* record,
                   const SymbolNames& names);
void FieldsFromJson(FieldTable table, const rapidjson::Value& object, const std::string& path, uint8_t* record,
                    const SymbolNames& names);
rapidjson::Value FieldToJson(const Field& field, const uint8_t* record, JsonAllocator& alloc, const SymbolNames& names);
void FieldsToJson(FieldTable table, const uint8_t* record, rapidjson::Value& object, JsonAllocator& alloc,
                  const SymbolNames& names);

uint64_t UnsignedFromJson(const rapidjson::Value& value, const std::string& path, uint64_t max);
int64_t SignedFromJson(const rapidjson::Value& value, const std::string& path, int64_t min, int64_t max);
float FloatFromJson(const rapidjson::Value& value, const std::string& path);
rapidjson::Value FloatToJson(float value, JsonAllocator& alloc);

// Byte strings: a JSON string is its UTF-8 text, {"hex": "..."} gives any bytes.
std::vector<uint8_t> BytesFromJson(const rapidjson::Value& value, const std::string& path);
rapidjson::Value BytesToJson(const uint8_t* bytes, size_t size, JsonAllocator& alloc);  // text when valid UTF-8
rapidjson::Value HexToJson(const uint8_t* bytes, size_t size, JsonAllocator& alloc);
bool IsUtf8(const uint8_t* bytes, size_t size);
// A fixed character array as plain text: NUL-terminated within its size, zeros after the NUL, valid UTF-8.
bool PlainText(const uint8_t* bytes, size_t size, std::string* text);

}  // namespace movie_tool
}  // namespace kelo
