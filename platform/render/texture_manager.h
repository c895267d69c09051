#pragma once
// The process-wide texture manager. Every texture the engine draws is an entry named and acquired with a 20-byte
// parameter block saying what it is: an image file, a blank texture that the engine fills with pixels, or a text
// texture that the label renderer rasterises. Frames of texture packs are entries of their own names that refer to
// their atlas entry. Main thread only; GL work happens only while a GL context is current.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/resource_controller.h"
#include "engine/singleton.h"
#include "platform/render/text_pages.h"
#include "platform/render/texture_format.h"
#include "platform/render/texture_pack.h"
#include "engine/texture_record.h"

struct tagTex2D;

enum TextureKind : uint32_t {
    kTextureImage = 0,  // an image file (also any unknown kind)
    kTextureBlank = 1,  // width x height pixels handed in by SetPixelData
    kTextureText = 2,   // the entry's name rasterised by the label renderer
    kTexturePremultipliedImage = 3,  // an image file whose colours are premultiplied already: loaded as they are
};

// Alignment flags of text textures.
enum TextAlignment : int16_t {
    kTextAlignCentre = 1,
    kTextAlignRight = 2,
    kTextAlignMiddle = 4,  // centre vertically
    kTextAlignBottom = 8,
};

// Part of an entry's key together with its name; compared field by field.
struct TextureParams {
    uint32_t kind = kTextureImage;
    float width = 0.0f;
    float height = 0.0f;
    int16_t fontSize = 0;       // text
    int16_t alignment = 0;      // text: TextAlignment flags
    float outlineWidth = 0.0f;  // text
};
static_assert(sizeof(TextureParams) == 20, "the parameter block is 20 bytes");

bool operator==(const TextureParams& a, const TextureParams& b);
inline bool operator!=(const TextureParams& a, const TextureParams& b) { return !(a == b); }

// What makes an entry a pack frame: its place in the atlas and the atlas entry's name.
struct PackFrameRecord {
    PackFrameGeometry geometry;
    std::string atlasName;
};

// The manager's payload of an entry (its name and parameter block live in the entry itself).
struct Tex2D {
    TextureRecord* record = nullptr;       // owned, engine allocator; null when not loaded
    uint32_t alias = 0;                    // a pack frame's handle of its atlas entry; 0 = none
    PackFrameRecord* packFrame = nullptr;  // owned; null unless a pack frame or a text on a shared page
    const void* pixels = nullptr;          // a blank texture's RGBA8888 pixels, borrowed from the caller
    float textRect[4] = {0, 0, 0, 0};      // where rasterised text lies in its box (x, y, w, h)
    float textMetrics[2] = {0, 0};         // further metrics of the text rasteriser
    // A text texture on a shared page: the record is the page's (not owned) and the pack frame record says where
    // the text lies on it.
    TextPages::Place textPlace;
    std::vector<int32_t> textDrawn;  // the text renderer's words on what drew its texels there

    ~Tex2D();
};

class TextureMgr : public zelk::CResourceController<TextureMgr, Tex2D, TextureParams, tagTex2D>,
                   public zelk::CSingleton<TextureMgr> {
public:
    // Rasterises entry.name into the entry's record (attached before the call) with the box, font size,
    // alignment and outline of its parameter block, writing the text placement into the payload. False when the
    // text cannot be laid out. Installed by the label renderer; without one, text textures do not load.
    using TextRenderer = bool (*)(Entry& entry);

    explicit TextureMgr(uint32_t bucket_count = zelk::kDefaultBucketCount);
    virtual ~TextureMgr();

    // The drawable record of a handle, loading lazily; a pack frame answers with its atlas's record. Null for a
    // stale handle or an entry that could not be loaded.
    TextureRecord* GetTexture(HandleType handle);

    // Loads an entry by its kind (see TextureKind).
    bool LoadTexture(Entry& entry);
    // Drops what a load made: the atlas reference, the texture object and the record, and the pixel pointer. The
    // entry and its handle stay; the next dereference loads again.
    void ReleaseTexture(Entry& entry);

    // A record of the block's size with a texture object that is not uploaded yet; pixels already handed in are
    // uploaded. Clears any pack frame. True.
    bool CreateBlankTexture(Entry& entry);
    // An image file: a pack frame takes a reference to its atlas entry; anything else is decoded from the file
    // (resource directory + "/" + name unless the name already starts with the resource or temporary directory).
    bool LoadFile(Entry& entry, const char* name);

    // Keeps the pointer and uploads record width x height RGBA8888 pixels as the texture's content. False when the
    // entry has no record yet (the pixels are then uploaded when it loads), no GL context is current or the upload
    // fails.
    bool SetPixelData(Entry& entry, const void* rgba);
    // Copies the texture's pixels into out: record height rows of record width pixels, 4 bytes each (RGBA), first
    // row at t = 0 (a text on a shared page: its own rectangle). Loads the entry when needed. False when there is
    // nothing uploaded to read or no GL context.
    bool ReadPixels(Entry& entry, void* out);

    // The pack list "media/imagepack/pack.xml".
    bool LoadPackLists();
    // Builds every pack a pack list names ("list" children of its root with "fileName" and "root"); true when the
    // list has a root element.
    bool LoadPackList(const char* path);
    // Adds a pack description and makes an entry root + frame file name for every frame of its new records. 1 on
    // success, 0 when the description could not be added. A pack added before adds nothing.
    int BuildPack(const char* packPath, const char* root);
    // Unloads the atlas of the first record whose path ends in "/" + fileName (the entry stays and reloads on
    // use); with erase the record leaves the list. False when no record matches.
    bool RemovePack(const char* fileName, bool erase);

    const TexturePack& GetPacks() const { return packs_; }

    void SetTextRenderer(TextRenderer renderer) { textRenderer_ = renderer; }
    // Reserves the rectangle of a width x height text entry on a shared page and gives the page's texels for the
    // text renderer to draw it into (grey and alpha, rows *pitch texels apart, all transparent); FinishText then
    // makes the page the entry's record, with a pack frame record saying where the text lies, so every text on a
    // page draws with one texture. Null (nothing changed) when pages are off or the text does not fit one; the
    // renderer then gives the entry a texture of its own. With was, as TextPages::Begin: the texels are left as
    // they are, and *was holds the words FinishText kept for the text that lay there when it lies there still.
    uint16_t* BeginText(Entry& entry, uint32_t width, uint32_t height, uint32_t* pitch, TextPages::Place* place,
                        std::vector<int32_t>* was = nullptr);
    // Called by the text renderer while the entry loads: the record the load made, which no drawer has seen, is
    // freed at once. wider, taller: whether the text's own texture would have been larger than the text
    // (power-of-two sides), its padding transparent; the page's gutter then reads as that texture's edge did.
    // drawn: words on what drew the texels, kept with the entry (*drawn gets the words they replace).
    // fromColumn .. toColumn: the columns drawn, as TextPages::Finish takes them. With columns, they were drawn
    // there instead (texel fromColumn of row 0, rows toColumn - fromColumn texels apart) and go onto the page now,
    // in rows fromRow .. toRow (TextPages::PutColumns).
    void FinishText(Entry& entry, const TextPages::Place& place, bool wider, bool taller,
                    std::vector<int32_t>* drawn = nullptr, uint32_t fromColumn = 0, uint32_t toColumn = UINT32_MAX,
                    const uint16_t* columns = nullptr, uint32_t fromRow = 0, uint32_t toRow = UINT32_MAX);
    // Whether text textures go on shared pages (on by default); entries loaded before keep their place.
    void SetTextPages(bool on) { textPagesOn_ = on; }
    const TextPages& GetTextPages() const { return textPages_; }
    // Drawable records dropped from entries still in use (an unload, a load over a loaded entry, a manager gone),
    // counted for the whole process: a drawer that kept an entry's record and frame while the count stayed as it
    // was may draw them without looking the entry up again. Entries removed with their last reference are not
    // counted (no drawer holds them).
    static uint64_t DroppedRecords() { return s_droppedRecords; }
    // Format of textures made from image files; the default follows the machine's memory.
    void SetPixelFormat(TexturePixelFormat format) { pixelFormat_ = format; }
    TexturePixelFormat GetPixelFormat() const { return pixelFormat_; }

    // Controller hooks.
    bool LoadResource(Entry& entry);
    void UnloadResource(Entry& entry);
    // In the header: every image drawn asks it, through Get.
    bool IsResourceLoaded(const Entry& entry) const {
        return entry.resource && (entry.resource->record || entry.resource->alias != 0);
    }
    // Images are dereferenced on every frame: a missing or broken file is looked for again only after a reload or
    // an invalidation. Without a GL context nothing can be uploaded yet; that failure passes by itself.
    bool RetryFailedLoad(const Entry& entry) const;
    bool ParamEquals(const TextureParams& a, const TextureParams& b) const { return a == b; }
    // Text textures compare their names exactly, the others without regard to ASCII case.
    bool NameEquals(const Entry& entry, const char* fullName) const;
    void FreeResource(Entry& entry);

private:
    static Tex2D& Payload(Entry& entry);
    // Frees what holds an entry's pixels: its own record, or its rectangle on a text page.
    void DropRecord(Tex2D& payload);
    // The record that holds the pixels of an entry: its own, or its atlas's.
    TextureRecord* ResolveRecord(Entry& entry);
    bool UploadPixels(TextureRecord& record, const void* rgba);
    std::string ResolvePath(const char* name);

    static inline uint64_t s_droppedRecords = 0;

    TexturePack packs_;
    TextPages textPages_;  // outlives the entries: the destructor frees those first
    bool textPagesOn_ = true;
    TextRenderer textRenderer_ = nullptr;
    TexturePixelFormat pixelFormat_;
    bool pathsKnown_ = false;
    std::string tempPath_, resourcePath_;
};

// The controller's lazy load and unload, forwarded to the manager's singleton.
bool LoadTextureEntry(TextureMgr::Entry& entry);
void ReleaseTextureEntry(TextureMgr::Entry& entry);

// Sets the record's filtering: 1 linear, 0 nearest. An entry without a record is left alone.
void SetTextureFilter(TextureMgr::Entry& entry, uint8_t linear);
