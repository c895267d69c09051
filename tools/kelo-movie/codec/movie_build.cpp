// Description to movie file.
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/error/en.h>

#include "tools/kelo-movie/codec/description_parse.h"
#include "tools/kelo-movie/codec/movie_codec.h"
#include "tools/kelo-movie/codec/movie_fields.h"

namespace kelo {
namespace movie_tool {

namespace {

using rapidjson::Value;

// Returns null when the key is absent. A present value that is not an array is rejected, with the
// key added to the path.
const Value* ArrayMember(const Value& object, const char* key, const std::string& path) {
    const Value* v = Member(object, key);
    if (v) RequireArray(*v, PathKey(path, key));
    return v;
}

// Used for byte counts that are stored as uint32 in the file; a larger size is reported at `path`
// instead of being truncated.
uint32_t Count(size_t n, const std::string& path) {
    if (n > 0xFFFFFFFFu) Fail(path, "too many bytes for a uint32 count");
    return static_cast<uint32_t>(n);
}

// An element colour written with six hex digits ("0xRRGGBB") means an opaque colour, as in image tools and CSS;
// taken literally its alpha would be 0 and the element invisible. Eight digits give the alpha explicitly.
void MakeShortColoursOpaque(FieldTable table, const Value& object, uint8_t* record) {
    for (size_t i = 0; i < table.count; ++i) {
        const Field& f = table.fields[i];
        if (f.kind != FieldKind::Color) continue;
        const Value* v = Member(object, f.key);
        // The length includes the "0x" prefix: "0x336699" has 8 characters and gets alpha 0xFF,
        // giving 0xFF336699. "0x80336699" has 10 characters and is left as written.
        if (v && v->IsString() && v->GetStringLength() == 8)
            PutU32(record + f.offset, GetU32(record + f.offset) | 0xFF000000u);
    }
}

// Appends records to the caller's vector in file order: the header, library records, all symbol
// records, the symbol bodies, then the scenes. Each level writes its own record before its
// children, with child counts taken from the description's list sizes. names_ collects symbol ids
// and names and is passed to every FieldsFromJson call.
class MovieBuilder {
public:
    explicit MovieBuilder(std::vector<uint8_t>* out) : out_(*out) {}

    void Build(const Value& root) {
        const std::string path = "$";
        RequireObject(root, path);
        // Only these four keys are allowed at the top level, and each of them may be left out.
        CheckKeys(root, path, {}, {"header", "libraries", "symbols", "scenes"});
        const Value* libraries = ArrayMember(root, "libraries", path);
        const Value* symbols = ArrayMember(root, "symbols", path);
        const Value* scenes = ArrayMember(root, "scenes", path);

        uint8_t header[kHeaderSize];
        // The header starts from defaults, so any header field left out of the description keeps
        // its default value.
        DefaultHeader(header);
        if (const Value* h = Member(root, "header")) {
            const std::string hp = PathKey(path, "header");
            RequireObject(*h, hp);
            CheckKeys(*h, hp, {HeaderFields()}, {});
            FieldsFromJson(HeaderFields(), *h, hp, header, names_);
        }
        // The counts are written after FieldsFromJson, so they always match the lists that follow,
        // whatever the header object gives.
        PutU32(header + kHeaderLibraryCount, libraries ? libraries->Size() : 0);
        PutU32(header + kHeaderSymbolCount, symbols ? symbols->Size() : 0);
        PutU32(header + kHeaderSceneCount, scenes ? scenes->Size() : 0);
        Append(header, sizeof header);

        if (libraries)
            for (rapidjson::SizeType i = 0; i < libraries->Size(); ++i)
                Library((*libraries)[i], PathIndex(PathKey(path, "libraries"), i));
        if (symbols) Symbols(*symbols, PathKey(path, "symbols"));
        if (scenes)
            for (rapidjson::SizeType i = 0; i < scenes->Size(); ++i)
                Timeline(&(*scenes)[i], PathIndex(PathKey(path, "scenes"), i));
    }

private:
    void Append(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }

    // A bare string is read as the record's second field alone. An object may set any library
    // field. Both forms start from a zeroed record whose first word is its size.
    void Library(const Value& v, const std::string& path) {
        uint8_t record[kLibrarySize] = {};
        PutU32(record, kLibrarySize);
        if (v.IsString()) {
            FieldFromJson(LibraryFields().fields[1], v, path, record, names_);
        } else {
            RequireObject(v, path);
            CheckKeys(v, path, {LibraryFields()}, {});
            FieldsFromJson(LibraryFields(), v, path, record, names_);
        }
        Append(record, sizeof record);
    }

    // Runs in two passes. The first pass builds every record and registers every name in names_,
    // and all records are then written together. The second pass appends the bodies. This matches
    // the layout that MovieDumper::Symbols reads.
    void Symbols(const Value& symbols, const std::string& base) {
        std::vector<std::vector<uint8_t>> records;
        for (rapidjson::SizeType i = 0; i < symbols.Size(); ++i) {
            const std::string path = PathIndex(base, i);
            const Value& s = RequireObject(symbols[i], path);
            CheckKeys(s, path, {SymbolFields()}, {"type", "timeline", "file"});
            std::vector<uint8_t> record(kSymbolSize, 0);
            PutU32(record.data(), kSymbolSize);
            // Ids follow the table position starting at 1, e.g. the third symbol gets id 3. The
            // name registration below reads the id back from the record.
            PutU32(record.data() + kSymbolId, i + 1);
            FieldsFromJson(SymbolFields(), s, path, record.data(), names_);

            const Value* type = Member(s, "type");
            if (!type) Fail(path, "missing \"type\" (image, movieclip, sound or font)");
            uint32_t t = 0;
            if (type->IsString()) {
                if (!SymbolTypeFromName(type->GetString(), &t))
                    Fail(PathKey(path, "type"), std::string("unknown symbol type \"") + type->GetString() + "\"");
            } else {
                // A numeric type is accepted as any uint32. The check below limits symbols defined
                // in this movie to the types up to a font.
                t = static_cast<uint32_t>(UnsignedFromJson(*type, PathKey(path, "type"), 0xFFFFFFFFu));
            }
            PutU32(record.data() + kSymbolType, t);

            // A library field of 0 means the symbol is defined in this movie. A symbol from a
            // library has no body at all, so "file" and "timeline" are refused for it.
            const bool local = GetU32(record.data() + kSymbolLibrary) == 0;
            if (local && t > kFontSymbol)
                Fail(PathKey(path, "type"), "a symbol defined in this movie is an image, movieclip, sound or font");
            const bool wants_file = local && t != kMovieClipSymbol;
            if (Member(s, "file") && !wants_file)
                Fail(PathKey(path, "file"), "only image, sound and font symbols of this movie have a file");
            if (Member(s, "timeline") && !(local && t == kMovieClipSymbol))
                Fail(PathKey(path, "timeline"), "only movie clips of this movie have a timeline");
            if (wants_file && !Member(s, "file")) Fail(path, "missing \"file\"");

            const Value* name = Member(s, "name");
            std::string plain;
            if (name && name->IsString()) plain.assign(name->GetString(), name->GetStringLength());
            // A symbol without a string name is still registered by id, with a null name.
            names_.Add(GetU32(record.data() + kSymbolId), name && name->IsString() ? &plain : nullptr);
            records.push_back(std::move(record));
        }
        for (const auto& r : records) Append(r.data(), r.size());

        // Bodies follow in table order, only for symbols this movie defines.
        for (rapidjson::SizeType i = 0; i < symbols.Size(); ++i) {
            const std::string path = PathIndex(base, i);
            const uint8_t* r = records[i].data();
            // The skip test uses the same condition as `local` above, so bodies appear only for
            // records that passed the file and timeline checks.
            if (GetU32(r + kSymbolLibrary) != 0) continue;
            if (GetU32(r + kSymbolType) == kMovieClipSymbol) {
                // If "timeline" is absent, Member returns null and Timeline writes a default
                // record with zero layers.
                Timeline(Member(symbols[i], "timeline"), PathKey(path, "timeline"));
            } else {
                const std::string fp = PathKey(path, "file");
                // The dereference relies on the earlier "missing \"file\"" check, which guarantees
                // that every local symbol that is not a movie clip has this member.
                const std::vector<uint8_t> file = BytesFromJson(*Member(symbols[i], "file"), fp);
                if (file.size() > kMaxBodyNameSize)
                    Fail(fp, "file name of " + std::to_string(file.size()) + " bytes is longer than 255");
                // The body is a single length byte followed by the name bytes, with no terminator.
                // That is why the length check above stops at kMaxBodyNameSize.
                out_.push_back(static_cast<uint8_t>(file.size()));
                Append(file.data(), file.size());
            }
        }
    }

    // Takes a pointer so that a movie clip with no "timeline" still gets a default record. Scenes
    // always pass a real value.
    void Timeline(const Value* v, const std::string& path) {
        uint8_t record[kTimelineSize];
        DefaultTimeline(record);
        const Value* layers = nullptr;
        if (v) {
            RequireObject(*v, path);
            CheckKeys(*v, path, {TimelineFields()}, {"layers"});
            FieldsFromJson(TimelineFields(), *v, path, record, names_);
            layers = ArrayMember(*v, "layers", path);
        }
        // The layer count comes from the list and overwrites whatever the timeline fields set.
        PutU32(record + kTimelineLayerCount, layers ? layers->Size() : 0);
        Append(record, sizeof record);
        if (layers)
            for (rapidjson::SizeType i = 0; i < layers->Size(); ++i)
                Layer((*layers)[i], PathIndex(PathKey(path, "layers"), i));
    }

    void Layer(const Value& v, const std::string& path) {
        RequireObject(v, path);
        CheckKeys(v, path, {LayerFields()}, {"keyframes"});
        uint8_t record[kLayerSize];
        DefaultLayer(record);
        FieldsFromJson(LayerFields(), v, path, record, names_);
        const Value* keyframes = ArrayMember(v, "keyframes", path);
        // The keyframe count likewise comes from the list, written after FieldsFromJson.
        PutU32(record + kLayerKeyframeCount, keyframes ? keyframes->Size() : 0);
        Append(record, sizeof record);
        if (keyframes)
            for (rapidjson::SizeType i = 0; i < keyframes->Size(); ++i)
                Keyframe((*keyframes)[i], PathIndex(PathKey(path, "keyframes"), i));
    }

    // Writes the keyframe record, then its elements, then the raw path bytes, then the script
    // bytes. The counts in the record are filled in first, because the record precedes everything
    // it counts.
    void Keyframe(const Value& v, const std::string& path) {
        RequireObject(v, path);
        CheckKeys(v, path, {KeyframeFields()}, {"sound", "elements", "path", "script"});
        uint8_t record[kKeyframeSize];
        DefaultKeyframe(record);
        FieldsFromJson(KeyframeFields(), v, path, record, names_);
        if (const Value* sound = Member(v, "sound")) {
            const std::string sp = PathKey(path, "sound");
            if (sound->IsObject()) {
                CheckKeys(*sound, sp, {SoundFields()}, {});
                FieldsFromJson(SoundFields(), *sound, sp, record, names_);
            } else {
                // A value that is not an object sets only the first sound field, the symbol, and
                // leaves the rest at their defaults.
                FieldFromJson(SoundFields().fields[0], *sound, sp, record, names_);  // the symbol alone
            }
        }
        const Value* elements = ArrayMember(v, "elements", path);

        std::vector<uint8_t> path_bytes;
        if (const Value* p = Member(v, "path")) {
            const std::string pp = PathKey(path, "path");
            if (p->IsArray()) {
                for (rapidjson::SizeType i = 0; i < p->Size(); ++i) {
                    const std::string ep = PathIndex(pp, i);
                    const Value& pair = (*p)[i];
                    if (!pair.IsArray() || pair.Size() != 2) Fail(ep, "expected [dx, dy]");
                    for (rapidjson::SizeType k = 0; k < 2; ++k) {
                        const auto d =
                            static_cast<uint16_t>(SignedFromJson(pair[k], PathIndex(ep, k), INT16_MIN, INT16_MAX));
                        // Each delta is stored as a little-endian int16, four bytes per pair. For
                        // example, [-1, 2] becomes FF FF 02 00. The dumper turns any path whose
                        // length is a multiple of 4 back into pairs.
                        path_bytes.push_back(static_cast<uint8_t>(d));
                        path_bytes.push_back(static_cast<uint8_t>(d >> 8));
                    }
                }
            } else {
                // A plain string is refused here, so a path is either a list of pairs or an
                // explicit byte form such as {"hex": ...}.
                if (p->IsString()) Fail(pp, "expected a list of [dx, dy] or {\"hex\": \"...\"}");
                path_bytes = BytesFromJson(*p, pp);
            }
        }
        std::vector<uint8_t> script;
        if (const Value* s = Member(v, "script")) script = BytesFromJson(*s, PathKey(path, "script"));

        // The element count is the list size, while the path and script counts are byte counts
        // checked against the uint32 range.
        PutU32(record + kKeyframeElementCount, elements ? elements->Size() : 0);
        PutU32(record + kKeyframePathCount, Count(path_bytes.size(), PathKey(path, "path")));
        PutU32(record + kKeyframeScriptCount, Count(script.size(), PathKey(path, "script")));
        Append(record, sizeof record);
        if (elements)
            for (rapidjson::SizeType i = 0; i < elements->Size(); ++i)
                Element((*elements)[i], PathIndex(PathKey(path, "elements"), i));
        Append(path_bytes.data(), path_bytes.size());
        Append(script.data(), script.size());
    }

    // Unlike the other records, an element's size depends on its kind, and it may differ from the
    // kind's size through "length" and "tail". After the record come its tail bytes and then its
    // extra bytes.
    void Element(const Value& v, const std::string& path) {
        RequireObject(v, path);
        const Value* type = Member(v, "type");
        if (!type || !type->IsString()) Fail(path, "missing \"type\" (the element's tag name)");
        const ElementKind* kind = FindElementKind(type->GetString());
        if (!kind) Fail(PathKey(path, "type"), std::string("unknown element type \"") + type->GetString() + "\"");
        // Both the common element fields and the fields of this kind are allowed, plus the keys
        // handled by hand below.
        CheckKeys(v, path, {ElementFields(), kind->fields}, {"type", "length", "tail", "extra", "text", "points"});

        std::vector<uint8_t> record(kind->length);
        DefaultElement(*kind, record.data());
        FieldsFromJson(ElementFields(), v, path, record.data(), names_);
        // Kind fields are read after the common fields, so if both tables touch the same bytes,
        // the kind's value wins.
        FieldsFromJson(kind->fields, v, path, record.data(), names_);
        MakeShortColoursOpaque(ElementFields(), v, record.data());
        MakeShortColoursOpaque(kind->fields, v, record.data());

        std::vector<uint8_t> extra;
        const char* extra_key = nullptr;
        // Checks that at most one of the three extra-byte forms is given. The error names the
        // first form found and the later one.
        for (const char* key : {"extra", "text", "points"}) {
            if (!Member(v, key)) continue;
            if (extra_key)
                Fail(PathKey(path, key), std::string("give either \"") + extra_key + "\" or \"" + key + "\"");
            extra_key = key;
        }
        if (const Value* e = Member(v, "extra")) {
            extra = BytesFromJson(*e, PathKey(path, "extra"));
        } else if (const Value* t = Member(v, "text")) {
            const std::string tp = PathKey(path, "text");
            if (kind->tag != kLabelTag) Fail(tp, "only label elements have text");
            if (!t->IsString()) Fail(tp, "expected a string");
            extra = BytesFromJson(*t, tp);
            if (!extra.empty() && std::memchr(extra.data(), 0, extra.size())) Fail(tp, "text holds a NUL character");
            // The text is stored with a terminating NUL, e.g. "Hi" becomes 48 69 00 with an extra
            // count of 3. An embedded NUL is refused because the dumper shows text only when the
            // single NUL is the last byte.
            extra.push_back(0);
        } else if (const Value* pts = Member(v, "points")) {
            const std::string pp = PathKey(path, "points");
            if (kind->tag != kPolylineTag) Fail(pp, "only polyline elements have points");
            RequireArray(*pts, pp);
            for (rapidjson::SizeType i = 0; i < pts->Size(); ++i) {
                const std::string ep = PathIndex(pp, i);
                const Value& pair = (*pts)[i];
                if (!pair.IsArray() || pair.Size() != 2) Fail(ep, "expected [x, y]");
                for (rapidjson::SizeType k = 0; k < 2; ++k) {
                    uint8_t b[4];
                    PutF32(b, FloatFromJson(pair[k], PathIndex(ep, k)));
                    // Each point is two float32 values, so 8 bytes per pair.
                    extra.insert(extra.end(), b, b + 4);
                }
            }
            // The pair count is stored at byte 128 only when "point_count" is absent, so an
            // explicit value wins.
            if (!Member(v, "point_count")) PutU32(record.data() + 128, pts->Size());
        }
        // The extra count is written into the record before the length checks, so a short record
        // is also compared against the default for that count.
        PutU32(record.data() + kElementExtraCount, Count(extra.size(), path));

        // A longer record (a newer layout) carries its excess as "tail"; a shorter one (an older layout) has no
        // room for the later fields, which must then keep their defaults.
        std::vector<uint8_t> tail;
        if (const Value* t = Member(v, "tail")) tail = BytesFromJson(*t, PathKey(path, "tail"));
        // Without "length", the record size is the kind's size plus the tail. For example, a
        // 40-byte kind with a 4-byte tail gives 44.
        uint32_t length = kind->length + Count(tail.size(), PathKey(path, "tail"));
        if (const Value* l = Member(v, "length")) {
            const std::string lp = PathKey(path, "length");
            length = static_cast<uint32_t>(UnsignedFromJson(*l, lp, 0xFFFFFFFFu));
            if (length < kMinElementSize) Fail(lp, "a record holds at least its length and tag (8 bytes)");
            // A longer record must carry exactly the excess as "tail". For example, length 44 on a
            // 40-byte kind needs a 4-byte tail.
            if (length > kind->length && length - kind->length != tail.size())
                Fail(lp, "a " + std::string(kind->name) + " record of " + std::to_string(length) +
                             " bytes needs a \"tail\" of " + std::to_string(length - kind->length) +
                             " bytes past its " + std::to_string(kind->length));
            if (length <= kind->length && !tail.empty())
                Fail(PathKey(path, "tail"),
                     "a tail needs a record longer than " + std::to_string(kind->length) + " bytes");
            if (length < kind->length) {
                std::vector<uint8_t> defaults(kind->length);
                DefaultElement(*kind, defaults.data());
                if (length < kElementExtraCount + 4 && !extra.empty())
                    Fail(lp, "a record of " + std::to_string(length) + " bytes has no room for the extra-byte count");
                // A shorter record, e.g. length 20 on a 40-byte kind, drops bytes 20 to 39. Those
                // bytes must therefore equal the defaults that the dumper fills back in, or the
                // round trip would change them.
                if (std::memcmp(record.data() + length, defaults.data() + length, kind->length - length) != 0)
                    Fail(lp, "fields past byte " + std::to_string(length) + " must keep their defaults");
            }
        }
        PutU32(record.data() + kElementLength, length);
        // Writes only the first `length` bytes when the record is shorter than its kind, and the
        // tail supplies any bytes past the kind's size.
        Append(record.data(), length < kind->length ? length : kind->length);
        Append(tail.data(), tail.size());
        Append(extra.data(), extra.size());
    }

    std::vector<uint8_t>& out_;
    SymbolNames names_;
};

}  // namespace

bool BuildMovie(const std::string& description, std::vector<uint8_t>* movie, std::string* error) {
    rapidjson::Document doc;
    ParseDescription(description, &doc);
    if (doc.HasParseError()) {
        const size_t offset = doc.GetErrorOffset();
        size_t line = 1, column = 1;
        for (size_t i = 0; i < offset && i < description.size(); ++i) {
            if (description[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        *error = "JSON error at offset " + std::to_string(offset) + " (line " + std::to_string(line) + ", column " +
                 std::to_string(column) + "): " + rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    std::vector<uint8_t> out;
    try {
        MovieBuilder(&out).Build(doc);
    } catch (const CodecError& e) {
        *error = e.what();
        return false;
    }
    // The result is swapped into `movie` only on success, so `movie` is left as it was when the
    // build fails.
    movie->swap(out);
    return true;
}

}  // namespace movie_tool
}  // namespace kelo
