// The json module: Lua tables to and from JSON text, JSON files, keyed payloads, and a few byte helpers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/context.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "script/libs/json_builtin_key.h"
#include "script/libs/json_codec.h"
#include "script/libs/key_scramble.h"
#include "script/lua/lua_protected.h"
#include "script/libs/replace_file.h"
#include "script/lua/script_modules.h"

namespace kelo {

namespace {

constexpr char kParseTooDeep[] = "LuaJson_ParseNode : recursion too deep";
constexpr char kWriteTooDeep[] = "LuaToJsonValue : recursion too deep";
constexpr char kWriteCycle[] = "LuaToJsonValue : table contains itself";

// Text of a string or number value (numbers are formatted into `buffer` and logged); null for other types.
const char* las_tostring(lua_State* L, int index, char (&buffer)[64]) {
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
            return lua_tostring(L, index);
        case LUA_TNUMBER:
            if (lua_isinteger(L, index)) {
                std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(lua_tointeger(L, index)));
            } else {
                std::snprintf(buffer, sizeof(buffer), "%.14g", static_cast<double>(lua_tonumber(L, index)));
            }
            if (IContext* context = GetContext()) context->Log("las_tostring(%s)", buffer);
            return buffer;
        default:
            return nullptr;
    }
}

// ---- JSON to Lua -----------------------------------------------------------------------------------------------

// Builds the tables straight from the reader's events, with no document in between. Each open container is a table
// on the Lua stack, with the pending member name above it inside objects; nulls leave their entry absent. It runs
// inside a protected call: a Lua error (only out of memory here) unwinds through the reader, whose storage belongs
// to the caller's frame, so nothing leaks.
class LuaTableBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LuaTableBuilder> {
public:
    explicit LuaTableBuilder(lua_State* L) : L_(L) {}

    bool Null() {
        if (!open_.empty() && !open_.back().array) lua_pop(L_, 1);  // the member's name
        return Placed();
    }
    bool Bool(bool b) {
        lua_pushboolean(L_, b);
        return Place();
    }
    bool Int(int i) { return Integer(i); }
    bool Uint(unsigned u) { return Integer(u); }
    bool Int64(int64_t i) { return Integer(i); }
    bool Uint64(uint64_t u) {
        // Integers beyond int64 become floats, as every fraction does.
        if (u > uint64_t(INT64_MAX)) {
            lua_pushnumber(L_, lua_Number(u));
            return Place();
        }
        return Integer(int64_t(u));
    }
    bool Double(double d) {
        lua_pushnumber(L_, d);
        return Place();
    }
    // The reader ends every string with a zero byte; like a C string, the text stops at the first one.
    bool String(const char* text, rapidjson::SizeType, bool) {
        int64_t hex;
        if (ParseHexInteger(text, &hex)) {
            lua_pushinteger(L_, hex);
        } else {
            lua_pushstring(L_, text);
        }
        return Place();
    }
    bool Key(const char* text, rapidjson::SizeType, bool) {
        int64_t key;
        if (ParseIntegerKey(text, &key)) {
            lua_pushinteger(L_, key);
        } else {
            lua_pushstring(L_, text);
        }
        return true;
    }
    bool StartObject() { return Open(false); }
    bool StartArray() { return Open(true); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool tooDeep() const { return tooDeep_; }
    bool rootIsTable() const { return rootIsTable_; }

private:
    struct Container {
        bool array;
        lua_Integer next;  // an array's next index
    };

    bool Integer(int64_t i) {
        lua_pushinteger(L_, lua_Integer(i));
        return Place();
    }
    bool Open(bool array) {
        // The root table counts as depth 1; each level holds a table and a name on the stack.
        if (open_.size() + 1 > size_t(kJsonMaxDepth) || !lua_checkstack(L_, 4)) {
            tooDeep_ = true;
            return false;
        }
        if (open_.empty()) rootIsTable_ = true;
        lua_newtable(L_);
        open_.push_back(Container{array, 0});
        return true;
    }
    bool Close() {
        open_.pop_back();
        return open_.empty() ? true : Place();
    }
    // Stores the value on top into the open container (a root scalar stays where it is and is dropped later).
    bool Place() {
        if (open_.empty()) return true;
        Container& c = open_.back();
        if (c.array) {
            lua_rawseti(L_, -2, ++c.next);
        } else {
            lua_rawset(L_, -3);
        }
        return true;
    }
    // A null still takes its index in an array.
    bool Placed() {
        if (!open_.empty() && open_.back().array) ++open_.back().next;
        return true;
    }

    lua_State* L_;
    std::vector<Container> open_;
    bool tooDeep_ = false;
    bool rootIsTable_ = false;
};

struct ParseJob {
    const char* text;
    rapidjson::Reader* reader;
    LuaTableBuilder* builder;
    bool parsed;
};

// Protected: parses the text onto the stack. Returns the root table, or nil when the text is no object or array
// or does not parse (the job says which).
int ProtectedParse(lua_State* L) {
    auto* job = static_cast<ParseJob*>(lua_touserdata(L, 1));
    const int top = lua_gettop(L);
    rapidjson::StringStream stream(job->text);
    job->parsed = !job->reader->Parse(stream, *job->builder).IsError();
    if (!job->parsed || !job->builder->rootIsTable()) {
        lua_settop(L, top);
        lua_pushnil(L);
        return 1;
    }
    return 1;
}

enum class Outcome {
    kTable,     // the table is on the stack
    kNil,       // nil, no message
    kFailed,    // nil and the message
    kTooDeep,   // raise the nesting error
    kLuaError,  // the error value is on the stack; raise it again
};

struct Result {
    Outcome outcome;
    const char* message;
};

// Parses zero-terminated JSON text and converts it.
Result ParseText(lua_State* L, const char* text) {
    rapidjson::Reader reader;
    LuaTableBuilder builder(L);
    ParseJob job{text, &reader, &builder, false};
    if (RunProtected(L, ProtectedParse, &job, 0, 1) != LUA_OK) return {Outcome::kLuaError, nullptr};
    if (job.parsed && builder.rootIsTable()) return {Outcome::kTable, nullptr};
    lua_pop(L, 1);
    // Nesting past the limit is reported before any other fault of the text, wherever that fault lies.
    if (builder.tooDeep() || (!job.parsed && JsonNestingDepth(text, kJsonMaxDepth) > kJsonMaxDepth))
        return {Outcome::kTooDeep, nullptr};
    if (!job.parsed) return {Outcome::kFailed, rapidjson::GetParseError_En(reader.GetParseErrorCode())};
    return {Outcome::kFailed, "ParseNode error"};
}

// Pushes the results of a Result; raises for the error outcomes. Call only with no C++ object left to destroy.
int Finish(lua_State* L, const Result& result) {
    switch (result.outcome) {
        case Outcome::kTable:
            return 1;
        case Outcome::kNil:
            lua_pushnil(L);
            return 1;
        case Outcome::kFailed:
            lua_pushnil(L);
            lua_pushstring(L, result.message);
            return 2;
        case Outcome::kTooDeep:
            return luaL_error(L, "stack overflow (%s)", kParseTooDeep);
        case Outcome::kLuaError:
            break;
    }
    return lua_error(L);
}

Result ParseFileImpl(lua_State* L, const char* path, const char* key) {
    IContext* context = GetContext();
    std::unique_ptr<zelk::IBaseFile> file(context ? context->OpenFile(path, kOpenRead) : nullptr);
    if (!file) return {Outcome::kFailed, "file not exist."};
    std::unique_ptr<char[]> bytes;
    uint32_t size = 0;
    if (!ReadWholeFile(*file, bytes, size)) return {Outcome::kNil, nullptr};
    file.reset();
    if (size == 0) return {Outcome::kFailed, "empty file"};
    if (key) JsonDescramble(reinterpret_cast<uint8_t*>(bytes.get()), size_t(size), key);
    return ParseText(L, bytes.get());
}

// ---- Lua to JSON -----------------------------------------------------------------------------------------------

// One step of a table walk (key on top, table at `table`), through __pairs when the table has one. Like lua_next:
// pushes the next key and value and returns 1, or pops the key and returns 0 at the end.
int JsonNext(lua_State* L, int table) {
    if (luaL_callmeta(L, table, "__pairs")) {
        lua_pushvalue(L, table);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 2);
        lua_remove(L, -3);
        if (lua_isnil(L, -2)) {
            lua_pop(L, 2);
            return 0;
        }
        return 1;
    }
    return lua_next(L, table);
}

template <class Writer>
struct EncodeJob {
    Writer* writer;
    bool rejected;
    int depth;
    const void* path[kJsonMaxDepth];  // the tables being written, outermost first
};

template <class Writer>
bool EncodeTable(lua_State* L, EncodeJob<Writer>& job, int index);

template <class Writer>
bool EncodeValue(lua_State* L, EncodeJob<Writer>& job, int index) {
    Writer& w = *job.writer;
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            return w.Bool(lua_toboolean(L, index) != 0);
        case LUA_TNUMBER: {
            if (lua_isinteger(L, index)) return w.Int64(lua_tointeger(L, index));
            const double d = lua_tonumber(L, index);
            if (d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
                return w.Int64(static_cast<int64_t>(d));
            }
            return w.Double(d);  // NaN and infinities are rejected
        }
        case LUA_TSTRING: {
            const char* text = lua_tostring(L, index);
            int64_t hex;
            if (ParseHexInteger(text, &hex)) return w.Int64(hex);
            return w.String(text, static_cast<rapidjson::SizeType>(std::strlen(text)));
        }
        case LUA_TTABLE:
            return EncodeTable(L, job, index);
        default:
            return w.Null();
    }
}

template <class Writer>
bool EncodeTable(lua_State* L, EncodeJob<Writer>& job, int index) {
    index = lua_absindex(L, index);
    const void* self = lua_topointer(L, index);
    for (int i = 0; i < job.depth; ++i) {
        if (job.path[i] == self) luaL_error(L, "%s", kWriteCycle);
    }
    if (job.depth >= kJsonMaxDepth) luaL_error(L, "%s", kWriteTooDeep);
    luaL_checkstack(L, 32, kWriteTooDeep);
    job.path[job.depth++] = self;

    // An array when every key is a positive integral number (or a string that reads as one) and the largest is at
    // most 100 + twice the number of entries.
    lua_Number entries = 0, largest = 0;
    bool array = true;
    lua_pushnil(L);
    while (JsonNext(L, index)) {
        entries += 1;
        if (array) {
            const int keyType = lua_type(L, -2);
            int isNumber = 0;
            const lua_Number k =
                (keyType == LUA_TNUMBER || keyType == LUA_TSTRING) ? lua_tonumberx(L, -2, &isNumber) : 0;
            if (!isNumber || !(k >= 1) || k != std::floor(k)) {
                array = false;
            } else if (k > largest) {
                largest = k;
            }
        }
        lua_pop(L, 1);
    }
    if (array && largest > 100 + 2 * entries) array = false;

    Writer& w = *job.writer;
    if (array) {
        if (!w.StartArray()) return false;
        const lua_Integer count = static_cast<lua_Integer>(largest);
        for (lua_Integer i = 1; i <= count; ++i) {
            lua_geti(L, index, i);
            if (!EncodeValue(L, job, -1)) return false;
            lua_pop(L, 1);
        }
        if (!w.EndArray()) return false;
    } else {
        if (!w.StartObject()) return false;
        lua_pushnil(L);
        while (JsonNext(L, index)) {
            char number[64];
            const char* name = las_tostring(L, -2, number);
            if (name) {
                if (!w.Key(name, static_cast<rapidjson::SizeType>(std::strlen(name)))) return false;
                if (!EncodeValue(L, job, -1)) return false;
            }
            lua_pop(L, 1);
        }
        if (!w.EndObject()) return false;
    }
    --job.depth;
    return true;
}

// Protected: argument 1 is the job, argument 2 the table.
template <class Writer>
int ProtectedEncode(lua_State* L) {
    auto* job = static_cast<EncodeJob<Writer>*>(lua_touserdata(L, 1));
    job->rejected = !EncodeTable(L, *job, 2);
    return 0;
}

template <class Writer>
int RunEncode(lua_State* L, int table, Writer* writer, bool& accepted) {
    EncodeJob<Writer> job;
    job.writer = writer;
    job.rejected = true;
    job.depth = 0;
    lua_pushvalue(L, table);
    const int status = RunProtected(L, ProtectedEncode<Writer>, &job, 1, 0);
    accepted = status == LUA_OK && !job.rejected;
    return status;
}

// Builds the payload of the table at `table`: pretty JSON without a key, compact JSON scrambled in "xor" mode, else
// compact JSON enciphered. An empty key enciphers nothing (it could not be read back) and gives the plain form.
// Returns the lua_pcall status of the conversion (the error value is then on the stack).
int BuildPayload(lua_State* L, int table, const char* key, const char* mode, std::string& payload, bool& accepted) {
    const bool scramble = key && mode && std::strcmp(mode, "xor") == 0;
    const bool plain = !key || (!scramble && !*key);
    rapidjson::StringBuffer text;
    int status;
    if (plain) {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(text);
        writer.SetIndent('\t', 1);
        status = RunEncode(L, table, &writer, accepted);
    } else {
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        status = RunEncode(L, table, &writer, accepted);
    }
    if (status != LUA_OK || !accepted) return status;
    const size_t length = text.GetSize();
    if (plain || scramble) {
        payload.assign(text.GetString(), length);
        if (scramble) ScrambleBytes(reinterpret_cast<uint8_t*>(&payload[0]), length, key);
    } else {
        payload.resize(JsonCipherSize(length));
        JsonEncipher(text.GetString(), length, key, reinterpret_cast<uint8_t*>(&payload[0]));
    }
    return LUA_OK;
}

int EncodeImpl(lua_State* L, const char* key, const char* mode) {
    std::string payload;
    bool accepted = false;
    const int status = BuildPayload(L, 1, key, mode, payload, accepted);
    if (status != LUA_OK) return status;
    if (!accepted) {
        lua_pushnil(L);
        return LUA_OK;
    }
    return PushBytesProtected(L, payload.data(), payload.size());
}

int WriteFileImpl(lua_State* L, const char* path, const char* key, const char* mode, const char* backup, bool& ok) {
    std::string payload;
    bool accepted = false;
    ok = false;
    const int status = BuildPayload(L, 1, key, mode, payload, accepted);
    if (status != LUA_OK || !accepted) return status;
    ok = WriteFileReplacing(path, payload.data(), payload.size(), backup);
    return LUA_OK;
}

// ---- Functions -------------------------------------------------------------------------------------------------

int json_parseFile(lua_State* L) {
    const char* path = luaL_checkstring(L, 1);
    const char* key = luaL_optstring(L, 2, nullptr);
    lua_settop(L, 2);
    return Finish(L, ParseFileImpl(L, path, key));
}

int json_writeFile(lua_State* L) {
    if (!lua_istable(L, 1)) return luaL_error(L, "checktable");
    const char* path = luaL_checkstring(L, 2);
    const char* key = luaL_optstring(L, 3, nullptr);
    const char* mode = luaL_optstring(L, 4, nullptr);
    // Argument 5, a flag, has no effect.
    const char* backup = luaL_optstring(L, 6, nullptr);
    lua_settop(L, 6);
    bool ok = false;
    if (WriteFileImpl(L, path, key, mode, backup, ok) != LUA_OK) return lua_error(L);
    lua_pushboolean(L, ok);
    return 1;
}

int json_decode(lua_State* L) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    lua_settop(L, 2);
    char number[64];
    const char* key = las_tostring(L, 2, number);
    // Lua strings end in a zero byte, so an unkeyed text is parsed where it is. A keyed one is descrambled in a copy
    // that lives in Lua memory, so nothing leaks whatever Lua raises.
    char* copy = nullptr;
    if (key) {
        copy = static_cast<char*>(lua_newuserdatauv(L, length + 1, 0));
        std::memcpy(copy, text, length);
        copy[length] = 0;
        JsonDescramble(reinterpret_cast<uint8_t*>(copy), length, key);
    }
    const Result result = ParseText(L, key ? copy : text);
    if (result.outcome == Outcome::kFailed || result.outcome == Outcome::kNil) {
        lua_pushnil(L);
    } else {
        Finish(L, result);
    }
    if (!key) return 1;
    lua_pushlstring(L, copy, length);
    return 2;
}

int json_encode(lua_State* L) {
    if (!lua_istable(L, 1)) return luaL_error(L, "checktable");
    luaL_optstring(L, 2, nullptr);
    const char* key = luaL_optstring(L, 3, nullptr);
    const char* mode = luaL_optstring(L, 4, nullptr);
    lua_settop(L, 4);
    if (EncodeImpl(L, key, mode) != LUA_OK) return lua_error(L);
    return 1;
}

void StoreLE(uint8_t* out, uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out[i] = uint8_t(value >> (8 * i));
}

int json_crc32(lua_State* L) {
    const uint32_t start = static_cast<uint32_t>(luaL_optinteger(L, 2, 0));
    uint8_t bytes[8];
    uint32_t crc;
    switch (lua_type(L, 1)) {
        case LUA_TBOOLEAN:
            StoreLE(bytes, lua_toboolean(L, 1) ? 1 : 0, 4);
            crc = Crc32(start, bytes, 4);
            break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, 1, &length);
            crc = Crc32(start, text, length);
            break;
        }
        case LUA_TNUMBER: {
            const double d = lua_tonumber(L, 1);
            uint64_t bits;
            std::memcpy(&bits, &d, sizeof(bits));
            StoreLE(bytes, bits, 8);
            crc = Crc32(start, bytes, 8);
            break;
        }
        default:
            StoreLE(bytes, reinterpret_cast<uintptr_t>(lua_topointer(L, 1)), 8);
            crc = Crc32(start, bytes, 8);
            break;
    }
    lua_pushinteger(L, lua_Integer(crc));
    return 1;
}

int json_bdecode(lua_State* L) {
    size_t length = 0;
    const char* data = lua_tolstring(L, 1, &length);
    if (!data) length = 0;
    luaL_Buffer buffer;
    auto* bytes = reinterpret_cast<uint8_t*>(luaL_buffinitsize(L, &buffer, length));
    if (length) std::memcpy(bytes, data, length);
    luaL_pushresultsize(&buffer, BlockDecode(bytes, length, BuiltinBlowfish()));
    return 1;
}

int json_bencode(lua_State* L) {
    size_t length = 0;
    const char* data = lua_tolstring(L, 1, &length);
    if (!data) length = 0;
    const size_t total = BlockEncodeSize(length);
    luaL_Buffer buffer;
    auto* bytes = reinterpret_cast<uint8_t*>(luaL_buffinitsize(L, &buffer, total));
    BlockEncode(reinterpret_cast<const uint8_t*>(data), length, bytes, BuiltinBlowfish());
    luaL_pushresultsize(&buffer, total);
    return 1;
}

// The part of `text` from `offset` on; an offset outside the string reads as the empty string.
const char* Tail(const char* text, size_t length, lua_Integer offset) {
    return (offset >= 0 && lua_Unsigned(offset) <= length) ? text + offset : "";
}

int json_strncmp(lua_State* L) {
    size_t length = 0;
    const char* a = luaL_checklstring(L, 1, &length);
    const char* b = luaL_checkstring(L, 2);
    const lua_Integer offset = luaL_checkinteger(L, 3);
    const lua_Integer count = luaL_checkinteger(L, 4);
    lua_pushinteger(L, std::strncmp(Tail(a, length, offset), b, size_t(count)));
    return 1;
}

int json_strcmp(lua_State* L) {
    size_t length = 0;
    const char* a = luaL_checklstring(L, 1, &length);
    const char* b = luaL_checkstring(L, 2);
    const lua_Integer offset = luaL_checkinteger(L, 3);
    lua_pushinteger(L, std::strcmp(Tail(a, length, offset), b));
    return 1;
}

const luaL_Reg kJsonFunctions[] = {
    {"parseFile", json_parseFile}, {"writeFile", json_writeFile},
    {"decode", json_decode},       {"encode", json_encode},
    {"crc32", json_crc32},         {"bdecode", json_bdecode},
    {"bencode", json_bencode},     {"strncmp", json_strncmp},
    {"strcmp", json_strcmp},       {nullptr, nullptr},
};

}  // namespace

int luaopen_json(lua_State* L) {
    luaL_newlib(L, kJsonFunctions);
    return 1;
}

}  // namespace kelo
