#pragma once
// Byte layout of the movie file as the tool reads and writes it: record sizes, the offsets of the counts that give
// the file its shape, and one table of described fields per record type.
#include <cstddef>
#include <cstdint>

namespace kelo {
namespace movie_tool {

constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kLibrarySize = 260;
constexpr uint32_t kSymbolSize = 112;
constexpr uint32_t kTimelineSize = 24;
constexpr uint32_t kLayerSize = 28;
constexpr uint32_t kKeyframeSize = 76;
constexpr uint32_t kSoundSize = 32;
constexpr uint32_t kElementHeaderSize = 116;
constexpr uint32_t kMinElementSize = 8;     // length and tag; an older, shorter record keeps defaults past its end
constexpr uint32_t kMaxBodyNameSize = 255;  // one length byte

// Counts: derived from the description's lists when building, they drive the walk when dumping.
constexpr uint32_t kHeaderLibraryCount = 8;
constexpr uint32_t kHeaderSymbolCount = 12;
constexpr uint32_t kHeaderSceneCount = 16;
constexpr uint32_t kSymbolType = 4;
constexpr uint32_t kSymbolId = 8;
constexpr uint32_t kSymbolLibrary = 12;
constexpr uint32_t kSymbolName = 16;
constexpr uint32_t kSymbolNameSize = 64;
constexpr uint32_t kTimelineLayerCount = 4;
constexpr uint32_t kLayerKeyframeCount = 4;
constexpr uint32_t kKeyframeElementCount = 8;
constexpr uint32_t kKeyframePathCount = 20;
constexpr uint32_t kKeyframeScriptCount = 24;
constexpr uint32_t kElementLength = 0;
constexpr uint32_t kElementTag = 4;
constexpr uint32_t kElementExtraCount = 80;

enum SymbolType : uint32_t { kImageSymbol = 0, kMovieClipSymbol = 1, kSoundSymbol = 2, kFontSymbol = 3 };

enum class FieldKind : uint8_t {
    U8,
    I16,
    U32,
    I32,
    U64,
    F32,
    Color,      // uint32 shown as "0xAARRGGBB"
    Rect,       // four float32 shown as [x, y, width, height]
    Text,       // char[size], NUL-terminated
    Raw,        // size bytes shown as hex
    SymbolRef,  // uint64 symbol id, shown as the symbol's name when that names it unambiguously
};

struct Field {
    const char* key;
    uint32_t offset;
    FieldKind kind;
    uint32_t size;  // bytes, for Text and Raw
};

struct FieldTable {
    const Field* fields;
    size_t count;
};

struct ElementKind {
    const char* name;
    uint32_t tag;
    uint32_t length;
    FieldTable fields;  // after the common header
};

FieldTable HeaderFields();
FieldTable LibraryFields();
FieldTable SymbolFields();  // without the type, which has names
FieldTable TimelineFields();
FieldTable LayerFields();
FieldTable KeyframeFields();  // without the sound sub-record
FieldTable SoundFields();     // offsets within the keyframe record
FieldTable ElementFields();   // the common header, without length and tag

const ElementKind* FindElementKind(uint32_t tag);
const ElementKind* FindElementKind(const char* name);
const ElementKind* ElementKinds(size_t* count);

const char* SymbolTypeName(uint32_t type);  // null outside 0-3
bool SymbolTypeFromName(const char* name, uint32_t* type);

// Fresh records hold these defaults; hand-written descriptions name only what differs.
void DefaultHeader(uint8_t* record);
void DefaultTimeline(uint8_t* record);
void DefaultLayer(uint8_t* record);
void DefaultKeyframe(uint8_t* record);
void DefaultElement(const ElementKind& kind, uint8_t* record);  // record holds kind.length bytes

uint16_t GetU16(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
uint64_t GetU64(const uint8_t* p);
float GetF32(const uint8_t* p);
void PutU16(uint8_t* p, uint16_t v);
void PutU32(uint8_t* p, uint32_t v);
void PutU64(uint8_t* p, uint64_t v);
void PutF32(uint8_t* p, float v);

}  // namespace movie_tool
}  // namespace kelo
