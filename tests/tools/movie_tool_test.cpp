// The movie tool against itself (byte-exact round trips), against the engine's reader and writer (the same bytes
// mean the same fields), against corrupt files, and as the installed executable.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/movie_data.h"
#include "engine/movie_manager.h"
#include "engine/symbol.h"
#include "engine/base_file.h"
#include "tests/support/memory_file.h"
#include "tests/support/source_path.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_context.h"
#include "tests/tools/movie_fixtures.h"
#include "tools/kelo-movie/codec/movie_check.h"
#include "tools/kelo-movie/codec/movie_codec.h"
#include "tools/kelo-movie/codec/movie_fields.h"

namespace {

using kelo::movie_tool::BuildMovie;
using kelo::movie_tool::DumpMovie;
using rapidjson::Value;

// Builds a description with the tool's in-process builder. A failure is recorded but does not stop
// the test, and the possibly empty vector is still returned, so callers that need bytes check for
// that themselves.
std::vector<uint8_t> Build(const std::string& description) {
    std::vector<uint8_t> movie;
    std::string error;
    EXPECT_TRUE(BuildMovie(description, &movie, &error)) << error;
    return movie;
}

// Returns the full JSON form that DumpMovie writes, with every field present, or whatever text it
// left after recording a failure.
std::string Dump(const std::vector<uint8_t>& movie) {
    std::string text, error;
    EXPECT_TRUE(DumpMovie(movie.data(), movie.size(), &text, &error)) << error;
    return text;
}

// Returns the demo's own description, read from the source tree on every call.
std::string DemoDescription() { return kelo_test::ReadWholeFile(kelo_test::SourcePath("demo/movie.json")); }

// Loads through the engine's reader from a file in memory.
bool EngineLoad(const std::vector<uint8_t>& movie, kelo::MovieData* data) {
    // The buffer is given the vector's bytes directly, and movie outlives file, which ends with
    // this function.
    zelk::CFileBuffer file;
    file.SetBuffer(movie.data(), static_cast<int32_t>(movie.size()), nullptr);
    return kelo::LoadMovieData(&file, data, 0);
}

// --- reading the full description ---

const Value& At(const Value& object, const char* key) {
    // A missing key is recorded as a failure and answered with one shared null value, so the walk
    // carries on and later fields are still compared.
    static const Value kNull;
    auto it = object.FindMember(key);
    EXPECT_NE(it, object.MemberEnd()) << "the full form lacks " << key;
    return it == object.MemberEnd() ? kNull : it->value;
}

// Decodes through the tool's own JSON readers, so bytes, unsigned numbers and floats are read the
// same way the builder reads them.
std::vector<uint8_t> Bytes(const Value& v) { return kelo::movie_tool::BytesFromJson(v, "$"); }

// UINT64_MAX as the bound lets an unsigned field of any width through; a value too wide for the
// engine field then fails the EXPECT_EQ.
uint64_t U(const Value& v) { return kelo::movie_tool::UnsignedFromJson(v, "$", UINT64_MAX); }

// Signed fields are taken straight from rapidjson's 64-bit integer, without the tool's range
// checks.
int64_t I(const Value& v) { return v.GetInt64(); }

uint32_t F(const Value& v) {  // float bits, so NaNs compare
    const float f = kelo::movie_tool::FloatFromJson(v, "$");
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Packed records hold 64-bit fields at 4-byte offsets: compare copies, never references into them.
template <class T>
T Copy(T value) {
    return value;
}

// The engine-side partner of F: the same 4-byte copy, so both sides compare as uint32.
uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A fixed character array as the engine holds it: cut at the first NUL, and at most size - 1 characters.
std::string Chars(const Value& v, size_t size) {
    // Raw bytes from the description, hex objects included, are turned into a string that may hold
    // zero bytes.
    std::vector<uint8_t> b = Bytes(v);
    std::string s(b.begin(), b.end());
    // strlen on c_str stops at the first zero byte, so bytes 61 62 00 63 keep only 61 62.
    s = s.substr(0, std::strlen(s.c_str()));
    // The engine's terminator slot is then left out: with size 64, a 70-byte name keeps its first
    // 63 bytes.
    return s.substr(0, size - 1);
}

// The symbol an id refers to in the engine's table: the first whose record carries it.
kelo::ISymbol* Expected(const Value& ref, const Value& symbols, const kelo::MovieData& movie) {
    // Id 0 stands for no reference: it is the start value, and the second loop never matches it.
    uint64_t id = 0;
    if (ref.IsString()) {
        // A name picks the first symbol whose name is a string equal to it. Symbols named by hex
        // objects are skipped here.
        for (rapidjson::SizeType i = 0; i < symbols.Size(); ++i)
            if (symbols[i]["name"].IsString() && std::string(symbols[i]["name"].GetString()) == ref.GetString()) {
                id = symbols[i]["id"].GetUint();
                break;
            }
    } else {
        // A numeric reference is the id itself, so an id no symbol has, such as 999 in the rich
        // movie, ends in null.
        id = ref.GetUint64();
    }
    // Description index i is taken as engine table index i, so the answer is the engine symbol at
    // the first position carrying the id.
    for (rapidjson::SizeType i = 0; i < symbols.Size(); ++i)
        if (id != 0 && symbols[i]["id"].GetUint() == id) return movie.symbols[i];
    return nullptr;
}

// Walks the dumped full description and the engine's MovieData side by side, comparing each field
// the engine keeps. The order is header, library names, symbol records and contents, then scene
// timelines down to elements. Both objects are held by reference and must outlive the check.
class MovieCheck {
public:
    MovieCheck(const Value& doc, const kelo::MovieData& movie) : doc_(doc), movie_(movie) {}

    // Sizes are asserted before each loop, so a count mismatch ends the walk instead of indexing
    // past the engine's vectors.
    void All() {
        const Value& h = At(doc_, "header");
        const kelo::MovieHeader& mh = movie_.header;
        EXPECT_EQ(mh.length, U(At(h, "length")));
        // The dumped reserved value is a plain hex string. Wrapping it in a {"hex": ...} object
        // makes BytesFromJson read it as bytes; then the header's 4 reserved bytes are compared.
        std::vector<uint8_t> reserved = Bytes(kHex(At(h, "reserved")));
        EXPECT_EQ(0, std::memcmp(&mh.reserved, reserved.data(), 4));
        EXPECT_EQ(Bits(mh.frameRate), F(At(h, "frame_rate")));
        EXPECT_EQ(Bits(mh.timeScale), F(At(h, "time_scale")));
        EXPECT_EQ(mh.background, U(At(h, "background")));
        EXPECT_EQ(mh.fitMode, U(At(h, "fit_mode")));
        const Value& canvas = At(h, "canvas");
        // The canvas array holds x, y, width and height in that order.
        EXPECT_EQ(Bits(mh.canvasX), F(canvas[0]));
        EXPECT_EQ(Bits(mh.canvasY), F(canvas[1]));
        EXPECT_EQ(Bits(mh.canvasWidth), F(canvas[2]));
        EXPECT_EQ(Bits(mh.canvasHeight), F(canvas[3]));

        const Value& libs = At(doc_, "libraries");
        ASSERT_EQ(movie_.libraryNames.size(), libs.Size());
        for (rapidjson::SizeType i = 0; i < libs.Size(); ++i)
            EXPECT_EQ(std::string(movie_.libraryNames[i].name), Chars(At(libs[i], "name"), 256));

        const Value& symbols = At(doc_, "symbols");
        ASSERT_EQ(movie_.symbols.size(), symbols.Size());
        ASSERT_EQ(movie_.symbolRecords.size(), symbols.Size());
        for (rapidjson::SizeType i = 0; i < symbols.Size(); ++i) Symbol(symbols[i], i);

        const Value& scenes = At(doc_, "scenes");
        ASSERT_EQ(movie_.scenes.size(), scenes.Size());
        for (rapidjson::SizeType i = 0; i < scenes.Size(); ++i) Timeline(scenes[i], *movie_.scenes[i]);
    }

private:
    // Builds {"hex": text}. The static document supplies an allocator that lasts for the whole
    // run, and the text is copied into it, so the returned value stays usable after the call.
    static Value kHex(const Value& hex) {
        static rapidjson::Document holder;
        Value v(rapidjson::kObjectType);
        v.AddMember("hex", Value(hex.GetString(), holder.GetAllocator()), holder.GetAllocator());
        return v;
    }

    void Symbol(const Value& js, size_t i) {
        SCOPED_TRACE("symbol " + std::to_string(i));
        const kelo::SymbolRecord& r = movie_.symbolRecords[i];
        // Record types 0 to 3 index this table. A type written as a number in the description,
        // such as 9 in the rich movie, is compared as a number instead.
        static const char* const kTypes[] = {"image", "movieclip", "sound", "font"};
        const Value& type = At(js, "type");
        if (type.IsString()) {
            // The assertion keeps an out-of-range type from indexing past kTypes.
            ASSERT_LT(r.type, 4u);
            EXPECT_STREQ(kTypes[r.type], type.GetString());
        } else {
            EXPECT_EQ(r.type, type.GetUint());
        }
        EXPECT_EQ(r.length, U(At(js, "length")));
        EXPECT_EQ(r.id, U(At(js, "id")));
        EXPECT_EQ(r.library, U(At(js, "library")));
        EXPECT_EQ(std::string(r.name), Chars(At(js, "name"), 64));
        EXPECT_EQ(std::string(r.className), Chars(At(js, "class"), 32));
        // A symbol with a nonzero library has only its record checked here, since its content
        // comes from another movie file.
        if (r.library != 0) return;
        kelo::ISymbol* s = movie_.symbols[i];
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->record.id, r.id);
        std::string file;
        // Movie clips recurse into their timeline and return early. The three file-based kinds
        // fall through to the file name comparison below.
        switch (r.type) {
            case kelo::kSymbolMovieClip:
                Timeline(At(js, "timeline"), static_cast<kelo::CBaseSymbolMovieClip*>(s)->timeline);
                return;
            case kelo::kSymbolImage:
                file = static_cast<kelo::CBaseSymbolImage*>(s)->fileName;
                break;
            case kelo::kSymbolSound:
                file = static_cast<kelo::CBaseSymbolSound*>(s)->fileName;
                break;
            case kelo::kSymbolFont:
                file = static_cast<kelo::CBaseSymbolFont*>(s)->fileName;
                break;
        }
        const std::vector<uint8_t> want = Bytes(At(js, "file"));
        EXPECT_EQ(file, std::string(want.begin(), want.end()));
    }

    void Timeline(const Value& jt, const kelo::Timeline& t) {
        EXPECT_EQ(t.record.length, U(At(jt, "length")));
        const std::vector<uint8_t> reserved = Bytes(kHex(At(jt, "reserved")));
        // The 16 reserved bytes of a timeline record are compared as raw memory, so non-text
        // values must come back too.
        EXPECT_EQ(0, std::memcmp(t.record.reserved, reserved.data(), 16));
        const Value& layers = At(jt, "layers");
        ASSERT_EQ(t.layers.size(), layers.Size());
        for (rapidjson::SizeType i = 0; i < layers.Size(); ++i) {
            SCOPED_TRACE("layer " + std::to_string(i));
            const kelo::LayerData& l = *t.layers[i];
            EXPECT_EQ(l.record.length, U(At(layers[i], "length")));
            EXPECT_EQ(l.record.flags, U(At(layers[i], "flags")));
            // Layer names are 16-byte arrays, which hold at most 15 characters.
            EXPECT_EQ(std::string(l.record.name), Chars(At(layers[i], "name"), 16));
            const Value& frames = At(layers[i], "keyframes");
            ASSERT_EQ(l.frames.size(), frames.Size());
            for (rapidjson::SizeType k = 0; k < frames.Size(); ++k) Keyframe(frames[k], *l.frames[k]);
        }
    }

    void Keyframe(const Value& jk, const kelo::FrameData& f) {
        const kelo::KeyframeRecord& r = f.record;
        EXPECT_EQ(r.length, U(At(jk, "length")));
        EXPECT_EQ(r.duration, U(At(jk, "duration")));
        EXPECT_EQ(r.tweenType, U(At(jk, "tween")));
        // Ease is signed, so -40 in the rich movie is read with I, not U.
        EXPECT_EQ(r.easeStrength, I(At(jk, "ease")));
        EXPECT_EQ(std::string(r.label), Chars(At(jk, "label"), 16));
        const Value& js = At(jk, "sound");
        EXPECT_EQ(r.sound.length, U(At(js, "length")));
        EXPECT_EQ(r.sound.loop, U(At(js, "loop")));
        EXPECT_EQ(Bits(r.sound.volume), F(At(js, "volume")));
        // The sound record holds a pointer into the engine's symbol table. Expected turns the
        // description's name or id into the same pointer, or null when there is none.
        EXPECT_EQ(Copy(r.sound.sound), Expected(At(js, "symbol"), At(doc_, "symbols"), movie_));
        std::vector<uint8_t> reserved = Bytes(kHex(At(js, "reserved_32")));
        // The sound record's reserved areas are 4 bytes and then 8, each compared raw.
        EXPECT_EQ(0, std::memcmp(&r.sound.reserved, reserved.data(), 4));
        reserved = Bytes(kHex(At(js, "reserved_52")));
        EXPECT_EQ(0, std::memcmp(r.sound.reserved2, reserved.data(), 8));

        const Value& path = At(jk, "path");
        std::vector<uint8_t> want;
        // A path given as pairs becomes two little-endian 16-bit values per pair: [-3, 7] gives FD
        // FF 07 00, and 32767 gives FF 7F. A path given any other way, such as a hex object, is
        // raw bytes.
        if (path.IsArray()) {
            for (const Value& pair : path.GetArray())
                for (int c = 0; c < 2; ++c) {
                    const auto d = static_cast<uint16_t>(pair[c].GetInt());
                    want.push_back(static_cast<uint8_t>(d));
                    want.push_back(static_cast<uint8_t>(d >> 8));
                }
        } else {
            want = Bytes(path);
        }
        EXPECT_EQ(f.path, want);
        const std::vector<uint8_t> script = Bytes(At(jk, "script"));
        // Scripts are compared as bytes, so a hex-given script with non-text bytes must come back
        // unchanged.
        EXPECT_EQ(f.script, std::string(script.begin(), script.end()));

        const Value& elements = At(jk, "elements");
        ASSERT_EQ(f.elements.size(), elements.Size());
        for (rapidjson::SizeType i = 0; i < elements.Size(); ++i) {
            SCOPED_TRACE("element " + std::to_string(i));
            Element(elements[i], *f.elements[i]);
        }
    }

    void Element(const Value& je, const kelo::ElementHolder& h) {
        const kelo::Element& e = *h.element;
        const std::string type = At(je, "type").GetString();
        // Each loaded element has the length its tag defines, so records that state other lengths,
        // such as 120 and 140 in the rich movie, come back at that fixed length.
        EXPECT_EQ(e.length, kelo::GetElementLength(e.tag));  // whatever the file's length
        EXPECT_EQ(Bits(e.x), F(At(je, "x")));
        EXPECT_EQ(Bits(e.y), F(At(je, "y")));
        EXPECT_EQ(Bits(e.scaleX), F(At(je, "scale_x")));
        EXPECT_EQ(Bits(e.scaleY), F(At(je, "scale_y")));
        EXPECT_EQ(Bits(e.shearX), F(At(je, "shear_x")));
        EXPECT_EQ(Bits(e.shearY), F(At(je, "shear_y")));
        EXPECT_EQ(Bits(e.rotation), F(At(je, "rotation")));
        EXPECT_EQ(e.color, U(At(je, "color")));
        EXPECT_EQ(e.display, U(At(je, "display")));
        EXPECT_EQ(e.blendType, U(At(je, "blend")));
        EXPECT_EQ(e.blendColor, U(At(je, "blend_color")));
        EXPECT_EQ(e.scaleType, U(At(je, "scale_type")));
        EXPECT_EQ(e.alignFlags, U(At(je, "align")));
        EXPECT_EQ(Bits(e.alignX), F(At(je, "align_x")));
        EXPECT_EQ(Bits(e.alignY), F(At(je, "align_y")));
        EXPECT_EQ(Bits(e.originX), F(At(je, "origin_x")));
        EXPECT_EQ(Bits(e.originY), F(At(je, "origin_y")));
        EXPECT_EQ(Bits(e.offsetR), F(At(je, "offset_r")));
        EXPECT_EQ(std::string(e.name), Chars(At(je, "name"), 32));

        std::vector<uint8_t> extra;
        // The expected extra bytes follow the form the description uses. Label text gains a
        // terminating zero, so "ab" gives 61 62 00.
        if (je.HasMember("text")) {
            extra = Bytes(je["text"]);
            extra.push_back(0);
        } else if (je.HasMember("points")) {
            // Each point coordinate becomes a float bit pattern of 4 little-endian bytes, 8 bytes
            // per point, so [1.5, 2.5] gives 00 00 C0 3F 00 00 20 40.
            for (const Value& pair : je["points"].GetArray())
                for (int c = 0; c < 2; ++c) {
                    const uint32_t bits = F(pair[c]);
                    for (int b = 0; b < 4; ++b) extra.push_back(static_cast<uint8_t>(bits >> (8 * b)));
                }
        } else {
            // Any other element takes the bytes of its extra key as the dump wrote them.
            extra = Bytes(At(je, "extra"));
        }

        switch (e.tag) {
            case kelo::kTagCircle: {
                EXPECT_EQ(type, "circle");
                const auto& c = static_cast<const kelo::ElementCircle&>(e);
                EXPECT_EQ(c.thickness, I(At(je, "thickness")));
                EXPECT_EQ(c.unused, I(At(je, "unused_118")));
                EXPECT_EQ(c.lineColor, U(At(je, "line_color")));
                EXPECT_EQ(c.fillColor, U(At(je, "fill_color")));
                EXPECT_EQ(Bits(c.radius), F(At(je, "radius")));
                break;
            }
            case kelo::kTagLabel: {
                EXPECT_EQ(type, "label");
                const auto& l = static_cast<const kelo::ElementLabel&>(e);
                EXPECT_EQ(l.outlineThickness, I(At(je, "outline")));
                EXPECT_EQ(l.unused, I(At(je, "unused_118")));
                EXPECT_EQ(l.textColor, U(At(je, "text_color")));
                EXPECT_EQ(l.fillColor, U(At(je, "fill_color")));
                EXPECT_EQ(Bits(l.width), F(At(je, "width")));
                EXPECT_EQ(Bits(l.height), F(At(je, "height")));
                EXPECT_EQ(l.fontSize, I(At(je, "font_size")));
                EXPECT_EQ(l.textAlign, U(At(je, "text_align")));
                EXPECT_EQ(l.shrinkMode, U(At(je, "shrink")));
                EXPECT_EQ(l.resolution, U(At(je, "resolution")));
                EXPECT_EQ(l.unused2, U(At(je, "unused_143")));
                EXPECT_EQ(Bits(l.outlineWidth), F(At(je, "outline_width")));
                EXPECT_EQ(std::string(l.fontName), Chars(At(je, "font"), 16));
                // Extra bytes given without a final zero are expected back with one appended, so
                // 01 02 comes back as 01 02 00. An empty extra stays empty.
                if (!extra.empty() && extra.back() != 0) extra.push_back(0);  // the reader ends a label's text
                break;
            }
            case kelo::kTagLine: {
                EXPECT_EQ(type, "line");
                const auto& l = static_cast<const kelo::ElementLine&>(e);
                EXPECT_EQ(l.thickness, I(At(je, "thickness")));
                EXPECT_EQ(l.unused, I(At(je, "unused_118")));
                EXPECT_EQ(l.color, U(At(je, "line_color")));
                EXPECT_EQ(l.unused2, U(At(je, "unused_124")));
                EXPECT_EQ(Bits(l.endX), F(At(je, "end_x")));
                EXPECT_EQ(Bits(l.endY), F(At(je, "end_y")));
                break;
            }
            case kelo::kTagSymbol: {
                EXPECT_EQ(type, "symbol");
                const auto& s = static_cast<const kelo::ElementSymbol&>(e);
                // The symbol is compared as a pointer into the engine's table; Copy reads the
                // packed field by value first.
                EXPECT_EQ(Copy(s.symbol), Expected(At(je, "symbol"), At(doc_, "symbols"), movie_));
                const Value& clip = At(je, "clip");
                EXPECT_EQ(Bits(s.clipX), F(clip[0]));
                EXPECT_EQ(Bits(s.clipY), F(clip[1]));
                EXPECT_EQ(Bits(s.clipWidth), F(clip[2]));
                EXPECT_EQ(Bits(s.clipHeight), F(clip[3]));
                EXPECT_EQ(s.firstFrame, U(At(je, "first_frame")));
                EXPECT_EQ(s.playFlags, U(At(je, "play")));
                break;
            }
            case kelo::kTagTriangle: {
                EXPECT_EQ(type, "triangle");
                const auto& t = static_cast<const kelo::ElementTriangle&>(e);
                EXPECT_EQ(t.thickness, I(At(je, "thickness")));
                EXPECT_EQ(t.unused, I(At(je, "unused_118")));
                EXPECT_EQ(t.lineColor, U(At(je, "line_color")));
                EXPECT_EQ(t.fillColor, U(At(je, "fill_color")));
                EXPECT_EQ(Bits(t.x1), F(At(je, "x1")));
                EXPECT_EQ(Bits(t.y1), F(At(je, "y1")));
                EXPECT_EQ(Bits(t.x2), F(At(je, "x2")));
                EXPECT_EQ(Bits(t.y2), F(At(je, "y2")));
                break;
            }
            case kelo::kTagRectangle: {
                EXPECT_EQ(type, "rectangle");
                const auto& r = static_cast<const kelo::ElementRectangle&>(e);
                EXPECT_EQ(r.thickness, I(At(je, "thickness")));
                EXPECT_EQ(r.unused, I(At(je, "unused_118")));
                EXPECT_EQ(r.lineColor, U(At(je, "line_color")));
                EXPECT_EQ(r.fillColor, U(At(je, "fill_color")));
                EXPECT_EQ(Bits(r.width), F(At(je, "width")));
                EXPECT_EQ(Bits(r.height), F(At(je, "height")));
                break;
            }
            case kelo::kTagImage:
                EXPECT_EQ(type, "image");
                // A texture handle only means something in the running engine: the reader clears it.
                EXPECT_EQ(Copy(static_cast<const kelo::ElementImage&>(e).texture), 0u);
                break;
            case kelo::kTagPolyline: {
                EXPECT_EQ(type, "polyline");
                // The rich movie's second layer gives point_count 3 with only 8 extra bytes, so
                // the expected count is min(3, 8 / 8) = 1.
                const auto& p = static_cast<const kelo::ElementPolyline&>(e);
                EXPECT_EQ(p.thickness, I(At(je, "thickness")));
                EXPECT_EQ(p.unused, I(At(je, "unused_118")));
                EXPECT_EQ(p.color, U(At(je, "line_color")));
                EXPECT_EQ(p.unused2, U(At(je, "unused_124")));
                // The count never reaches past the points the extra bytes hold.
                EXPECT_EQ(p.pointCount, std::min<uint64_t>(U(At(je, "point_count")), extra.size() / 8));
                break;
            }
            case kelo::kTagObject: {
                EXPECT_EQ(type, "object");
                const auto& o = static_cast<const kelo::ElementObject&>(e);
                // Like the texture handle, the state bits and registry reference come back zero
                // whatever the file held, including 12345 and 7 in the rich movie.
                EXPECT_EQ(Copy(o.stateBits), 0u);
                EXPECT_EQ(o.ref, 0u);
                break;
            }
            default:
                // Any tag outside the nine handled kinds fails the test instead of passing
                // silently.
                ADD_FAILURE() << "unexpected tag " << e.tag;
        }
        // Both the holder's stored bytes and the element's extraBytes count must match the
        // expected extra.
        EXPECT_EQ(h.extra, extra);
        EXPECT_EQ(e.extraBytes, extra.size());
    }

    const Value& doc_;
    const kelo::MovieData& movie_;
};

// The name labels each fixture's failures through SCOPED_TRACE.
struct Fixture {
    const char* name;
    std::string description;
};

// Returns the rich fixture, the plain fixture and the demo's description; the demo is read from
// disk on each call.
std::vector<Fixture> Fixtures() {
    return {{"rich", kelo_test::kRichMovie}, {"plain", kelo_test::kPlainMovie}, {"demo", DemoDescription()}};
}

TEST(MovieTool, DumpThenBuildGivesTheSameBytes) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> movie = Build(f.description);
        ASSERT_FALSE(movie.empty());
        // The full dump must build back to the original bytes, and dumping those bytes again must
        // give the same text. So the full form passes through both tools unchanged.
        const std::string full = Dump(movie);
        EXPECT_EQ(Build(full), movie);
        EXPECT_EQ(Dump(Build(full)), full);
    }
}

TEST(MovieTool, EngineReaderSeesTheDescribedFields) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        // A fresh TestContext per fixture, installed only for this pass, answers everything the
        // reader asks of the platform.
        kelo::TestContext context;
        kelo::ScopedContext scope(&context);
        const std::vector<uint8_t> movie = Build(f.description);
        kelo::MovieData data;
        ASSERT_TRUE(EngineLoad(movie, &data));
        rapidjson::Document doc;
        // The engine's data is compared with the dumped full form rather than the short
        // description, because only the full form states every field.
        doc.Parse(Dump(movie).c_str());
        ASSERT_FALSE(doc.HasParseError());
        MovieCheck(doc, data).All();
    }
}

TEST(MovieTool, EngineWriterGivesBackTheToolsBytes) {
    kelo::TestContext context;
    kelo::ScopedContext scope(&context);
    // Only the plain fixture is used, because the rich one holds values the reader changes, such
    // as lengths, texture handles and object state, whose bytes could not come back.
    const std::vector<uint8_t> movie = Build(kelo_test::kPlainMovie);
    kelo::MovieData data;
    ASSERT_TRUE(EngineLoad(movie, &data));
    kelo::MemoryFile out;
    ASSERT_TRUE(kelo::SaveMovieData(&out, &data));
    // MemoryFile collects what SaveMovieData writes, so equal bytes mean the engine writer and the
    // tool agree exactly.
    EXPECT_EQ(out.bytes, movie);
}

TEST(MovieTool, FreshElementsMatchTheEnginesDefaults) {
    for (const char* type :
         {"circle", "label", "line", "symbol", "triangle", "rectangle", "image", "polyline", "object"}) {
        SCOPED_TRACE(type);
        // Each description has one element of the given type, with every other field at its
        // default.
        const std::string description =
            std::string(R"({"scenes": [{"layers": [{"keyframes": [{"elements": [{"type": ")") + type + "\"}]}]}]}]}";
        const std::vector<uint8_t> movie = Build(description);
        // After the 52-byte bare header come the 24 bytes of the scene's record and the 28 of the
        // layer's, then the 76-byte keyframe record, so the element starts at byte 180.
        const size_t at = 52 + 24 + 28 + 76;
        ASSERT_GE(movie.size(), at + 8);
        uint32_t tag, length;
        // An element record begins with its length word, followed by its tag.
        std::memcpy(&length, &movie[at], 4);
        std::memcpy(&tag, &movie[at + 4], 4);
        ASSERT_EQ(length, kelo::GetElementLength(tag));
        // The element must be the last record, ending exactly at byte at + length.
        ASSERT_EQ(movie.size(), at + length);
        kelo::Element* fresh = kelo::NewElement(tag);
        ASSERT_NE(fresh, nullptr);
        // The tool's fresh record must equal, byte for byte, the memory of an element the engine
        // creates for the same tag, so both sides agree on every default.
        EXPECT_EQ(0, std::memcmp(fresh, &movie[at], length));
        kelo::FreeElement(fresh);
    }
}

TEST(MovieTool, EmptyDescriptionIsTheBareHeader) {
    // The file is built first; the context is needed only once the engine reads it.
    const std::vector<uint8_t> movie = Build("{}");
    ASSERT_EQ(movie.size(), 52u);
    kelo::TestContext context;
    kelo::ScopedContext scope(&context);
    kelo::MovieData data;
    ASSERT_TRUE(EngineLoad(movie, &data));
    EXPECT_EQ(data.header.length, 52u);
    // With no header given, the builder writes a frame rate of 30 and a time scale of 1.
    EXPECT_EQ(data.header.frameRate, 30.0f);
    EXPECT_EQ(data.header.timeScale, 1.0f);
    EXPECT_TRUE(data.symbols.empty());
    EXPECT_TRUE(data.scenes.empty());
}

TEST(MovieTool, LibrarySymbolsResolveThroughTheMovieManager) {
    kelo_test::TempDir dir;
    kelo::TestContext context;
    // Relative library names open under resourceDir, so lib.kelo is found in the temporary folder.
    context.resourceDir = dir.path();
    kelo::ScopedContext scope(&context);
    // The engine's globals may already hold the one movie manager; make one only when they do not.
    std::unique_ptr<kelo::CKeloRsrcMgr> own;
    // own stays empty when a manager already exists; otherwise it deletes the one made here when
    // the test ends.
    if (!kelo::CKeloRsrcMgr::GetInstance()) own.reset(new kelo::CKeloRsrcMgr);
    // The library holds both "shared" and "Shared" with different files, so only a case-sensitive
    // lookup yields b.png.
    dir.Write("lib.kelo", kelo_test::ToString(Build(R"({"symbols": [
        {"type": "image", "id": 1, "name": "shared", "file": "a.png"},
        {"type": "image", "id": 2, "name": "Shared", "file": "b.png"}]})")));
    const std::vector<uint8_t> movie = Build(R"({"libraries": ["lib.kelo"], "symbols": [
        {"type": "image", "id": 7, "name": "Shared", "library": 1},
        {"type": "image", "id": 8, "name": "SHARED", "library": 1}],
      "scenes": [{"layers": [{"keyframes": [{"elements": [{"type": "symbol", "symbol": "Shared"}]}]}]}]})");
    kelo::MovieData data;
    ASSERT_TRUE(EngineLoad(movie, &data));
    ASSERT_EQ(data.symbols.size(), 2u);
    ASSERT_NE(data.symbols[0], nullptr);
    EXPECT_EQ(static_cast<kelo::CBaseSymbolImage*>(data.symbols[0])->fileName, "b.png");
    EXPECT_EQ(data.symbols[1], nullptr);  // names match case-sensitively
    const auto* e = static_cast<const kelo::ElementSymbol*>(data.scenes[0]->layers[0]->frames[0]->elements[0]->element);
    // The element's name reference resolves to the same object as the movie's first symbol, the
    // one carrying b.png.
    EXPECT_EQ(Copy(e->symbol), data.symbols[0]);
}

TEST(MovieTool, MovieCutAtAnyByteIsRejected) {
    const std::vector<uint8_t> movie = Build(kelo_test::kRichMovie);
    kelo::TestContext context;
    kelo::ScopedContext scope(&context);
    // Every prefix, from 0 bytes up to one byte short of the file, must be rejected by both dump
    // and the engine reader, and dump's error must name an offset.
    for (size_t n = 0; n < movie.size(); ++n) {
        const std::vector<uint8_t> cut(movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(n));
        std::string text, error;
        EXPECT_FALSE(DumpMovie(cut.data(), cut.size(), &text, &error)) << "cut at " << n;
        EXPECT_NE(error.find("offset "), std::string::npos) << error;
        kelo::MovieData data;
        EXPECT_FALSE(EngineLoad(cut, &data)) << "cut at " << n;
    }
    // One extra zero byte after a valid movie is rejected as well, with a message about data after
    // the last scene. Only dump is checked for this case.
    const std::vector<uint8_t> longer = [&] {
        auto m = movie;
        m.push_back(0);
        return m;
    }();
    std::string text, error;
    EXPECT_FALSE(DumpMovie(longer.data(), longer.size(), &text, &error));
    EXPECT_NE(error.find("follow the last scene"), std::string::npos) << error;
}

// Whatever a damaged file holds, dump either describes it exactly or says why not.
TEST(MovieTool, DamagedBytesAreDescribedExactlyOrRejected) {
    const std::vector<uint8_t> movie = Build(kelo_test::kRichMovie);
    size_t accepted = 0;
    {
        for (size_t at = 0; at < movie.size(); ++at) {
            std::vector<uint8_t> damaged = movie;
            // Even offsets get 0xFF and odd offsets 0x00: byte 0 becomes 0xFF and byte 1 becomes
            // 0.
            damaged[at] = at % 2 ? 0x00 : 0xFF;  // huge counts and lengths, and vanished ones
            std::string text, error;
            // A rejection must give a reason, and an acceptance must be exact, rebuilding the same
            // damaged bytes.
            if (!DumpMovie(damaged.data(), damaged.size(), &text, &error)) {
                EXPECT_FALSE(error.empty());
                continue;
            }
            ++accepted;
            std::vector<uint8_t> rebuilt;
            ASSERT_TRUE(BuildMovie(text, &rebuilt, &error)) << "byte " << at << ": " << error;
            ASSERT_EQ(rebuilt, damaged) << "byte " << at;
        }
    }
    EXPECT_GT(accepted, movie.size() / 2);  // most single-byte damage hits plain field values
}

TEST(MovieTool, BadDescriptionsAreRejectedWithTheirPath) {
    const std::string scene = R"({"scenes": [{"layers": [{"keyframes": [{"elements": [)";
    const std::string end = "]}]}]}]}";
    // Each case pairs a description with a fragment its error must contain. Fragments are matched
    // as substrings, so the element cases give only the end of the path.
    const struct {
        std::string description;
        const char* error;
    } cases[] = {
        {"[1, 2", "JSON error at offset"},
        {"[]", "$: expected an object"},
        {R"({"header": {"frame_rat": 30}})", "$.header.frame_rat: unknown key"},
        {R"({"header": {"frame_rate": "fast"}})", "$.header.frame_rate: expected a number"},
        {R"({"header": {"frame_rate": 1e300}})", "$.header.frame_rate: number does not fit a float32"},
        {R"({"header": {"canvas": [0, 0, 1]}})", "$.header.canvas: expected [x, y, width, height]"},
        {R"({"header": {"reserved": "0102030405"}})", "$.header.reserved: 5 bytes do not fit 4"},
        {R"({"libraries": [7]})", "$.libraries[0]: expected an object"},
        {R"({"symbols": [{"name": "x"}]})", "$.symbols[0]: missing \"type\""},
        {R"({"symbols": [{"type": "movie"}]})", "$.symbols[0].type: unknown symbol type \"movie\""},
        {R"({"symbols": [{"type": 4, "file": "a"}]})", "$.symbols[0].type: a symbol defined in this movie"},
        {R"({"symbols": [{"type": "image"}]})", "$.symbols[0]: missing \"file\""},
        {R"({"symbols": [{"type": "image", "file": "a", "timeline": {}}]})", "$.symbols[0].timeline: only movie clips"},
        {R"({"symbols": [{"type": "image", "library": 1, "file": "a"}]})",
         "$.symbols[0].file: only image, sound and font"},
        {R"({"symbols": [{"type": "font", "file": ")" + std::string(256, 'f') + "\"}]}",
         "$.symbols[0].file: file name of 256 bytes is longer than 255"},
        {R"({"symbols": [{"type": "sound", "name": ")" + std::string(64, 'n') + "\", \"file\": \"a\"}]}",
         "$.symbols[0].name: text of 64 bytes does not fit (at most 63)"},
        {R"({"scenes": [{"layers": [{"name": "abcdefghijklmnopq"}]}]})",
         "$.scenes[0].layers[0].name: text of 17 bytes"},
        {R"({"scenes": [{"layers": [{"keyframes": [{"sound": "Boom"}]}]}]})",
         "$.scenes[0].layers[0].keyframes[0].sound: no symbol is named \"Boom\""},
        {R"({"scenes": [{"layers": [{"keyframes": [{"path": [[1, 2, 3]]}]}]}]})",
         "$.scenes[0].layers[0].keyframes[0].path[0]: expected [dx, dy]"},
        {R"({"scenes": [{"layers": [{"keyframes": [{"path": [[1, 40000]]}]}]}]})",
         "$.scenes[0].layers[0].keyframes[0].path[0][1]: value 40000 is outside -32768..32767"},
        {R"({"scenes": [{"layers": [{"keyframes": [{"ease": 1.5}]}]}]})",
         "$.scenes[0].layers[0].keyframes[0].ease: expected an integer"},
        {R"({"scenes": [{"layers": [{"keyframes": [{"duration": -1}]}]}]})",
         "$.scenes[0].layers[0].keyframes[0].duration: expected a non-negative integer"},
        {scene + R"({"radius": 1})" + end, "elements[0]: missing \"type\""},
        {scene + R"({"type": "hexagon"})" + end, "elements[0].type: unknown element type \"hexagon\""},
        {scene + R"({"type": "circle", "radius": "big"})" + end, "elements[0].radius: expected a number"},
        {scene + R"({"type": "circle", "width": 3})" + end, "elements[0].width: unknown key"},
        {scene + R"({"type": "circle", "thickness": 40000})" + end, "elements[0].thickness: value 40000 is outside"},
        {scene + R"({"type": "circle", "color": "red"})" + end, "elements[0].color: expected a number or a \"0x...\""},
        {scene + R"({"type": "circle", "text": "hi"})" + end, "elements[0].text: only label elements have text"},
        {scene + R"({"type": "label", "text": "a", "extra": "b"})" + end,
         "elements[0].text: give either \"extra\" or \"text\""},
        {scene + R"({"type": "polyline", "points": [[1]]})" + end, "elements[0].points[0]: expected [x, y]"},
        {scene + R"({"type": "symbol", "symbol": "Nobody"})" + end,
         "elements[0].symbol: no symbol is named \"Nobody\""},
        {scene + R"({"type": "circle", "length": 4})" + end, "elements[0].length: a record holds at least"},
        {scene + R"({"type": "circle", "length": 140})" + end,
         "elements[0].length: a circle record of 140 bytes needs a \"tail\" of 8"},
        {scene + R"({"type": "circle", "length": 120, "radius": 3})" + end,
         "elements[0].length: fields past byte 120 must keep"},
        {scene + R"({"type": "circle", "length": 60, "extra": "x"})" + end,
         "elements[0].length: a record of 60 bytes has no room"},
        {scene + R"({"type": "circle", "extra": {"hex": "0g"}})" + end, "elements[0].extra.hex: not a hex digit"},
        {scene + R"({"type": "circle", "extra": {"hex": "abc"}})" + end,
         "elements[0].extra.hex: odd number of hex digits"},
    };
    // Every case must fail to build, with an error naming the JSON path of the bad value.
    for (const auto& c : cases) {
        std::vector<uint8_t> movie;
        std::string error;
        EXPECT_FALSE(BuildMovie(c.description, &movie, &error)) << c.description;
        EXPECT_NE(error.find(c.error), std::string::npos) << "got: " << error << "\nwanted: " << c.error;
    }
}

TEST(MovieTool, NamesAndIdsReferToTheFirstSymbolOfTheirKind) {
    // Two symbols share a name: the name means the first; the second's id is shown as a number.
    const std::vector<uint8_t> movie = Build(R"({"symbols": [
        {"type": "sound", "id": 5, "name": "Twin", "file": "a"},
        {"type": "sound", "id": 6, "name": "Twin", "file": "b"}],
      "scenes": [{"layers": [{"keyframes": [{"sound": "Twin"}, {"sound": 6}]}]}]})");
    rapidjson::Document doc;
    doc.Parse(Dump(movie).c_str());
    const Value& frames = doc["scenes"][0]["layers"][0]["keyframes"];
    EXPECT_STREQ(frames[0]["sound"]["symbol"].GetString(), "Twin");
    // Id 6 is written as a number because the name Twin would mean id 5.
    EXPECT_EQ(frames[1]["sound"]["symbol"].GetUint(), 6u);
}

// --- the executable ---

std::string Tool() {
    const char* bin = std::getenv("KELO_BIN_DIR");
    // KELO_BIN_DIR locates the built tools; without it, the path is build/bin relative to the
    // working directory.
    return std::string(bin ? bin : "build/bin") + "/kelo-movie";
}

int RunTool(const std::string& arguments, std::string* output) {
    // Arguments are appended with no separator, so callers start them with a space, as in " build
    // ...".
    const std::string command = Tool() + arguments;
    // stderr is merged into stdout, so output holds the error messages too.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char chunk[4096];
    size_t n;
    output->clear();
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output->append(chunk, n);
    const int status = pclose(pipe);
    // Returns the exit code, or -1 when the pipe could not open or the tool did not exit normally,
    // for example on a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MovieToolExecutable, BuildsIntoNewFoldersAndDumpsBack) {
    kelo_test::TempDir dir;
    // Neither deep nor er exists beforehand, so the build must create both folders.
    const std::string out = dir.Join("deep/er/app.kelo");
    std::string output;
    ASSERT_EQ(RunTool(" build '" + kelo_test::SourcePath("demo/movie.json") + "' '" + out + "'", &output), 0) << output;
    const std::string bytes = kelo_test::ReadWholeFile(out);
    // The executable and the in-process builder must give identical bytes.
    EXPECT_EQ(bytes, kelo_test::ToString(Build(DemoDescription())));

    ASSERT_EQ(RunTool(" dump '" + out + "'", &output), 0) << output;
    // The dump text is written to disk and built again, and the rebuilt file must equal the first
    // one.
    const std::string again = dir.Write("again.json", output);
    ASSERT_EQ(RunTool(" build '" + again + "' '" + dir.Join("again.kelo") + "'", &output), 0) << output;
    EXPECT_EQ(kelo_test::ReadWholeFile(dir.Join("again.kelo")), bytes);
    // The dump writes every field, at its default too: building it back warns about nothing.
    EXPECT_EQ(output, "");
}

TEST(MovieToolExecutable, FailsWithAReasonAndNoOutputFile) {
    kelo_test::TempDir dir;
    std::string output;
    const std::string bad = dir.Write("bad.json", R"({"scenes": [{"layers": [{"flags": "x"}]}]})");
    // A bad description exits with 1, names the JSON path in its message, and leaves no output
    // file.
    EXPECT_EQ(RunTool(" build '" + bad + "' '" + dir.Join("bad.kelo") + "'", &output), 1);
    EXPECT_NE(output.find("$.scenes[0].layers[0].flags"), std::string::npos) << output;
    EXPECT_TRUE(kelo_test::ReadWholeFile(dir.Join("bad.kelo")).empty());

    // 30 zero bytes are fewer than the 52 of a bare header.
    const std::string cut = dir.Write("cut.kelo", std::string(30, '\0'));
    EXPECT_EQ(RunTool(" dump '" + cut + "'", &output), 1);
    EXPECT_NE(output.find("file ends inside the header"), std::string::npos) << output;

    EXPECT_EQ(RunTool(" dump '" + dir.Join("missing.kelo") + "'", &output), 1);
    // An unknown command exits with 2 and prints the usage.
    EXPECT_EQ(RunTool(" frobnicate", &output), 2);
    EXPECT_NE(output.find("usage"), std::string::npos);
}

// --- checks beyond the byte format ---

// One layer "hud" of `keyframes` (JSON objects, comma-separated) in scene 0.
std::string OneLayer(const std::string& keyframes) {
    // For example, OneLayer("{}") gives scene 0 with the layer hud and one keyframe with all
    // defaults.
    return R"j({"scenes": [{"layers": [{"name": "hud", "keyframes": [)j" + keyframes + "]}]}]}";
}

std::vector<std::string> Warnings(const std::string& description) {
    std::vector<std::string> warnings;
    std::vector<uint8_t> movie;
    std::string error;
    // A description that warns must still build.
    EXPECT_TRUE(BuildMovie(description, &movie, &error)) << error;
    EXPECT_TRUE(kelo::movie_tool::CheckDescription(description, &warnings, &error)) << error;
    return warnings;
}

TEST(MovieToolChecks, FieldsAndKeyframePartsWithoutEffectWarnOnce) {
    // This keyframe is tweened and lasts 10 frames, so the keyframe after it starts at frame 10
    // and joins its tween span.
    const std::string tweenStart = R"j({"duration": 10, "tween": 1, "elements": [{"type": "circle", "radius": 5}]})j";
    const struct {
        std::string description;
        const char* warning;  // null: no warning
    } cases[] = {
        {OneLayer(R"j({"elements": [{"type": "circle", "radius": 5, "fill_color": "0xFF0000"}]})j"),
         "$.scenes[0].layers[0].keyframes[0].elements[0].fill_color: a circle is drawn as an outline only"},
        {OneLayer(R"j({"elements": [{"type": "rectangle", "width": 5, "line_color": "0xFF0000"}]})j"),
         "elements[0].line_color: a rectangle is drawn filled without an outline"},
        {OneLayer(R"j({"elements": [{"type": "triangle", "x1": 5, "thickness": 2}]})j"),
         "elements[0].thickness: a triangle is drawn filled without an outline"},
        {OneLayer(tweenStart + R"j(, {"script": "trace(1)", "elements": [{"type": "circle", "radius": 9}]})j"),
         "keyframes[1].script: scene 0, layer 0 \"hud\", keyframe 1 (frame 10) joins the tween span before it, so "
         "its script never runs"},
        {OneLayer(tweenStart + R"j(, {"elements": [{"type": "circle"}, {"type": "line", "end_x": 4}]})j"),
         "keyframes[1].elements[1]: scene 0, layer 0 \"hud\", keyframe 1 (frame 10) joins the tween span before it: "
         "its elements from index 1 on are never shown"},
        // Keyframes that start spans of their own: after an untweened keyframe, and after an empty one.
        {OneLayer(R"j({"duration": 3, "elements": [{"type": "circle"}]}, {"script": "trace(1)", "elements": [
            {"type": "circle"}, {"type": "circle"}]})j"),
         nullptr},
        {OneLayer(tweenStart + R"j(, {"duration": 2}, {"script": "trace(2)", "elements": [{"type": "circle"}]})j"),
         nullptr},
        // Fields at their defaults, as a dump writes them, have no effect to warn about.
        {OneLayer(R"j({"elements": [{"type": "circle", "fill_color": "0x00000000"}, {"type": "rectangle",
            "line_color": "0x00000000", "thickness": 0}, {"type": "triangle", "line_color": 0}]})j"),
         nullptr},
        {OneLayer(tweenStart + R"j(, {"sound": {"symbol": 0, "loop": 0, "volume": 1}, "elements": [
            {"type": "circle"}]})j"),
         nullptr},
        // An opaque black written with six digits is a colour, not the default.
        {OneLayer(R"j({"elements": [{"type": "rectangle", "width": 5, "line_color": "0x000000"}]})j"),
         "elements[0].line_color: a rectangle is drawn filled without an outline"},
        // A circle's line and a rectangle's fill are what they draw.
        {OneLayer(R"j({"elements": [{"type": "circle", "line_color": "0xFF0000"}, {"type": "rectangle",
            "fill_color": "0xFF0000"}]})j"),
         nullptr},
    };
    // A null warning expects no warnings at all; otherwise exactly one warning containing the
    // given text is expected.
    for (const auto& c : cases) {
        const std::vector<std::string> warnings = Warnings(c.description);
        if (!c.warning) {
            EXPECT_TRUE(warnings.empty()) << c.description << "\n" << (warnings.empty() ? "" : warnings[0]);
            continue;
        }
        ASSERT_EQ(warnings.size(), 1u) << c.description;
        EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
    // The demo description must check without warnings.
    EXPECT_TRUE(Warnings(DemoDescription()).empty());
}

// A script that does not compile is a warning: the player reports it when the keyframe runs and goes on, and tests
// carry such scripts on purpose.
TEST(MovieToolChecks, ScriptsThatDoNotCompileNameTheirKeyframe) {
    const struct {
        std::string description;
        const char* warning;
    } cases[] = {
        {OneLayer(R"j({"duration": 4}, {"script": "trace('ok'"})j"),
         "$.scenes[0].layers[0].keyframes[1].script: the script of scene 0, layer 0 \"hud\", keyframe 1 (frame 4) "
         "does not compile: line 1: ')' expected near <eof>"},
        {R"j({"symbols": [{"type": "movieclip", "name": "Hero", "timeline": {"layers": [{"keyframes": [
            {"script": "x = = 1"}]}]}}]})j",
         "$.symbols[0].timeline.layers[0].keyframes[0].script: the script of symbol 0 \"Hero\", layer 0, keyframe 0 "
         "(frame 0) does not compile: line 1: unexpected symbol near '='"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_TRUE(kelo::movie_tool::CheckDescription(c.description, &warnings, &error)) << error;
        // The comparison is exact: one warning per case, worded in full, including the compiler's
        // message.
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    }

    kelo_test::TempDir dir;
    std::string output;
    const std::string bad = dir.Write("bad.json", cases[0].description);
    // The installed tool treats the same script as a warning. It exits with 0, prints the warning
    // with the file path, and still writes the movie exactly as the in-process build does.
    EXPECT_EQ(RunTool(" build '" + bad + "' '" + dir.Join("bad.kelo") + "'", &output), 0);
    EXPECT_EQ(output, "kelo-movie: " + bad + ": warning: " + cases[0].warning + "\n");
    EXPECT_EQ(kelo_test::ReadWholeFile(dir.Join("bad.kelo")), kelo_test::ToString(Build(cases[0].description)));
}

TEST(MovieToolChecks, SixDigitElementColoursAreOpaqueEightDigitsAreAsWritten) {
    const std::string description =
        R"j({"header": {"background": "0x203040"}, "scenes": [{"layers": [{"keyframes": [{"elements": [
            {"type": "rectangle", "fill_color": "0xFF0000", "color": "0x80ff80", "blend_color": "0x00102030"},
            {"type": "label", "text_color": "0x000000", "fill_color": 4278190335}]}]}]}]})j";
    // The number 4278190335 equals 0xFF0000FF and is stored unchanged.
    rapidjson::Document doc;
    doc.Parse(Dump(Build(description)).c_str());
    const Value& elements = doc["scenes"][0]["layers"][0]["keyframes"][0]["elements"];
    // Six hex digits gain an opaque FF alpha and come back in upper case, so 0xFF0000 becomes
    // 0xFFFF0000.
    EXPECT_STREQ(elements[0]["fill_color"].GetString(), "0xFFFF0000");
    EXPECT_STREQ(elements[0]["color"].GetString(), "0xFF80FF80");
    // Eight digits are kept as written, including a zero alpha.
    EXPECT_STREQ(elements[0]["blend_color"].GetString(), "0x00102030");
    // Six-digit black gets the opaque alpha too: 0x000000 becomes 0xFF000000, not the zero
    // default.
    EXPECT_STREQ(elements[1]["text_color"].GetString(), "0xFF000000");
    EXPECT_STREQ(elements[1]["fill_color"].GetString(), "0xFF0000FF");   // numbers are the word as written
    EXPECT_STREQ(doc["header"]["background"].GetString(), "0x00203040");  // not an element field
}

TEST(MovieToolChecks, JsonSyntaxErrorsGiveLineAndColumn) {
    std::vector<uint8_t> movie;
    std::string error;
    EXPECT_FALSE(BuildMovie("{\n  \"header\": {\n    \"frame_rate\": 30,\n  }\n}\n", &movie, &error));
    EXPECT_NE(error.find("(line 4, column 3): Missing a name for object member."), std::string::npos) << error;
}

TEST(MovieToolChecks, ZeroWithAnyExponentReadsAsZero) {
    // These are the reference bytes for a frame rate of exactly zero.
    const std::vector<uint8_t> zero = Build(R"({"header": {"frame_rate": 0}})");
    // Long zeros, and a number far below the smallest double, which rounds to zero.
    const std::string tiny = "0." + std::string(700, '0') + "1";
    // Zeros with any exponent and numbers below the smallest double must give the same bytes as 0;
    // "1e-400" and the 700-digit number round to zero.
    for (const std::string number : {"0e95", "0.00E-400", "-0e+30", "0E400", "0.000000000000000000000000000000",
                                     "0.00000000000000000000000000e5", tiny.c_str(), "1e-400"})
        EXPECT_EQ(Build(R"({"header": {"frame_rate": )" + number + "}}"), zero) << number;
    // A long negative zero keeps its sign, as a short one does.
    EXPECT_EQ(Build(R"({"header": {"frame_rate": -0.0000000000000000000000000000000000000000}})"),
              Build(R"({"header": {"frame_rate": -0.0}})"));
    std::vector<uint8_t> movie;
    std::string error;
    // Malformed numbers still fail, long zero mantissas included. The last one, an e with no
    // digits, produces the message checked below.
    for (const char* bad : {"1e+0e95", "0.000000000000000000000000000.0", "0.000000000000000000000000000/",
                            "00.000000000000000000000000000", "0.000000000000000000000000000e"})
        EXPECT_FALSE(BuildMovie(std::string(R"({"header": {"frame_rate": )") + bad + "}}", &movie, &error)) << bad;
    EXPECT_NE(error.find("Miss exponent in number."), std::string::npos) << error;
    const std::string text = Dump(Build(
        R"({"scenes": [{"layers": [{"keyframes": [{"elements": [{"type": "label", "text": "0e95"}]}]}]}]})"));
    // Inside a string, 0e95 is text, not a number, and is dumped unchanged.
    EXPECT_NE(text.find("\"0e95\""), std::string::npos) << text;
}

TEST(MovieToolChecks, HelpPrintsUsageAndSucceeds) {
    // Only stdout is captured and stderr goes to /dev/null, so the usage text must be printed on
    // stdout.
    const std::string command = Tool() + " --help 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // rfind from position 0 returns 0 only when the output starts with the usage line.
    EXPECT_EQ(output.rfind("usage: kelo-movie build DESCRIPTION.json OUT.kelo\n", 0), 0u) << output;
}

}  // namespace
