// The json module: Lua tables to and from JSON text, JSON files, keyed payloads, and a few byte helpers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

#include "engine/context.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "script/libs/json_builtin_key.h"
#include "script/libs/json_codec.h"
#include "script/libs/key_scramble.h"
#include "engine/log_problem.h"
#include "lua/lua_protected.h"
#include "script/libs/replace_file.h"
#include "script/libs/write_nesting.h"
#include "script/lua/script_modules.h"

namespace {

// The reader's input: the text, read where it is, with each string decoded at the start of `strings_`, a buffer as
// long as the text (a decoded string is never longer than its source), which the handler has read before the next
// string comes. In RapidJSON's in-place mode the reader then writes a string's bytes with plain stores, where its
// own stack would check its room and grow a byte at a time; and the same few bytes of the buffer stay in the cache.
struct JsonTextStream {
    typedef char Ch;
    const Ch* src_;
    const Ch* head_;
    Ch* strings_;
    Ch* dst_;
    Ch Peek() const { return *src_; }
    Ch Take() { return *src_++; }
    size_t Tell() const { return size_t(src_ - head_); }
    Ch* PutBegin() { return dst_ = strings_; }
    void Put(Ch c) { *dst_++ = c; }
    size_t PutEnd(Ch* begin) { return size_t(dst_ - begin); }
    void Flush() {}
};

}  // namespace

namespace rapidjson {
// The reader works on a copy of the stream, as it does on a StringStream.
template <>
struct StreamTraits<JsonTextStream> {
    enum { copyOptimization = 1 };
};
}  // namespace rapidjson

#if defined(__GNUC__)
#define KELO_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KELO_ALWAYS_INLINE inline
#endif

namespace kelo {

namespace {

constexpr char kJsonParseTooDeep[] = "LuaJson_ParseNode : recursion too deep";
constexpr char kJsonWriteTooDeep[] = "LuaToJsonValue : recursion too deep";
constexpr char kJsonWriteTooDeepNested[] = "LuaToJsonValue : recursion too deep (nested in another write)";
constexpr char kJsonWriteCycle[] = "LuaToJsonValue : table contains itself";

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

// Length of the text up to its first zero byte, given that there is one at `length`. Only a \u0000 escape puts
// one earlier. The reader has just stored the text a byte at a time, so it is read back a byte at a time too (wider
// loads would wait for the stores to drain).
inline size_t TextLength(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && text[i]) ++i;
    return i;
}

// Builds the tables straight from the reader's events, with no document in between. The values of an open
// container wait on the Lua stack above a slot reserved for its table; when the container ends, the table is made
// at its final size and filled, so it is never rehashed. Nulls leave their entry absent. It runs inside a protected
// call: a Lua error (only out of memory here) unwinds through the reader, whose storage belongs to the caller's
// frame, so nothing leaks.
class LuaTableBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LuaTableBuilder> {
public:
    explicit LuaTableBuilder(lua_State* L) : L_(L) { open_.reserve(32); }

    // Call inside the protected call, before parsing `source`, a text of `textLength` bytes: the stack as it is
    // then, and the string cache's slots above it, stay below everything built. A stack too full for the cache
    // parses without it.
    void Begin(size_t textLength, const JsonTextStream& source) {
        source_ = &source;
        sourceBegin_ = source.src_;
        sourceEnd_ = source.src_ + textLength;
        if (textLength >= kCacheFrom && lua_checkstack(L_, kCacheSize + kReserveChunk)) {
            cacheSlot_ = lua_gettop(L_) + 1;
            for (int i = 0; i < kCacheSize; ++i) lua_pushnil(L_);
            for (CacheEntry& e : cache_) e.length = kNoEntry;
            std::memset(older_, 0, sizeof(older_));
        }
        bottom_ = top_ = reserved_ = lua_gettop(L_);
    }
    // Drops the cache's slots from under the value on top.
    void End() {
        if (!cacheSlot_) return;
        lua_replace(L_, cacheSlot_);
        lua_settop(L_, cacheSlot_);
    }

    bool Null() {
        if (open_.empty()) return true;
        Container& c = open_.back();
        if (!c.array) {  // the member's name goes too
            lua_pop(L_, 1);
            --top_;
            return true;
        }
        // A null still takes its index in an array.
        c.plain = false;
        if (!Reserve(1)) return false;
        lua_pushnil(L_);
        return Pushed();
    }
    bool Bool(bool b) {
        if (!Reserve(1)) return false;
        lua_pushboolean(L_, b);
        return Pushed();
    }
    bool Int(int i) { return Integer(i); }
    bool Uint(unsigned u) { return Integer(u); }
    bool Int64(int64_t i) { return Integer(i); }
    bool Uint64(uint64_t u) {
        // Integers beyond int64 become floats, as every fraction does.
        if (u > uint64_t(INT64_MAX)) return Double(double(u));
        return Integer(int64_t(u));
    }
    bool Double(double d) {
        if (!Reserve(1)) return false;
        lua_pushnumber(L_, d);
        return Pushed();
    }
    // The reader ends every string with a zero byte; like a C string, the text stops at the first one.
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (!Reserve(1)) return false;
        int64_t hex;
        if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && ParseHexInteger(text, &hex)) {
            lua_pushinteger(L_, hex);
        } else if (const char* source = Unescaped(length)) {
            PushString(source, length, kValueCache, kValueSets);
        } else {
            PushString(text, TextLength(text, length), kValueCache, kValueSets);
        }
        return Pushed();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (!Reserve(2)) return false;
        int64_t key;
        Container& c = open_.back();
        if (text[0] >= '1' && text[0] <= '9' && ParseIntegerKey(text, &key)) {
            lua_pushinteger(L_, key);
            c.plain = false;
        } else {
            const char* source = Unescaped(length);
            const char* name = source ? source : text;
            const size_t n = source ? length : TextLength(text, length);
            const uint64_t signature = PushString(name, n, kNameCache, kNameSets);
            if (c.distinct) NoteName(c, signature);
        }
        ++top_;
        return true;
    }
    bool StartObject() { return Open(false); }
    bool StartArray() { return Open(true); }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool EndArray(rapidjson::SizeType) { return Close(); }

    bool tooDeep() const { return tooDeep_; }
    bool rootIsTable() const { return rootIsTable_; }

private:
    // Values waiting above their containers' slots, all levels together, before the innermost container is moved
    // into its table early: a huge array or object never needs more stack than this.
    static constexpr int kPendingLimit = 1 << 15;
    static constexpr int kReserveChunk = 256;
    // Objects with more members than this are filled in document order.
    static constexpr size_t kDistinctMax = 32;

    // Short strings come again and again (member names above all), and Lua interns each one it is handed: it hashes
    // the text and walks a chain of its string table, mostly cache misses in a large state. The builder keeps the
    // last strings it made in stack slots below the values, in sets of two indexed by their bytes, and pushes a copy
    // of the slot when the same bytes come again: the same interned string Lua would have found. Small texts, whose
    // strings mostly come once, skip it.
    static constexpr size_t kCacheFrom = 4096;   // the shortest text that uses the cache
    static constexpr size_t kCachedLength = 16;  // the longest string cached
    static constexpr int kNameSets = 64;
    static constexpr int kValueSets = 128;
    static_assert((kNameSets & (kNameSets - 1)) == 0 && (kValueSets & (kValueSets - 1)) == 0,
                  "a set is picked by masking the hash");
    static constexpr int kNameCache = 0;  // the first set of each kind
    static constexpr int kValueCache = kNameSets;
    static constexpr int kCacheSize = 2 * (kNameSets + kValueSets);
    static constexpr uint32_t kNoEntry = ~0u;
    struct CacheEntry {
        uint64_t low, high;  // the bytes, zero-padded
        uint32_t length;
    };

    // The bytes of a string the reader has just decoded, read in the text itself when the string has no escape (so
    // no zero byte either); null otherwise. The reader has just stored its copy a byte at a time, and the wider loads
    // of hashing and comparing would wait for those stores, which costs more than the rest of a short string's work.
    // The reader parses each string from a copy of the stream it was given, which stays at the string's opening
    // quote until the handler returns. An escape makes a string shorter than its source, so the source byte just past
    // its length is then no closing quote, or an escaped one.
    static_assert(rapidjson::StreamTraits<JsonTextStream>::copyOptimization,
                  "the reader parses a string from a copy of the stream");
    const char* Unescaped(size_t length) const {
        const char* quote = source_->src_;
        if (quote[0] == '"' && quote[length + 1] == '"' && quote[length] != '\\') return quote + 1;
        return nullptr;
    }

    // The first `length` bytes (at most 16) of `text`, zero-padded. Within the text, two whole words are loaded and
    // masked: copying the bytes with narrower stores and loading them back as words would wait for those stores.
    void LoadPadded(const char* text, size_t length, uint64_t (&bytes)[2]) const {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        const uintptr_t at = reinterpret_cast<uintptr_t>(text);
        if (at >= reinterpret_cast<uintptr_t>(sourceBegin_) && at + 16 <= reinterpret_cast<uintptr_t>(sourceEnd_)) {
            std::memcpy(&bytes[0], text, 8);
            std::memcpy(&bytes[1], text + 8, 8);
            if (length < 8) {
                bytes[0] &= (uint64_t(1) << (8 * length)) - 1;
                bytes[1] = 0;
            } else if (length < 16) {
                bytes[1] &= (uint64_t(1) << (8 * (length - 8))) - 1;
            }
            return;
        }
#endif
        bytes[0] = bytes[1] = 0;
        std::memcpy(bytes, text, length);
    }

    // `first` and `sets` pick the kind: kNameCache and kNameSets, or kValueCache and kValueSets. Returns a
    // signature of the string, the same for equal strings within one parse.
    // Inlined into its two callers, where `first` and `sets` are constants; a call of its own spent a fifth of
    // its instructions saving and restoring registers.
    KELO_ALWAYS_INLINE uint64_t PushString(const char* text, size_t length, int first, int sets) {
        if (length > kCachedLength || !cacheSlot_) {
            lua_pushlstring(L_, text, length);
            const auto byte = [text](size_t i) { return uint64_t(uint8_t(text[i])); };
            if (length == 0) return 0;
            return (byte(0) | byte(length / 2) << 8 | byte(length - 1) << 16) ^ uint64_t(length) << 24;
        }
        uint64_t bytes[2];
        LoadPadded(text, length, bytes);
        const uint64_t hash = (bytes[0] ^ (bytes[1] * 0x9E3779B97F4A7C15ull) ^ length) * 0xC2B2AE3D27D4EB4Full;
        const int set = first + int(uint32_t(hash >> 32) & uint32_t(sets - 1));
        for (int way = 0; way < 2; ++way) {
            const CacheEntry& e = cache_[2 * set + way];
            if (e.length == length && e.low == bytes[0] && e.high == bytes[1]) {
                lua_pushvalue(L_, cacheSlot_ + 2 * set + way);
                older_[set] = uint8_t(1 - way);
                return hash;
            }
        }
        const int index = 2 * set + older_[set];
        lua_pushlstring(L_, text, length);
        lua_copy(L_, -1, cacheSlot_ + index);
        cache_[index] = CacheEntry{bytes[0], bytes[1], uint32_t(length)};
        older_[set] = uint8_t(1 - older_[set]);
        return hash;
    }

    struct Container {
        int slot;      // stack index of the container's table (nil until the table is made)
        size_t names;  // an object's first entry in names_
        bool array;
        bool plain;        // no null in an array, no integer key in an object: sized exactly
        bool distinct;     // an object's member names are known to differ
        bool table;        // the table exists (made early by a flush)
        lua_Integer last;  // an array's last index already stored in the table
    };

    // Equal names have equal signatures (PushString's); while all the signatures in an object differ, so do its
    // names, and its members can be stored in any order.
    void NoteName(Container& c, uint64_t signature) {
        const size_t end = names_.size();
        if (end - c.names >= kDistinctMax) {
            c.distinct = false;
            return;
        }
        for (size_t i = c.names; i < end; ++i) {
            if (names_[i] == signature) {
                c.distinct = false;
                return;
            }
        }
        names_.push_back(signature);
    }
    KELO_ALWAYS_INLINE bool Integer(int64_t i) {
        if (!Reserve(1)) return false;
        lua_pushinteger(L_, lua_Integer(i));
        return Pushed();
    }
    // Makes sure `count` more values fit on the stack; a stack that cannot grow counts as nesting too deep.
    bool Reserve(int count) {
        if (top_ + count <= reserved_) return true;
        if (!lua_checkstack(L_, count + kReserveChunk)) {
            tooDeep_ = true;
            return false;
        }
        reserved_ = top_ + count + kReserveChunk;
        return true;
    }
    bool Open(bool array) {
        // The root table counts as depth 1.
        if (open_.size() + 1 > size_t(kJsonMaxDepth) || !Reserve(1)) {
            tooDeep_ = true;
            return false;
        }
        if (open_.empty()) rootIsTable_ = true;
        lua_pushnil(L_);
        // Field by field: a whole Container built on the stack and copied in would be stored in small pieces and
        // loaded back in wide ones, which waits for the stores.
        open_.emplace_back();
        Container& c = open_.back();
        c.slot = ++top_;
        c.names = names_.size();
        c.array = array;
        c.plain = true;
        c.distinct = true;
        c.table = false;
        c.last = 0;
        return true;
    }
    // The table takes the container's slot, which is where the parent expects its value.
    bool Close() {
        Container& c = open_.back();
        const int count = top_ - c.slot;
        if (!c.table) {
            if (!c.plain) {
                // The same steps as storing each value as it came, so the table ends up laid out as it always was.
                lua_createtable(L_, 0, 0);
            } else if (c.array) {
                lua_createtable(L_, count, 0);
            } else {
                lua_createtable(L_, 0, count / 2);
            }
            lua_replace(L_, c.slot);
            if (c.plain && (c.array || c.distinct)) {
                // Every index is present, or no name comes twice, so the order of the stores does not matter:
                // take the values off the top.
                if (c.array) {
                    for (int i = count; i > 0; --i) lua_rawseti(L_, c.slot, i);
                } else {
                    for (int i = count; i > 0; i -= 2) lua_rawset(L_, c.slot);
                }
                top_ = c.slot;
            }
        }
        if (!Store(c)) return false;
        if (!c.array) names_.resize(c.names);
        open_.pop_back();
        return Placed();
    }
    bool Pushed() {
        ++top_;
        return Placed();
    }
    bool Placed() {
        if (top_ - bottom_ > kPendingLimit && !open_.empty()) {
            Container& c = open_.back();
            if (!c.table) {
                lua_createtable(L_, 0, 0);
                lua_replace(L_, c.slot);
                c.table = true;
            }
            return Store(c);
        }
        return true;
    }
    // Moves the waiting values of the innermost container into its table in document order (a later duplicate
    // member wins).
    bool Store(Container& c) {
        if (top_ == c.slot) return true;
        if (!Reserve(2)) return false;
        if (c.array) {
            for (int i = c.slot + 1; i <= top_; ++i) {
                ++c.last;
                if (!c.plain && lua_type(L_, i) == LUA_TNIL) continue;
                lua_pushvalue(L_, i);
                lua_rawseti(L_, c.slot, c.last);
            }
        } else {
            for (int i = c.slot + 1; i < top_; i += 2) {
                lua_pushvalue(L_, i);
                lua_pushvalue(L_, i + 1);
                lua_rawset(L_, c.slot);
            }
        }
        lua_settop(L_, c.slot);
        top_ = c.slot;
        return true;
    }

    lua_State* L_;
    const JsonTextStream* source_ = nullptr;  // the stream the reader was given
    const char* sourceBegin_ = nullptr;       // the text's bytes (before its final zero)
    const char* sourceEnd_ = nullptr;
    std::vector<Container> open_;
    std::vector<uint64_t> names_;  // signatures of the member names of the open objects, outermost first
    CacheEntry cache_[kCacheSize];
    uint8_t older_[kNameSets + kValueSets];  // per set, the way to replace next
    int cacheSlot_ = 0;            // stack index of the cache's first slot; 0 without a cache
    int bottom_ = 0;               // stack top when parsing began
    int top_ = 0;                  // the stack top, tracked without asking Lua
    int reserved_ = 0;             // highest stack index known to fit
    bool tooDeep_ = false;
    bool rootIsTable_ = false;
};

struct ParseJob {
    const char* text;
    size_t length;  // bytes of the buffer (the text ends at its first zero)
    char* strings;  // length + 1 bytes, where each decoded string is written in turn
    rapidjson::Reader* reader;
    LuaTableBuilder* builder;
    bool parsed;
};

// Protected: parses the text onto the stack. Returns the root table, or nil when the text is no object or array
// or does not parse (the job says which).
int ProtectedParse(lua_State* L) {
    auto* job = static_cast<ParseJob*>(lua_touserdata(L, 1));
    const int top = lua_gettop(L);
    JsonTextStream stream{job->text, job->text, job->strings, job->strings};
    job->builder->Begin(job->length, stream);
    job->parsed = !job->reader->Parse<rapidjson::kParseInsituFlag>(stream, *job->builder).IsError();
    if (!job->parsed || !job->builder->rootIsTable()) {
        lua_settop(L, top);
        lua_pushnil(L);
        return 1;
    }
    job->builder->End();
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

// Parses zero-terminated JSON text (in a buffer of `length` bytes before the zero) and converts it.
Result ParseText(lua_State* L, const char* text, size_t length) {
    std::unique_ptr<char[]> strings(new (std::nothrow) char[length + 1]);
    if (!strings) {
        lua_pushliteral(L, "not enough memory");
        return {Outcome::kLuaError, nullptr};
    }
    rapidjson::Reader reader;
    LuaTableBuilder builder(L);
    ParseJob job{text, length, strings.get(), &reader, &builder, false};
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
            return luaL_error(L, "stack overflow (%s)", kJsonParseTooDeep);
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
    return ParseText(L, bytes.get(), size);
}

// ---- Lua to JSON -----------------------------------------------------------------------------------------------

// The writers' output: a growing byte buffer held by the caller's frame, so it outlives any Lua error raised
// while it fills; the payload is finished in it and copied out once.
class OutputBuffer {
public:
    typedef char Ch;

    explicit OutputBuffer(lua_State* L) : L_(L) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;
    ~OutputBuffer() { std::free(data_); }

    void Put(char c) {
        Reserve(1);
        data_[size_++] = c;
    }
    void PutUnsafe(char c) { data_[size_++] = c; }
    void Flush() {}
    void Reserve(size_t count) {
        if (capacity_ - size_ < count) Grow(count);
    }
    // Adds `count` bytes (reserved earlier, when outside a protected call) and returns the start of the buffer.
    uint8_t* Extend(size_t count) {
        Reserve(count);
        size_ += count;
        return reinterpret_cast<uint8_t*>(data_);
    }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(data_); }
    size_t size() const { return size_; }

private:
    void Grow(size_t count) {
        size_t capacity = capacity_ ? capacity_ : 1024;
        while (capacity - size_ < count) capacity *= 2;
        char* data = static_cast<char*>(std::realloc(data_, capacity));
        if (!data) luaL_error(L_, "not enough memory");
        data_ = data;
        capacity_ = capacity;
    }

    lua_State* L_;
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// The writers reserve room once per string and then store bytes unchecked.
inline void PutReserve(OutputBuffer& out, size_t count) { out.Reserve(count); }
inline void PutUnsafe(OutputBuffer& out, char c) { out.PutUnsafe(c); }

using CompactWriter = rapidjson::Writer<OutputBuffer>;
using PrettyWriter = rapidjson::PrettyWriter<OutputBuffer>;

// One walk over a table, through the iterator its __pairs metamethod returns (asked once per table) or lua_next.
// Next is like lua_next: with a key on top, it pushes the next key and value and returns true, or pops the key and
// returns false at the end. The iterator is called with the table itself and the previous key.
class TableWalk {
public:
    TableWalk(lua_State* L, int table) : L_(L), table_(table) {
        if (luaL_callmeta(L, table, "__pairs")) iterator_ = lua_gettop(L);
    }
    bool Next() {
        if (!iterator_) return lua_next(L_, table_) != 0;
        lua_pushvalue(L_, iterator_);
        lua_pushvalue(L_, table_);
        lua_pushvalue(L_, -3);
        lua_call(L_, 2, 2);
        lua_remove(L_, -3);
        if (lua_isnil(L_, -2)) {
            lua_pop(L_, 2);
            return false;
        }
        return true;
    }
    // Drops the iterator once the walk is over.
    void End() {
        if (iterator_) lua_pop(L_, 1);
    }

private:
    lua_State* L_;
    int table_;
    int iterator_ = 0;
};

// Whether the key at `index` can index an array: a positive integral number, or a string that reads as one.
bool IndexKey(lua_State* L, int index, lua_Number* k) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING) {
        // No text that Lua reads as a number starts with a letter ("inf" and "nan" are refused), and member names
        // mostly do, so they skip the conversion.
        const char first = lua_tostring(L, index)[0];
        if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_') return false;
    } else if (type != LUA_TNUMBER) {
        return false;
    }
    int isNumber = 0;
    *k = lua_tonumberx(L, index, &isNumber);
    return isNumber && *k >= 1 && *k == std::floor(*k);
}

template <class Writer>
struct EncodeJob {
    Writer* writer;
    OutputBuffer* out;
    bool encipher;  // room for the cipher's padding and trailer is reserved while errors are still caught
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
            // Floats with an integral value in int64's range are written as integers.
            int integral = 0;
            const lua_Integer i = lua_tointegerx(L, index, &integral);
            if (integral) return w.Int64(i);
            return w.Double(lua_tonumber(L, index));  // NaN and infinities are rejected
        }
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            int64_t hex;
            if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && ParseHexInteger(text, &hex)) {
                return w.Int64(hex);
            }
            return w.String(text, static_cast<rapidjson::SizeType>(TextLength(text, length)));
        }
        case LUA_TTABLE:
            return EncodeTable(L, job, index);
        default:
            return w.Null();
    }
}

// Writes the entries 1..count, missing ones as null.
template <class Writer>
bool EncodeElements(lua_State* L, EncodeJob<Writer>& job, int index, lua_Integer count) {
    Writer& w = *job.writer;
    if (!w.StartArray()) return false;
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_geti(L, index, i);
        if (!EncodeValue(L, job, -1)) return false;
        lua_pop(L, 1);
    }
    return w.EndArray();
}

// Writes the members as the walk meets them, starting with the pair on the stack when there is one. Keys that are
// neither strings nor numbers are left out with their values.
template <class Writer>
bool EncodeMembers(lua_State* L, EncodeJob<Writer>& job, TableWalk& walk, bool pairOnStack) {
    Writer& w = *job.writer;
    if (!w.StartObject()) return false;
    for (bool more = pairOnStack; more; more = walk.Next()) {
        const char* name;
        size_t length = 0;
        char number[64];
        if (lua_type(L, -2) == LUA_TSTRING) {
            name = lua_tolstring(L, -2, &length);
            length = TextLength(name, length);
        } else {
            name = las_tostring(L, -2, number);
            if (name) length = std::strlen(name);
        }
        if (name) {
            if (!w.Key(name, static_cast<rapidjson::SizeType>(length))) return false;
            if (!EncodeValue(L, job, -1)) return false;
        }
        lua_pop(L, 1);
    }
    return w.EndObject();
}

// A table is an array when every key can index one and the largest is at most 100 + twice the number of entries;
// else an object. A first key that cannot index an array settles it as the walk begins, so an object is written in
// the same walk; otherwise the keys are counted first.
template <class Writer>
bool EncodeTable(lua_State* L, EncodeJob<Writer>& job, int index) {
    index = lua_absindex(L, index);
    const void* self = lua_topointer(L, index);
    for (int i = 0; i < job.depth; ++i) {
        if (job.path[i] == self) luaL_error(L, "%s", kJsonWriteCycle);
    }
    if (job.depth >= kJsonMaxDepth) luaL_error(L, "%s", kJsonWriteTooDeep);
    if (!EnterWriteLevel()) luaL_error(L, "%s", kJsonWriteTooDeepNested);
    luaL_checkstack(L, 32, kJsonWriteTooDeep);
    job.path[job.depth++] = self;

    TableWalk walk(L, index);
    bool written;
    lua_Number k;
    lua_pushnil(L);
    if (!walk.Next()) {
        written = job.writer->StartArray() && job.writer->EndArray();
    } else if (!IndexKey(L, -2, &k)) {
        written = EncodeMembers(L, job, walk, true);
    } else {
        lua_Number entries = 1, largest = k;
        bool array = true;
        lua_pop(L, 1);
        while (walk.Next()) {
            entries += 1;
            if (array) {
                if (!IndexKey(L, -2, &k)) {
                    array = false;
                } else if (k > largest) {
                    largest = k;
                }
            }
            lua_pop(L, 1);
        }
        if (array && largest > 100 + 2 * entries) array = false;
        if (array) {
            written = EncodeElements(L, job, index, static_cast<lua_Integer>(largest));
        } else {
            lua_pushnil(L);
            written = EncodeMembers(L, job, walk, walk.Next());
        }
    }
    if (!written) return false;
    walk.End();
    --job.depth;
    LeaveWriteLevel();
    return true;
}

// Protected: argument 1 is the job, argument 2 the table.
template <class Writer>
int ProtectedEncode(lua_State* L) {
    auto* job = static_cast<EncodeJob<Writer>*>(lua_touserdata(L, 1));
    job->rejected = !EncodeTable(L, *job, 2);
    if (!job->rejected && job->encipher) {
        const size_t length = job->out->size();
        job->out->Reserve(JsonCipherSize(length) - length);
    }
    return 0;
}

template <class Writer>
int RunEncode(lua_State* L, int table, Writer* writer, OutputBuffer& out, bool encipher, bool& accepted) {
    EncodeJob<Writer> job;
    job.writer = writer;
    job.out = &out;
    job.encipher = encipher;
    job.rejected = true;
    job.depth = 0;
    WriteNestingScope levels;
    lua_pushvalue(L, table);
    const int status = RunProtected(L, ProtectedEncode<Writer>, &job, 1, 0);
    accepted = status == LUA_OK && !job.rejected;
    return status;
}

// Builds in `out` the payload of the table at `table`: pretty JSON without a key, compact JSON scrambled in "xor"
// mode, else compact JSON enciphered. An empty key enciphers nothing (it could not be read back) and gives the plain
// form. Returns the lua_pcall status of the conversion (the error value is then on the stack).
int BuildPayload(lua_State* L, int table, const char* key, const char* mode, OutputBuffer& out, bool& accepted) {
    const bool scramble = key && mode && std::strcmp(mode, "xor") == 0;
    const bool plain = !key || (!scramble && !*key);
    int status;
    if (plain) {
        PrettyWriter writer(out);
        writer.SetIndent('\t', 1);
        status = RunEncode(L, table, &writer, out, false, accepted);
    } else {
        CompactWriter writer(out);
        status = RunEncode(L, table, &writer, out, !scramble, accepted);
    }
    if (status != LUA_OK || !accepted || plain) return status;
    const size_t length = out.size();
    if (scramble) {
        ScrambleBytes(out.bytes(), length, key);
    } else {
        JsonEncipherInPlace(out.Extend(JsonCipherSize(length) - length), length, key);
    }
    return LUA_OK;
}

int EncodeImpl(lua_State* L, const char* key, const char* mode) {
    OutputBuffer payload(L);
    bool accepted = false;
    const int status = BuildPayload(L, 1, key, mode, payload, accepted);
    if (status != LUA_OK) return status;
    if (!accepted) {
        lua_pushnil(L);
        return LUA_OK;
    }
    return PushBytesProtected(L, payload.bytes(), payload.size());
}

int WriteFileImpl(lua_State* L, const char* path, const char* key, const char* mode, const char* backup, bool& ok) {
    OutputBuffer payload(L);
    bool accepted = false;
    ok = false;
    const int status = BuildPayload(L, 1, key, mode, payload, accepted);
    if (status != LUA_OK) return status;
    if (!accepted) {
        LogProblem("json.writeFile:%s: the table holds a value JSON cannot hold", path);
        return status;
    }
    std::string why;
    ok = WriteFileReplacing(path, payload.bytes(), payload.size(), backup, &why);
    if (!ok) LogProblem("json.writeFile:%s: %s", path, why.c_str());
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
    const Result result = ParseText(L, key ? copy : text, length);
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
