/*
 * Reads JSON pack descriptions into TexturePack records. AddPack opens the file through the
 * platform context, refuses text nested too deeply, parses it with RapidJSON and turns each item
 * of the "dict" array into one PackRecord. Each item's metadata is read first because ReadFrame
 * checks every frame's region against the atlas size it gives. ReadNumbers does the numeric checks
 * for both, and ReadJsonRect is its four-number form for other code.
 */
#include "platform/render/texture_pack.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "script/libs/json_codec.h"

namespace {

// Log lines say "AddPack" with 96 per frame read, the size of a frame record of the original layout.
constexpr int kFrameRecordSize = 96;

// Values go into a local array and are copied to out only after every element has passed, so out
// is untouched on any failure; count must not exceed 4. Elements past count are ignored: [1, 2, 3]
// read with count 2 gives 1 and 2.
bool ReadNumbers(const rapidjson::Value& array, float* out, rapidjson::SizeType count) {
    if (!array.IsArray() || array.Size() < count) return false;
    float values[4];
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!array[i].IsNumber()) return false;
        const double v = array[i].GetDouble();
        // Non-finite values and magnitudes above 1e9 are refused, so every accepted value converts
        // to float without overflow.
        if (!std::isfinite(v) || std::fabs(v) > 1e9) return false;
        values[i] = static_cast<float>(v);
    }
    std::memcpy(out, values, sizeof(float) * count);
    return true;
}

// Null both when object is not an object and when the member is absent, so callers test a single
// pointer.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A frame's members, checked: the region lies in the atlas and no size is negative.
bool ReadFrame(const rapidjson::Value& value, float atlasW, float atlasH, PackFrame* frame) {
    const rapidjson::Value* name = Member(value, "fileName");
    const rapidjson::Value* rect = Member(value, "frame");
    const rapidjson::Value* trim = Member(value, "sourceColorRect");
    const rapidjson::Value* source = Member(value, "sourceSize");
    if (!name || !name->IsString() || !rect || !trim || !source) return false;
    PackFrameGeometry& g = frame->geometry;
    float r[4], t[4], s[2];
    if (!ReadJsonRect(*rect, r) || !ReadJsonRect(*trim, t) || !ReadNumbers(*source, s, 2)) return false;
    // The region must start at non-negative coordinates and end inside the atlas. In an atlas 256
    // texels wide, x 196 with w 60 ends at 256 and passes; x 200 with w 60 ends at 260 and the
    // frame is skipped.
    if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0 || r[0] + r[2] > atlasW || r[1] + r[3] > atlasH) return false;
    // The trim offset may be negative; only the trim sizes and the source size must not be.
    if (t[2] < 0 || t[3] < 0 || s[0] < 0 || s[1] < 0) return false;
    g.frameX = r[0], g.frameY = r[1], g.frameW = r[2], g.frameH = r[3];
    g.trimX = t[0], g.trimY = t[1], g.trimW = t[2], g.trimH = t[3];
    g.sourceWidth = s[0], g.sourceHeight = s[1];
    g.atlasWidth = atlasW, g.atlasHeight = atlasH;
    frame->fileName.assign(name->GetString(), name->GetStringLength());
    return true;
}

}  // namespace

TexturePack::~TexturePack() = default;

bool ReadJsonRect(const rapidjson::Value& array, float out[4]) { return ReadNumbers(array, out, 4); }

bool TexturePack::AddPack(TexturePack* pack, const char* path, const char* root) {
    if (!pack || !path) return false;
    if (!root) root = "";
    // Paths are compared as exact strings, so the same file reached by a differently spelled path
    // is read again.
    for (const PackRecord& record : pack->records) {
        if (record.path == path) return true;
    }
    kelo::IContext* context = kelo::GetContext();
    std::unique_ptr<zelk::IBaseFile> file(context ? context->OpenFile(path, kelo::kOpenRead) : nullptr);
    if (!file) return false;
    std::unique_ptr<char[]> text;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*file, text, size)) return false;
    // The file is closed before parsing, since only the text buffer is needed from here on.
    file.reset();
    // RapidJSON's reader recurses per level; deeper text is refused before it gets there.
    if (kelo::JsonNestingDepth(text.get(), kelo::kJsonMaxDepth) > kelo::kJsonMaxDepth) {
        kelo::LogProblem("AddPack:%s,%s nested too deeply", path, root);
        return false;
    }
    // A null allocator makes the document create its own, and 1024 is the parser's initial stack
    // capacity in bytes.
    rapidjson::Document document(nullptr, 1024);
    document.Parse(text.get());
    if (document.HasParseError()) return false;
    const rapidjson::Value* dict = Member(document, "dict");
    if (!dict || !dict->IsArray()) {
        kelo::LogProblem("AddPack:%s,%s has no \"dict\" array", path, root);
        return false;
    }
    int framesRead = 0;
    for (const rapidjson::Value& item : dict->GetArray()) {
        // The atlas size bounds the frames, so metadata is read first; a record without it is dropped.
        const rapidjson::Value* metadata = Member(item, "metadata");
        const rapidjson::Value* atlas = metadata ? Member(*metadata, "textureFileName") : nullptr;
        const rapidjson::Value* sizeValue = metadata ? Member(*metadata, "size") : nullptr;
        float atlasSize[2];
        if (!atlas || !atlas->IsString() || atlas->GetStringLength() == 0 || !sizeValue ||
            !ReadNumbers(*sizeValue, atlasSize, 2) || !(atlasSize[0] > 0) || !(atlasSize[1] > 0)) {
            kelo::LogProblem("AddPack:%s,%s record without usable metadata", path, root);
            // Records appended from earlier items stay in pack->records when a later item fails
            // here.
            return false;
        }
        PackRecord record;
        record.path = path;
        record.root = root;
        record.atlasFile.assign(atlas->GetString(), atlas->GetStringLength());
        record.atlasWidth = atlasSize[0];
        record.atlasHeight = atlasSize[1];
        const rapidjson::Value* frames = Member(item, "frames");
        // A missing "frames" leaves the record with no frames. The record is still appended below,
        // as is one whose "frames" is not an array.
        if (frames && frames->IsArray()) {
            record.frames.reserve(frames->Size());
            for (const rapidjson::Value& value : frames->GetArray()) {
                PackFrame frame;
                if (!ReadFrame(value, atlasSize[0], atlasSize[1], &frame)) {
                    kelo::LogProblem("AddPack:%s,%s skips a bad frame", path, root);
                    continue;
                }
                record.frames.push_back(std::move(frame));
                // Counts the frames kept across all records of this file; only the log line uses
                // it.
                ++framesRead;
            }
        } else if (frames) {
            kelo::LogProblem("AddPack:%s,%s \"frames\" is not an array", path, root);
        }
        pack->records.push_back(std::move(record));
    }
    // With 3 frames kept, the line carries the path, the root and 288.
    if (context) context->Log("AddPack:%s,%s,%d", path, root, kFrameRecordSize * framesRead);
    return true;
}
