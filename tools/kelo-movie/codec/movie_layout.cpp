/*
 * Holds the record layouts that the field codec walks: tables of JSON key, byte offset, kind and
 * size for each record type, and a list of element kinds with their tag, total length and own
 * field table. It also holds the preset contents for new records and the little-endian readers and
 * writers. Element records combine the shared kElement table with a kind-specific table that
 * starts at offset 116. The Default* functions zero a record and set its length and non-zero
 * presets, so keys omitted from a description keep those presets when FieldsFromJson fills the
 * record.
 */
#include "tools/kelo-movie/codec/movie_layout.h"

#include <cstring>

namespace kelo {
namespace movie_tool {

namespace {

using K = FieldKind;

// Pairs an array with its element count; it only works on a true array, not on a pointer.
#define TABLE(name) \
    FieldTable { name, sizeof(name) / sizeof(name[0]) }

// Entries need not follow offset order; FieldsToJson emits keys in the order listed here.
const Field kHeader[] = {
    {"length", 0, K::U32, 4},      {"reserved", 4, K::Raw, 4},      {"frame_rate", 20, K::F32, 4},
    {"time_scale", 24, K::F32, 4}, {"background", 28, K::Color, 4}, {"fit_mode", 32, K::U32, 4},
    {"canvas", 36, K::Rect, 16},
};

const Field kLibrary[] = {
    {"length", 0, K::U32, 4},
    {"name", 4, K::Text, 256},
};

const Field kSymbol[] = {
    {"length", 0, K::U32, 4},
    {"id", kSymbolId, K::U32, 4},
    {"library", kSymbolLibrary, K::U32, 4},
    {"name", kSymbolName, K::Text, kSymbolNameSize},
    {"class", 80, K::Text, 32},
};

const Field kTimeline[] = {
    {"length", 0, K::U32, 4},
    {"reserved", 8, K::Raw, 16},
};

// The name comes before flags even though it sits later in the record, so JSON output shows the
// name first.
const Field kLayer[] = {
    {"length", 0, K::U32, 4},
    {"name", 12, K::Text, 16},
    {"flags", 8, K::U32, 4},
};

// The duration at offset 4 is the value DefaultKeyframe presets to 1.
const Field kKeyframe[] = {
    {"length", 0, K::U32, 4}, {"label", 60, K::Text, 16}, {"duration", 4, K::U32, 4},
    {"tween", 12, K::U32, 4}, {"ease", 16, K::I32, 4},
};

// Offsets 28 to 59 place these sound fields inside the keyframe record, which is why
// DefaultKeyframe presets offsets 28 and 40.
const Field kSound[] = {
    {"symbol", 44, K::SymbolRef, 8}, {"loop", 36, K::U32, 4},        {"volume", 40, K::F32, 4},
    {"length", 28, K::U32, 4},       {"reserved_32", 32, K::Raw, 4}, {"reserved_52", 52, K::Raw, 8},
};

// Shared by all element kinds; the kind-specific tables below begin at offset 116, after these
// fields.
const Field kElement[] = {
    {"name", 84, K::Text, 32},     {"x", 8, K::F32, 4},         {"y", 12, K::F32, 4},
    {"scale_x", 16, K::F32, 4},    {"scale_y", 20, K::F32, 4},  {"shear_x", 24, K::F32, 4},
    {"shear_y", 28, K::F32, 4},    {"rotation", 32, K::F32, 4}, {"color", 36, K::Color, 4},
    {"display", 40, K::U32, 4},    {"blend", 44, K::U32, 4},    {"blend_color", 48, K::Color, 4},
    {"scale_type", 52, K::U32, 4}, {"align", 56, K::U32, 4},    {"align_x", 60, K::F32, 4},
    {"align_y", 64, K::F32, 4},    {"origin_x", 68, K::F32, 4}, {"origin_y", 72, K::F32, 4},
    {"offset_r", 76, K::F32, 4},
};

const Field kCircle[] = {
    {"thickness", 116, K::I16, 2},    {"unused_118", 118, K::I16, 2}, {"line_color", 120, K::Color, 4},
    {"fill_color", 124, K::Color, 4}, {"radius", 128, K::F32, 4},
};

const Field kLabel[] = {
    {"outline", 116, K::I16, 2},      {"unused_118", 118, K::I16, 2}, {"text_color", 120, K::Color, 4},
    {"fill_color", 124, K::Color, 4}, {"width", 128, K::F32, 4},      {"height", 132, K::F32, 4},
    {"font_size", 136, K::I32, 4},    {"text_align", 140, K::U8, 1},  {"shrink", 141, K::U8, 1},
    {"resolution", 142, K::U8, 1},    {"unused_143", 143, K::U8, 1},  {"outline_width", 144, K::F32, 4},
    {"font", 148, K::Text, 16},
};

const Field kLine[] = {
    {"thickness", 116, K::I16, 2},  {"unused_118", 118, K::I16, 2}, {"line_color", 120, K::Color, 4},
    {"unused_124", 124, K::U32, 4}, {"end_x", 128, K::F32, 4},      {"end_y", 132, K::F32, 4},
};

const Field kSymbolElement[] = {
    {"symbol", 116, K::SymbolRef, 8},
    {"clip", 124, K::Rect, 16},
    {"first_frame", 140, K::U32, 4},
    {"play", 144, K::U32, 4},
};

const Field kTriangle[] = {
    {"thickness", 116, K::I16, 2},    {"unused_118", 118, K::I16, 2}, {"line_color", 120, K::Color, 4},
    {"fill_color", 124, K::Color, 4}, {"x1", 128, K::F32, 4},         {"y1", 132, K::F32, 4},
    {"x2", 136, K::F32, 4},           {"y2", 140, K::F32, 4},
};

const Field kRectangle[] = {
    {"thickness", 116, K::I16, 2},    {"unused_118", 118, K::I16, 2}, {"line_color", 120, K::Color, 4},
    {"fill_color", 124, K::Color, 4}, {"width", 128, K::F32, 4},      {"height", 132, K::F32, 4},
};

const Field kImage[] = {
    {"texture", 116, K::U64, 8},
};

const Field kPolyline[] = {
    {"thickness", 116, K::I16, 2},  {"unused_118", 118, K::I16, 2},  {"line_color", 120, K::Color, 4},
    {"unused_124", 124, K::U32, 4}, {"point_count", 128, K::U32, 4},
};

const Field kObject[] = {
    {"lua_state", 116, K::U64, 8},
    {"registry_ref", 124, K::U32, 4},
};

// Each length is the whole element record size used by DefaultElement; the kind-specific fields
// must end within it, e.g. a circle's radius occupies bytes 128 to 131 of its 132.
const ElementKind kKinds[] = {
    {"circle", 0x43495200u, 132, TABLE(kCircle)},     {"label", 0x4D414200u, 164, TABLE(kLabel)},
    {"line", 0x4D494E00u, 136, TABLE(kLine)},         {"symbol", 0x53594D00u, 148, TABLE(kSymbolElement)},
    {"triangle", 0x55524900u, 144, TABLE(kTriangle)}, {"rectangle", 0x56454300u, 136, TABLE(kRectangle)},
    {"image", 0x5B4D4700u, 124, TABLE(kImage)},       {"polyline", 0x5E4C4900u, 132, TABLE(kPolyline)},
    {"object", 0x5F424A00u, 128, TABLE(kObject)},
};

const char* const kSymbolTypeNames[] = {"image", "movieclip", "sound", "font"};

}  // namespace

FieldTable HeaderFields() { return TABLE(kHeader); }
FieldTable LibraryFields() { return TABLE(kLibrary); }
FieldTable SymbolFields() { return TABLE(kSymbol); }
FieldTable TimelineFields() { return TABLE(kTimeline); }
FieldTable LayerFields() { return TABLE(kLayer); }
FieldTable KeyframeFields() { return TABLE(kKeyframe); }
FieldTable SoundFields() { return TABLE(kSound); }
FieldTable ElementFields() { return TABLE(kElement); }

// Linear search; returns null for a tag that has no entry.
const ElementKind* FindElementKind(uint32_t tag) {
    for (const ElementKind& k : kKinds)
        if (k.tag == tag) return &k;
    return nullptr;
}

// Matches the name exactly, case included, and returns null when no entry has it.
const ElementKind* FindElementKind(const char* name) {
    for (const ElementKind& k : kKinds)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

// Hands out the static array itself, so the pointer stays valid for the life of the program.
const ElementKind* ElementKinds(size_t* count) {
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

// Types 0 to 3 map to the names above; any other type gives null.
const char* SymbolTypeName(uint32_t type) { return type < 4 ? kSymbolTypeNames[type] : nullptr; }

// Inverse of SymbolTypeName; leaves *type untouched when nothing matches.
bool SymbolTypeFromName(const char* name, uint32_t* type) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (std::strcmp(kSymbolTypeNames[i], name) == 0) {
            *type = i;
            return true;
        }
    }
    return false;
}

// kHeaderSize bytes are cleared first, then the length and presets are written.
void DefaultHeader(uint8_t* record) {
    std::memset(record, 0, kHeaderSize);
    PutU32(record, kHeaderSize);
    // Offsets 20 and 24 are the frame_rate and time_scale entries of kHeader, preset to 30 and 1.
    PutF32(record + 20, 30.0f);
    PutF32(record + 24, 1.0f);
}

void DefaultTimeline(uint8_t* record) {
    std::memset(record, 0, kTimelineSize);
    PutU32(record, kTimelineSize);
}

void DefaultLayer(uint8_t* record) {
    std::memset(record, 0, kLayerSize);
    PutU32(record, kLayerSize);
}

// Clears kKeyframeSize bytes first, then writes the length and presets.
void DefaultKeyframe(uint8_t* record) {
    std::memset(record, 0, kKeyframeSize);
    PutU32(record, kKeyframeSize);
    PutU32(record + 4, 1);  // the engine presets 0, but a hand-written keyframe means one frame
    // Offset 28 is the embedded sound record's length and offset 40 its volume, preset to the
    // sound size and 1.
    PutU32(record + 28, kSoundSize);
    PutF32(record + 40, 1.0f);
}

// Clears kind.length bytes, so the buffer must hold at least that many.
void DefaultElement(const ElementKind& kind, uint8_t* record) {
    std::memset(record, 0, kind.length);
    PutU32(record + kElementLength, kind.length);
    PutU32(record + kElementTag, kind.tag);
    // Sets scale_x and scale_y to 1 and the color to all ones, so an element that omits them is
    // not flattened or blanked.
    PutF32(record + 16, 1.0f);
    PutF32(record + 20, 1.0f);
    PutU32(record + 36, 0xFFFFFFFFu);
    // Only the symbol kind gets first_frame preset to 1.
    if (kind.tag == 0x53594D00u) PutU32(record + 140, 1);
}

// Little-endian, so the bytes 01 02 read as 0x0201.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The low word comes first, so GetU64 and PutU64 mirror each other.
uint64_t GetU64(const uint8_t* p) {
    return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

// Reinterprets the 32 bits by copying them, so NaN payloads and infinities survive unchanged.
float GetF32(const uint8_t* p) {
    const uint32_t bits = GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Writes the least significant byte first, matching GetU32.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Stores the float's exact bit pattern in the same little-endian byte order as PutU32.
void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    PutU32(p, bits);
}

}  // namespace movie_tool
}  // namespace kelo
