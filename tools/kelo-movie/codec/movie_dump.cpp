// Movie file to description.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/kelo-movie/codec/json_text.h"
#include "tools/kelo-movie/codec/movie_codec.h"
#include "tools/kelo-movie/codec/movie_fields.h"

namespace kelo {
namespace movie_tool {

namespace {

using rapidjson::Value;

// Always eight uppercase hex digits, e.g. 42 gives "0x0000002A".
std::string Hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

class MovieDumper {
public:
    // The bytes are only borrowed, so `data` must outlive the dumper. Values are built in the
    // document's allocator.
    MovieDumper(const uint8_t* data, size_t size, rapidjson::Document* doc)
        : data_(data), size_(size), doc_(*doc), alloc_(doc->GetAllocator()) {}

    // Reads in the same order MovieBuilder writes: header, libraries, symbol records, symbol
    // bodies, then scenes. The loop bounds come from the header's three counts.
    void Dump() {
        const std::string path = "$";
        doc_.SetObject();
        const uint8_t* header = Take(kHeaderSize, "the header", path);
        const uint32_t libraries = GetU32(header + kHeaderLibraryCount);
        const uint32_t symbols = GetU32(header + kHeaderSymbolCount);
        const uint32_t scenes = GetU32(header + kHeaderSceneCount);
        Value h(rapidjson::kObjectType);
        FieldsToJson(HeaderFields(), header, h, alloc_, names_);
        doc_.AddMember("header", h, alloc_);

        Value libs(rapidjson::kArrayType);
        for (uint32_t i = 0; i < libraries; ++i) {
            const uint8_t* r = Take(kLibrarySize, "a library reference", PathIndex("$.libraries", i));
            Value lib(rapidjson::kObjectType);
            FieldsToJson(LibraryFields(), r, lib, alloc_, names_);
            libs.PushBack(lib, alloc_);
        }
        doc_.AddMember("libraries", libs, alloc_);

        doc_.AddMember("symbols", Symbols(symbols), alloc_);

        Value list(rapidjson::kArrayType);
        for (uint32_t i = 0; i < scenes; ++i) list.PushBack(Timeline(PathIndex("$.scenes", i)), alloc_);
        doc_.AddMember("scenes", list, alloc_);

        // The whole input must be used up. Leftover bytes are reported, because build would not
        // reproduce them.
        if (pos_ != size_)
            Fail(Where(path), std::to_string(size_ - pos_) + " bytes follow the last scene (a movie has no trailer)");
    }

private:
    std::string Where(const std::string& path) const { return "offset " + std::to_string(pos_) + " (" + path + ")"; }

    const uint8_t* Peek(size_t n, const char* what, const std::string& path) const {
        // Compares the remaining size instead of computing pos_ + n, so a huge n cannot overflow.
        // pos_ never passes size_, because Take advances only after Peek succeeds.
        if (size_ - pos_ < n)
            Fail(Where(path), std::string("file ends inside ") + what + " (" + std::to_string(n) + " bytes needed, " +
                                  std::to_string(size_ - pos_) + " left)");
        return data_ + pos_;
    }

    const uint8_t* Take(size_t n, const char* what, const std::string& path) {
        const uint8_t* p = Peek(n, what, path);
        pos_ += n;
        return p;
    }

    // Every symbol record is read first, and its name registered in names_, before any record is
    // turned into JSON or any body is read. Each record's start offset is kept for error messages,
    // since pos_ has moved on by the time it is checked.
    Value Symbols(uint32_t count) {
        struct Entry {
            const uint8_t* record;
            size_t offset;
        };
        std::vector<Entry> records;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string path = PathIndex("$.symbols", i);
            const size_t at = pos_;
            const uint8_t* r = Take(kSymbolSize, "a symbol record", path);
            records.push_back({r, at});
            std::string name;
            const bool plain = PlainText(r + kSymbolName, kSymbolNameSize, &name);
            names_.Add(GetU32(r + kSymbolId), plain ? &name : nullptr);
        }
        Value list(rapidjson::kArrayType);
        for (uint32_t i = 0; i < count; ++i) {
            const std::string path = PathIndex("$.symbols", i);
            const uint8_t* r = records[i].record;
            const uint32_t type = GetU32(r + kSymbolType);
            const bool local = GetU32(r + kSymbolLibrary) == 0;
            Value s(rapidjson::kObjectType);
            // A type without a name is kept as a number for a library symbol but is an error for a
            // symbol defined here, which mirrors the build's check.
            if (const char* name = SymbolTypeName(type)) {
                s.AddMember("type", Value(rapidjson::StringRef(name)), alloc_);
            } else if (local) {
                Fail("offset " + std::to_string(records[i].offset) + " (" + path + ")",
                     "symbol type " + std::to_string(type) + " is not 0-3");
            } else {
                s.AddMember("type", Value(type), alloc_);
            }
            FieldsToJson(SymbolFields(), r, s, alloc_, names_);
            if (local) {
                if (type == kMovieClipSymbol) {
                    s.AddMember("timeline", Timeline(PathKey(path, "timeline")), alloc_);
                } else {
                    const std::string fp = PathKey(path, "file");
                    // A body is a one-byte length followed by that many bytes of file name.
                    const uint8_t n = *Take(1, "a symbol body", fp);
                    const uint8_t* name = Take(n, "a symbol body's file name", fp);
                    s.AddMember("file", BytesToJson(name, n, alloc_), alloc_);
                }
            }
            list.PushBack(s, alloc_);
        }
        return list;
    }

    Value Timeline(const std::string& path) {
        const uint8_t* r = Take(kTimelineSize, "a timeline record", path);
        Value t(rapidjson::kObjectType);
        FieldsToJson(TimelineFields(), r, t, alloc_, names_);
        const uint32_t count = GetU32(r + kTimelineLayerCount);
        Value layers(rapidjson::kArrayType);
        for (uint32_t i = 0; i < count; ++i) layers.PushBack(Layer(PathIndex(PathKey(path, "layers"), i)), alloc_);
        t.AddMember("layers", layers, alloc_);
        return t;
    }

    Value Layer(const std::string& path) {
        const uint8_t* r = Take(kLayerSize, "a layer record", path);
        Value l(rapidjson::kObjectType);
        FieldsToJson(LayerFields(), r, l, alloc_, names_);
        const uint32_t count = GetU32(r + kLayerKeyframeCount);
        Value keyframes(rapidjson::kArrayType);
        for (uint32_t i = 0; i < count; ++i)
            keyframes.PushBack(Keyframe(PathIndex(PathKey(path, "keyframes"), i)), alloc_);
        l.AddMember("keyframes", keyframes, alloc_);
        return l;
    }

    Value Keyframe(const std::string& path) {
        const uint8_t* r = Take(kKeyframeSize, "a keyframe record", path);
        Value k(rapidjson::kObjectType);
        FieldsToJson(KeyframeFields(), r, k, alloc_, names_);
        Value sound(rapidjson::kObjectType);
        FieldsToJson(SoundFields(), r, sound, alloc_, names_);
        // "sound" is always written as an object, even when all its fields are defaults.
        k.AddMember("sound", sound, alloc_);

        const uint32_t count = GetU32(r + kKeyframeElementCount);
        Value elements(rapidjson::kArrayType);
        for (uint32_t i = 0; i < count; ++i)
            elements.PushBack(Element(PathIndex(PathKey(path, "elements"), i)), alloc_);
        k.AddMember("elements", elements, alloc_);

        const std::string pp = PathKey(path, "path");
        const uint32_t path_count = GetU32(r + kKeyframePathCount);
        const uint8_t* p = Take(path_count, "the path bytes", pp);
        // Pairs are shown only when the byte count is a multiple of 4, e.g. FF FF 02 00 becomes
        // [-1, 2]. Any other length is shown as hex, so the bytes still round-trip.
        if (path_count % 4 == 0) {
            Value pairs(rapidjson::kArrayType);
            for (uint32_t i = 0; i < path_count; i += 4) {
                Value pair(rapidjson::kArrayType);
                pair.PushBack(static_cast<int>(static_cast<int16_t>(GetU16(p + i))), alloc_);
                pair.PushBack(static_cast<int>(static_cast<int16_t>(GetU16(p + i + 2))), alloc_);
                pairs.PushBack(pair, alloc_);
            }
            k.AddMember("path", pairs, alloc_);
        } else {
            k.AddMember("path", HexToJson(p, path_count, alloc_), alloc_);
        }

        const std::string sp = PathKey(path, "script");
        const uint32_t script_count = GetU32(r + kKeyframeScriptCount);
        const uint8_t* s = Take(script_count, "the script", sp);
        k.AddMember("script", BytesToJson(s, script_count, alloc_), alloc_);
        return k;
    }

    Value Element(const std::string& path) {
        // The header is peeked rather than taken, because the length it holds covers these 8 bytes
        // too.
        const uint8_t* head = Peek(kMinElementSize, "an element's length and tag", path);
        const uint32_t length = GetU32(head + kElementLength);
        const uint32_t tag = GetU32(head + kElementTag);
        const ElementKind* kind = FindElementKind(tag);
        if (!kind) Fail(Where(path), "unknown element tag " + Hex32(tag));
        if (length < kMinElementSize)
            Fail(Where(path), "an element record of " + std::to_string(length) + " bytes (at least 8)");
        const uint8_t* bytes = Take(length, "an element record", path);
        // The record is read into a buffer of the kind's size, filled with defaults first. For
        // example, a 20-byte record of a 40-byte kind shows bytes 20 to 39 as defaults, and a
        // 44-byte record shows its last 4 bytes as "tail".
        std::vector<uint8_t> record(kind->length);
        DefaultElement(*kind, record.data());
        const uint32_t held = length < kind->length ? length : kind->length;
        std::memcpy(record.data(), bytes, held);

        Value e(rapidjson::kObjectType);
        e.AddMember("type", Value(rapidjson::StringRef(kind->name)), alloc_);
        e.AddMember("length", length, alloc_);
        FieldsToJson(ElementFields(), record.data(), e, alloc_, names_);
        FieldsToJson(kind->fields, record.data(), e, alloc_, names_);
        if (length > kind->length) e.AddMember("tail", BytesToJson(bytes + held, length - held, alloc_), alloc_);

        // In a record too short to hold the extra count, the count comes from the defaults.
        const uint32_t extra_count = GetU32(record.data() + kElementExtraCount);
        const uint8_t* extra = Take(extra_count, "an element's extra bytes", PathKey(path, "extra"));
        // Shown as text only when the single NUL is the last byte and the rest is UTF-8. For
        // example, 48 69 00 gives "Hi", and anything else falls back to raw bytes.
        if (kind->tag == kLabelTag && extra_count > 0 && extra[extra_count - 1] == 0 &&
            !std::memchr(extra, 0, extra_count - 1) && IsUtf8(extra, extra_count - 1)) {
            e.AddMember("text", Value(reinterpret_cast<const char*>(extra), extra_count - 1, alloc_), alloc_);
        } else if (kind->tag == kPolylineTag && extra_count % 8 == 0 && AllFinite(extra, extra_count)) {
            Value points(rapidjson::kArrayType);
            for (uint32_t i = 0; i < extra_count; i += 8) {
                Value pair(rapidjson::kArrayType);
                pair.PushBack(static_cast<double>(GetF32(extra + i)), alloc_);
                pair.PushBack(static_cast<double>(GetF32(extra + i + 4)), alloc_);
                points.PushBack(pair, alloc_);
            }
            e.AddMember("points", points, alloc_);
        } else {
            e.AddMember("extra", BytesToJson(extra, extra_count, alloc_), alloc_);
        }
        return e;
    }

    static bool AllFinite(const uint8_t* p, uint32_t n) {
        for (uint32_t i = 0; i < n; i += 4)
            if (!std::isfinite(GetF32(p + i))) return false;
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    rapidjson::Document& doc_;
    JsonAllocator& alloc_;
    SymbolNames names_;
};

}  // namespace

bool DumpMovie(const uint8_t* movie, size_t size, std::string* description, std::string* error) {
    rapidjson::Document doc;
    try {
        MovieDumper(movie, size, &doc).Dump();
    } catch (const CodecError& e) {
        *error = e.what();
        return false;
    }
    *description = JsonText(doc);
    return true;
}

}  // namespace movie_tool
}  // namespace kelo
