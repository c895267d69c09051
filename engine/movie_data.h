#pragma once
// The movie file's records and their in-memory form. Records stay exactly as laid out in the file (packed,
// little-endian) so the writer writes them back unchanged and readers of a field need no conversion.
// Packed: read and write fields by value; never bind a reference or pointer to an 8-byte field (it is misaligned).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_alloc.h"
#include "engine/geometry.h"
#include "engine/record_storage.h"

struct lua_State;

namespace zelk {
class IBaseFile;
}

namespace kelo {

class ISymbol;

#pragma pack(push, 1)

// 52 bytes.
struct MovieHeader {
    uint32_t length;  // 52
    uint32_t reserved;
    uint32_t libraryCount;
    uint32_t symbolCount;
    uint32_t sceneCount;
    float frameRate;      // frames per second
    float timeScale;      // clips advance frameRate / timeScale frames per second
    uint32_t background;  // 0x00RRGGBB
    uint32_t fitMode;     // passed to IContext::FitCanvas
    float canvasX, canvasY, canvasWidth, canvasHeight;
};

// 260 bytes: the name of another movie file, as given to the movie manager.
struct LibraryRecord {
    uint32_t length;  // 260
    char name[256];
};

enum SymbolType : uint32_t {
    kSymbolImage = 0,
    kSymbolMovieClip = 1,
    kSymbolSound = 2,
    kSymbolFont = 3,
};

// 112 bytes.
struct SymbolRecord {
    uint32_t length;   // 112
    uint32_t type;     // SymbolType
    uint32_t id;       // key of keyframe sounds and Symbol elements
    uint32_t library;  // 0 = defined here; n = same-named symbol of library reference n (1-based)
    char name[64];
    char className[32];  // global Lua function called with a movie clip's object on load; empty = none
};

// 24 bytes.
struct TimelineRecord {
    uint32_t length;  // 24
    uint32_t layerCount;
    uint8_t reserved[16];
};

enum LayerFlags : uint32_t {
    kLayerNotBuilt = 1,
};

// 28 bytes.
struct LayerRecord {
    uint32_t length;  // 28
    uint32_t keyframeCount;
    uint32_t flags;  // LayerFlags
    char name[16];
};

// 32 bytes: the keyframe's sound, also the parameters handed to ISymbolSound::Play.
struct SoundParams {
    uint32_t length;  // 32
    uint32_t reserved;
    uint32_t loop;  // non-zero = loop
    float volume;
    union {
        uint64_t soundId;  // in the file and while a timeline is being written: id in the low half, 0 = none
        ISymbol* sound;    // otherwise: the sound symbol, or null
    };
    uint8_t reserved2[8];
};

// 76 bytes; followed in the file by its elements, path bytes and script bytes.
struct KeyframeRecord {
    uint32_t length;    // 76
    uint32_t duration;  // frames
    uint32_t elementCount;
    uint32_t tweenType;    // 0 none, 1 linear, 2 linear along the path, 3-32 easings
    int32_t easeStrength;  // percent, may be negative
    uint32_t pathBytes;
    uint32_t scriptBytes;
    SoundParams sound;
    char label[16];
};

// Path bytes are a sequence of these.
struct PathEntry {
    int16_t dx;
    int16_t dy;
};

enum ElementTag : uint32_t {
    kTagCircle = 0x43495200,
    kTagLabel = 0x4D414200,
    kTagLine = 0x4D494E00,
    kTagSymbol = 0x53594D00,
    kTagTriangle = 0x55524900,
    kTagRectangle = 0x56454300,
    kTagImage = 0x5B4D4700,
    kTagPolyline = 0x5E4C4900,
    kTagObject = 0x5F424A00,
};

enum ElementDisplay : uint32_t {
    kDisplayShown = 0,
    kDisplayHidden = 1,
    kDisplayNotBuilt = 2,
    kDisplayNoBounds = 3,
};

enum AlignFlags : uint32_t {
    kAlignCenterX = 1,
    kAlignRight = 2,
    kAlignCenterY = 4,
    kAlignBottom = 8,
};

// The 116-byte header common to every element record; the tag's fields follow it.
struct Element {
    uint32_t length;  // the tag's record length (without the extra bytes)
    uint32_t tag;     // ElementTag
    float x, y;
    float scaleX, scaleY;
    float shearX, shearY;
    float rotation;    // degrees
    uint32_t color;    // 0xAARRGGBB
    uint32_t display;  // ElementDisplay
    uint32_t blendType;
    uint32_t blendColor;  // 0xAARRGGBB
    uint32_t scaleType;   // fill-mode bits of the image-fill renderer
    uint32_t alignFlags;  // AlignFlags
    float alignX, alignY;
    float originX, originY;  // pivot, relative to the position
    float offsetR;
    uint32_t extraBytes;
    char name[32];  // instance name; empty = anonymous
};

struct ElementCircle : Element {  // 132
    int16_t thickness;
    int16_t unused;
    uint32_t lineColor;
    uint32_t fillColor;  // not drawn: circles are outlines
    float radius;
};

struct ElementLabel : Element {  // 164; the text is the extra bytes, NUL-terminated
    int16_t outlineThickness;
    int16_t unused;
    uint32_t textColor;  // colour of the outline copies
    uint32_t fillColor;  // colour of the glyphs
    float width;
    float height;
    int32_t fontSize;
    uint8_t textAlign;
    uint8_t shrinkMode;
    uint8_t resolution;
    uint8_t unused2;
    float outlineWidth;
    char fontName[16];
};

struct ElementLine : Element {  // 136; runs from 0,0
    int16_t thickness;
    int16_t unused;
    uint32_t color;
    uint32_t unused2;
    float endX;
    float endY;
};

enum SymbolPlayFlags : uint32_t {
    kPlayOnce = 1,
    kPlayStopOnFirst = 2,
};

struct ElementSymbol : Element {  // 148
    union {
        uint64_t symbolId;  // in the file and while a timeline is being written: id in the low half
        ISymbol* symbol;    // otherwise: the symbol, or null
    };
    float clipX, clipY, clipWidth, clipHeight;  // width and height 0 = no clip rectangle
    uint32_t firstFrame;                        // 1-based
    uint32_t playFlags;                         // SymbolPlayFlags
};

struct ElementTriangle : Element {  // 144; the third corner is 0,0
    int16_t thickness;
    int16_t unused;
    uint32_t lineColor;
    uint32_t fillColor;
    float x1, y1, x2, y2;
};

struct ElementRectangle : Element {  // 136; corner at 0,0
    int16_t thickness;
    int16_t unused;
    uint32_t lineColor;
    uint32_t fillColor;
    float width;
    float height;
};

struct ElementImage : Element {  // 124
    uint64_t texture;            // texture handle, run-time only (cleared on load)
};

struct ElementPolyline : Element {  // 132; the points are the extra bytes, float32 x, y pairs
    int16_t thickness;
    int16_t unused;
    uint32_t color;
    uint32_t unused2;
    uint32_t pointCount;
};

struct ElementObject : Element {  // 128; run-time only (cleared on load)
    union {
        uint64_t stateBits;
        lua_State* state;
    };
    uint32_t ref;  // registry reference of the shown Lua value
};

#pragma pack(pop)

static_assert(sizeof(MovieHeader) == 52, "movie header layout");
static_assert(sizeof(LibraryRecord) == 260, "library reference layout");
static_assert(sizeof(SymbolRecord) == 112, "symbol record layout");
static_assert(sizeof(TimelineRecord) == 24, "timeline record layout");
static_assert(sizeof(LayerRecord) == 28, "layer record layout");
static_assert(sizeof(SoundParams) == 32, "sound sub-record layout");
static_assert(sizeof(KeyframeRecord) == 76, "keyframe record layout");
static_assert(offsetof(KeyframeRecord, sound) == 28, "keyframe sound offset");
static_assert(offsetof(KeyframeRecord, label) == 60, "keyframe label offset");
static_assert(sizeof(PathEntry) == 4, "path entry layout");
static_assert(sizeof(Element) == 116, "element header layout");
static_assert(sizeof(ElementCircle) == 132, "circle layout");
static_assert(sizeof(ElementLabel) == 164, "label layout");
static_assert(sizeof(ElementLine) == 136, "line layout");
static_assert(sizeof(ElementSymbol) == 148, "symbol element layout");
static_assert(sizeof(ElementTriangle) == 144, "triangle layout");
static_assert(sizeof(ElementRectangle) == 136, "rectangle layout");
static_assert(sizeof(ElementImage) == 124, "image layout");
static_assert(sizeof(ElementPolyline) == 132, "polyline layout");
static_assert(sizeof(ElementObject) == 128, "object layout");

// One element record and its extra bytes. Owns a record from NewElement and extra bytes of its own. A holder read
// by LoadTimeline lies in its timeline's arena, its record and extra bytes there or in the loaded bytes the arena
// keeps: deleting it frees only what was given to it since (a record put in its place, extra bytes that changed
// size); the rest goes with the timeline.
struct ElementHolder : KeloObject {
    Element* element = nullptr;
    ExtraBytes extra;

    ElementHolder() = default;
    ~ElementHolder();
    ElementHolder(const ElementHolder&) = delete;
    ElementHolder& operator=(const ElementHolder&) = delete;

    // Returns a holder to the engine allocator; one in a timeline's arena stays there. The plain new is declared here
    // too, so that a new and a delete of a holder pair within this class.
    using KeloObject::operator new;
    static void* operator new(size_t size) { return KeloObject::operator new(size); }
    static void operator delete(void* memory) noexcept;

    // Shows a record a load placed in a timeline's arena, never freed through this holder.
    void ShowLoaded(Element* record) {
        element = record;
        loaded_ = record;
    }
    // True while the record shown is the one a load placed here.
    bool ShowsLoaded() const { return element != nullptr && element == loaded_; }

private:
    const Element* loaded_ = nullptr;
};

// A keyframe: its record, its elements, path bytes and script text. Owns its holders.
struct FrameData : KeloObject {
    KeyframeRecord record;
    std::vector<ElementHolder*> elements;
    std::vector<uint8_t> path;
    std::string script;

    FrameData();  // length 76, sound length 32, volume 1, the rest zero
    ~FrameData();
    FrameData(const FrameData&) = delete;
    FrameData& operator=(const FrameData&) = delete;
};

struct LayerData : KeloObject {
    LayerRecord record;
    std::vector<FrameData*> frames;

    LayerData();  // length 28, the rest zero
    ~LayerData();
    LayerData(const LayerData&) = delete;
    LayerData& operator=(const LayerData&) = delete;
};

// A scene, or the body of a movie-clip symbol.
struct Timeline : KeloObject {
    TimelineRecord record;
    std::vector<LayerData*> layers;
    // The holders, records and extra bytes LoadTimeline read (or the loaded bytes they lie in); freed by
    // DestroyTimeline after the layers.
    RecordArena arena;

    Timeline();   // length 24, the rest zero
    ~Timeline();  // DestroyTimeline
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;
};

// One loaded movie. The movie manager owns it.
struct MovieData {
    MovieHeader header;
    std::vector<uint32_t> libraries;  // movie-manager handles, one per library reference, in file order
    std::vector<ISymbol*> symbols;    // indexed like the symbol records; null = unresolved
    std::vector<Timeline*> scenes;
    // As read from the file, for the writer and for ownership: libraryNames[i] is library reference i + 1;
    // symbolRecords[i] is the file's record of symbols[i]. A symbol whose file record has a non-zero library
    // index belongs to the library movie. Entries added at run time (beyond symbolRecords) belong to this movie.
    std::vector<LibraryRecord> libraryNames;
    std::vector<SymbolRecord> symbolRecords;
    // Own symbols taken out of the list at run time. Items, scenes and clip timelines may still show them, so
    // they are deleted with the data rather than when they leave the list.
    std::vector<ISymbol*> retired;

    MovieData();   // InitMovieData
    ~MovieData();  // DestroyMovieData
    MovieData(const MovieData&) = delete;
    MovieData& operator=(const MovieData&) = delete;
};

constexpr float kDefaultFrameRate = 30.0f;
constexpr float kDefaultTimeScale = 1.0f;

// Record length of a tag; 0 for an unknown tag.
uint32_t GetElementLength(uint32_t tag);
// A record of the tag's length from the engine allocator, preset to defaults; null for an unknown tag.
Element* NewElement(uint32_t tag);
// Returns a record made by NewElement to the engine allocator (null does nothing). A record a load placed is left
// alone: it goes with its timeline.
void FreeElement(Element* element);

// Presets: header length 52, frame rate 30, time scale 1, everything else zero, lists empty.
// Releases nothing: call on fresh or destroyed data only.
void InitMovieData(MovieData* movie);
// Reads a whole movie into fresh movie data; a non-zero flag fails at once. On failure the data keeps what was
// read so far (entries not reached stay null); DestroyMovieData cleans it up. A CFileBuffer lends its bytes
// (CFileBuffer::Lend), any other file's are read into memory once; one pass parses them, element records stay in
// them (moved back a few bytes where that aligns them), and the file ends up past the movie.
bool LoadMovieData(zelk::IBaseFile* file, MovieData* movie, int flag);
// Writes the whole movie (header, library references, symbol records, bodies, scenes) so that LoadMovieData
// reads it back. Counts in the header are recomputed. False on a short write or an own symbol that is null.
bool SaveMovieData(zelk::IBaseFile* file, MovieData* movie);
// Deletes the own symbols and the scenes, releases every library handle, empties the lists. The data is left
// as after InitMovieData.
void DestroyMovieData(MovieData* movie);
// True when symbols[index] is owned (to be deleted) by this movie rather than borrowed from a library.
bool IsOwnSymbol(const MovieData* movie, size_t index);

// Reads one timeline (appending its layers) and resolves its symbol ids against the movie's table as it reads
// them. Records and extra bytes stay in the bytes read, which the timeline's arena keeps, or go into the arena with
// the holders.
bool LoadTimeline(MovieData* movie, zelk::IBaseFile* file, Timeline* timeline);
// Writes the timeline in the file format. The timeline is resolved again afterwards, even on failure.
bool SaveTimeline(MovieData* movie, zelk::IBaseFile* file, Timeline* timeline);
// Turns keyframe sound ids and Symbol element ids into symbol references.
void ResolveTimelineSymbols(MovieData* movie, Timeline* timeline);
// Deletes the layers, keyframes, holders, element records and extra bytes, then frees the arena; the record stays.
void DestroyTimeline(Timeline* timeline);
// Deep copy of the source's layers, appended to the destination; references are shared, every copied holder,
// record and extra bytes own their storage. Always true.
bool CopyTimeline(const Timeline* source, Timeline* destination);
// Deep copy of one element and its extra bytes into storage of the destination's own; its previous record is
// freed (FreeElement).
void CopyElement(ElementHolder* destination, const ElementHolder* source);
// The same for a display item's working copy, which every frame's move and draw read: the record's fields past the
// common header (a symbol's symbol and clip rectangle) start a cache line, so that what a draw reads of the header
// (tag to display) lies in the line before them and what a move reads (position to R offset) in the two before.
void CopyDrawnElement(ElementHolder* destination, const ElementHolder* source);
// In the clip symbol's timeline and, recursively, those of the clips it places: every keyframe sound and Symbol
// element referring to oldSymbol now refers to newSymbol. Non-clip symbols are left alone.
void ReplaceSymbolInTimeline(ISymbol* clip, ISymbol* oldSymbol, ISymbol* newSymbol);
// The first symbol of the library movie's table whose name equals `name` exactly (case-sensitive); loads the
// library movie if needed. Null when the handle, the movie or the name does not resolve.
ISymbol* FindLibrarySymbol(uint32_t libraryHandle, const char* name);
// The first symbol of the movie's table carrying the id; null for none.
ISymbol* FindSymbolById(const MovieData* movie, uint64_t id);
// The id of symbols[index]: its file record's for a library symbol, else the symbol's own record's; 0 for a null
// entry.
uint32_t SymbolIdAt(const MovieData* movie, size_t index);
// The id by which the movie refers to a symbol of its table; 0 when the symbol is not in the table.
uint32_t GetSymbolId(const MovieData* movie, const ISymbol* symbol);

}  // namespace kelo
