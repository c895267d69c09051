#include "platform/render/texture_manager.h"
#include "platform/package/my_file.h"

#include <tinyxml.h>

#include <memory>
#include <new>

#include "engine/context.h"
#include "engine/engine_alloc.h"
#include "engine/log_problem.h"
#include "engine/whole_file.h"
#include "engine/base_file.h"
#include "platform/render/image_decode.h"
#include "platform/render/texture2d.h"
#include "platform/render/texture_gl.h"
#include "script/libs/xml_depth.h"

namespace {

constexpr char kPackListPath[] = "media/imagepack/pack.xml";
// Pack frames refer to atlases, which are never frames themselves; a longer chain is a loop of names.
constexpr int kMaxAliasDepth = 8;
// The largest decoded image taken, whatever the GL allows.
constexpr size_t kMaxImageBytes = size_t(256) << 20;

void Log(const char* format, const char* text) {
    if (kelo::IContext* context = kelo::GetContext()) context->Log(format, text);
}

TextureRecord* NewRecord() {
    void* memory = kelo::EngineAlloc(sizeof(TextureRecord));
    if (!memory) throw std::bad_alloc();
    return new (memory) TextureRecord();
}

// A size of the parameter block, truncated; values that are no pixel count read as 0.
uint32_t SideOf(float value) { return (value >= 1.0f && value <= 65536.0f) ? static_cast<uint32_t>(value) : 0; }

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

bool operator==(const TextureParams& a, const TextureParams& b) {
    return a.kind == b.kind && a.width == b.width && a.height == b.height && a.fontSize == b.fontSize &&
           a.alignment == b.alignment && a.outlineWidth == b.outlineWidth;
}

Tex2D::~Tex2D() {
    if (textPlace.page == 0 && record) DeleteTextureRecord(record);  // a page's record belongs to the page
    delete packFrame;
}

TextureMgr::TextureMgr(uint32_t bucket_count)
    : CResourceController(bucket_count), pixelFormat_(DefaultTexturePixelFormat(PhysicalMemoryBytes())) {}

TextureMgr::~TextureMgr() {
    DestroyController();
    ++s_droppedRecords;
}

Tex2D& TextureMgr::Payload(Entry& entry) {
    if (!entry.resource) entry.resource = new Tex2D();
    return *entry.resource;
}

bool TextureMgr::RetryFailedLoad(const Entry&) const { return !HasCurrentGlContext(); }

bool TextureMgr::NameEquals(const Entry& entry, const char* fullName) const {
    if (entry.parameter.kind == kTextureText) return entry.name == fullName;
    return zelk::NameEqualsNoCase(entry.name.c_str(), fullName);
}

void TextureMgr::FreeResource(Entry& entry) {
    if (entry.resource) DropRecord(*entry.resource);
    delete entry.resource;
    entry.resource = nullptr;
}

bool TextureMgr::LoadResource(Entry& entry) { return LoadTexture(entry); }
void TextureMgr::UnloadResource(Entry& entry) { ReleaseTexture(entry); }

TextureRecord* TextureMgr::GetTexture(HandleType handle) {
    for (int depth = 0; depth < kMaxAliasDepth; ++depth) {
        Tex2D* payload = Get(handle);
        if (!payload) return nullptr;
        if (payload->alias == 0) return payload->record;
        handle = HandleType(payload->alias);
    }
    return nullptr;
}

TextureRecord* TextureMgr::ResolveRecord(Entry& entry) {
    if (!IsLoaded(entry)) Load(entry);
    if (!entry.resource) return nullptr;
    if (entry.resource->alias != 0) return GetTexture(HandleType(entry.resource->alias));
    return entry.resource->record;
}

bool TextureMgr::LoadTexture(Entry& entry) {
    Tex2D& payload = Payload(entry);
    if (payload.record || payload.alias) ++s_droppedRecords;
    switch (entry.parameter.kind) {
        case kTextureText: {
            DropRecord(payload);
            payload.record = NewRecord();
            return textRenderer_ && textRenderer_(entry);
        }
        case kTextureBlank:
            return CreateBlankTexture(entry);
        default:
            return LoadFile(entry, entry.name.c_str());
    }
}

void TextureMgr::ReleaseTexture(Entry& entry) {
    Tex2D* payload = entry.resource;
    if (!payload) return;
    if (!entry.removing && (payload->record || payload->alias)) ++s_droppedRecords;
    if (payload->alias != 0) {
        uint32_t alias = payload->alias;
        payload->alias = 0;
        Release(alias);
    }
    DropRecord(*payload);
    payload->pixels = nullptr;
}

void TextureMgr::DropRecord(Tex2D& payload) {
    TextureRecord* record = payload.record;
    payload.record = nullptr;
    if (payload.textPlace.page == 0) {
        if (record) DeleteTextureRecord(record);  // most drops find none: no call
        return;
    }
    textPages_.Free(payload.textPlace, &payload.textDrawn);
    payload.textDrawn.clear();
    payload.textPlace = TextPages::Place();
    delete payload.packFrame;
    payload.packFrame = nullptr;
}

uint16_t* TextureMgr::BeginText(Entry& entry, uint32_t width, uint32_t height, uint32_t* pitch,
                                TextPages::Place* place, std::vector<int32_t>* was) {
    if (was) was->clear();
    if (!textPagesOn_ || entry.parameter.kind != kTextureText || !place) return nullptr;
    return textPages_.Begin(width, height, place, pitch, was);
}

void TextureMgr::FinishText(Entry& entry, const TextPages::Place& place, bool wider, bool taller,
                            std::vector<int32_t>* drawn, uint32_t fromColumn, uint32_t toColumn,
                            const uint16_t* columns, uint32_t fromRow, uint32_t toRow) {
    if (columns) {
        textPages_.PutColumns(place, columns, toColumn - fromColumn, wider, taller, fromColumn, toColumn, fromRow,
                              toRow);
    } else {
        textPages_.Finish(place, wider, taller, fromColumn, toColumn);
    }
    Tex2D& payload = Payload(entry);
    // The record the text's load made before it knew the text would lie on a page: no drawer has seen it.
    if (payload.textPlace.page == 0) {
        DeleteUndrawnTextureRecord(payload.record);
        payload.record = nullptr;
    }
    DropRecord(payload);
    delete payload.packFrame;
    const float side = float(textPages_.Side());
    PackFrameGeometry geometry;
    geometry.frameX = float(place.x);
    geometry.frameY = float(place.y);
    geometry.frameW = geometry.trimW = geometry.sourceWidth = float(place.w);
    geometry.frameH = geometry.trimH = geometry.sourceHeight = float(place.h);
    geometry.atlasWidth = geometry.atlasHeight = side;
    payload.packFrame = new PackFrameRecord{geometry, std::string()};
    payload.record = textPages_.Record(place.page);
    payload.textPlace = place;
    if (drawn) payload.textDrawn.swap(*drawn);
}

bool TextureMgr::CreateBlankTexture(Entry& entry) {
    Tex2D& payload = Payload(entry);
    if (payload.record) ++s_droppedRecords;
    delete payload.packFrame;
    payload.packFrame = nullptr;
    DeleteTextureRecord(payload.record);
    payload.record = NewRecord();
    payload.record->texture = new Texture2D();
    payload.record->width = static_cast<float>(SideOf(entry.parameter.width));
    payload.record->height = static_cast<float>(SideOf(entry.parameter.height));
    payload.record->maxS = 1.0f;
    payload.record->maxT = 1.0f;
    if (payload.pixels) UploadPixels(*payload.record, payload.pixels);
    return true;
}

std::string TextureMgr::ResolvePath(const char* name) {
    if (!pathsKnown_) {
        if (kelo::IContext* context = kelo::GetContext()) {
            tempPath_ = context->GetTempPath();
            resourcePath_ = context->GetResourcePath();
            pathsKnown_ = true;
        }
    }
    const std::string path(name);
    if (StartsWith(path, tempPath_) || StartsWith(path, resourcePath_)) return path;
    return resourcePath_ + "/" + path;
}

bool TextureMgr::LoadFile(Entry& entry, const char* name) {
    Tex2D& payload = Payload(entry);
    if (payload.packFrame) {
        HandleType atlas = Acquire(payload.packFrame->atlasName.c_str(), TextureParams());
        if (atlas && atlas.Slot() == entry.slot) {
            // A frame named like its own atlas would refer to itself.
            Release(atlas);
            return false;
        }
        payload.alias = atlas;
        return atlas != 0;
    }
    Log("LoadFile:%s", name);
    // Without a context nothing can be uploaded; the entry stays unloaded and is tried again on the next use.
    if (!HasCurrentGlContext()) return false;
    kelo::IContext* context = kelo::GetContext();
    if (!context) return false;
    const std::string path = ResolvePath(name);
    std::unique_ptr<zelk::IBaseFile> file(context->OpenFile(path.c_str(), kelo::kOpenRead));
    if (!file) {
        const std::string why = MyFile::LastFailure().empty() ? "file not found" : MyFile::LastFailure();
        file.reset(context->OpenFile((path + ".astc").c_str(), kelo::kOpenRead));
        if (file)
            kelo::LogProblem("LoadFile:%s.astc: compressed textures are not supported here", path.c_str());
        else
            kelo::LogProblem("LoadFile:%s: %s", name, why.c_str());
        return false;
    }
    payload.record = NewRecord();
    std::unique_ptr<char[]> bytes;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*file, bytes, size) || size == 0) return false;
    file.reset();
    DecodedImage image;
    std::string error;
    if (!DecodeImage(reinterpret_cast<const uint8_t*>(bytes.get()), size, MaxTextureSize(), kMaxImageBytes,
                     pixelFormat_, &image, &error, entry.parameter.kind != kTexturePremultipliedImage)) {
        kelo::LogProblem("LoadFile:%s: %s", name, error.c_str());
        return false;
    }
    bytes.reset();
    std::unique_ptr<Texture2D> texture(new Texture2D());
    if (!texture->InitWithData(image.pixels.data(), image.potWidth, image.potHeight, static_cast<float>(image.width),
                               static_cast<float>(image.height), true)) {
        return false;
    }
    TextureRecord& record = *payload.record;
    record.texture = texture.release();
    record.width = record.texture->ContentWidth();
    record.height = record.texture->ContentHeight();
    record.maxS = record.texture->MaxS();
    record.maxT = record.texture->MaxT();
    record.premultiplied = record.texture->HasPremultipliedAlpha() ? 1 : 0;
    return true;
}

bool TextureMgr::UploadPixels(TextureRecord& record, const void* rgba) {
    const uint32_t width = SideOf(record.width);
    const uint32_t height = SideOf(record.height);
    if (!rgba || width == 0 || height == 0 || !HasCurrentGlContext()) return false;
    if (!record.texture) record.texture = new Texture2D();
    Texture2D& texture = *record.texture;
    const uint32_t potWidth = NextPowerOfTwo(width);
    const uint32_t potHeight = NextPowerOfTwo(height);
    // A texture of the right storage is refilled in place; image buffers upload every frame.
    if (texture.Name() == 0 || texture.PixelsWide() != potWidth || texture.PixelsHigh() != potHeight ||
        texture.ContentWidth() != static_cast<float>(width) || texture.ContentHeight() != static_cast<float>(height)) {
        if (!texture.InitWithData(nullptr, potWidth, potHeight, static_cast<float>(width), static_cast<float>(height),
                                  record.premultiplied != 0)) {
            return false;
        }
    }
    if (!ReplaceTexels(texture, width, height, rgba)) return false;
    // The content covers part of a power-of-two texture; drawing must not reach the padding.
    record.maxS = texture.MaxS();
    record.maxT = texture.MaxT();
    return true;
}

bool TextureMgr::SetPixelData(Entry& entry, const void* rgba) {
    Tex2D& payload = Payload(entry);
    payload.pixels = rgba;
    if (!payload.record) return false;
    return UploadPixels(*payload.record, rgba);
}

bool TextureMgr::ReadPixels(Entry& entry, void* out) {
    TextureRecord* record = ResolveRecord(entry);
    if (!out || !record || !record->texture) return false;
    if (entry.resource && entry.resource->textPlace.page != 0) {
        return textPages_.Read(entry.resource->textPlace, out);
    }
    return ReadTexels(*record->texture, SideOf(record->width), SideOf(record->height), out);
}

bool TextureMgr::LoadPackLists() { return LoadPackList(kPackListPath); }

bool TextureMgr::LoadPackList(const char* path) {
    kelo::IContext* context = kelo::GetContext();
    if (!path || !context) return false;
    std::unique_ptr<zelk::IBaseFile> file(context->OpenFile(path, kelo::kOpenRead));
    if (!file) return false;
    std::unique_ptr<char[]> text;
    uint32_t size = 0;
    if (!kelo::ReadWholeFile(*file, text, size)) return false;
    file.reset();
    // TinyXML recurses per element; deeper text is refused before it gets there.
    if (kelo::XmlNestingDepth(text.get(), kelo::kXmlMaxDepth) > kelo::kXmlMaxDepth) {
        kelo::LogProblem("LoadPackList:%s nested too deeply", path);
        return false;
    }
    TiXmlDocument document;
    document.Parse(text.get(), nullptr, TIXML_ENCODING_UNKNOWN);
    if (document.Error()) return false;
    const TiXmlElement* rootElement = document.RootElement();
    if (!rootElement) return false;
    const std::string list(path);
    const size_t slash = list.find_last_of("/\\");
    // A list beside the working directory names its packs as they are.
    const std::string directory = slash == std::string::npos ? std::string() : list.substr(0, slash + 1);
    for (const TiXmlElement* item = rootElement->FirstChildElement("list"); item;
         item = item->NextSiblingElement("list")) {
        const char* fileName = item->Attribute("fileName");
        const char* root = item->Attribute("root");
        if (!fileName || !root) continue;
        BuildPack((directory + fileName).c_str(), root);
    }
    return true;
}

int TextureMgr::BuildPack(const char* packPath, const char* root) {
    if (!packPath) return 0;
    if (!root) root = "";
    const size_t before = packs_.records.size();
    if (!TexturePack::AddPack(&packs_, packPath, root)) return 0;
    kelo::IContext* context = kelo::GetContext();
    const size_t after = packs_.records.size();
    if (context) context->Log("BuildPack s:%s,%s,%d", packPath, root, static_cast<int>(after - before));
    const std::string path(packPath);
    const size_t slash = path.rfind('/');
    for (size_t i = before; i < after && slash != std::string::npos; ++i) {
        const PackRecord& record = packs_.records[i];
        if (record.path != path) continue;
        const std::string atlasName = path.substr(0, slash + 1) + record.atlasFile;
        for (const PackFrame& frame : record.frames) {
            // The atlas first: a frame entry made before it could be found under the atlas's name.
            HandleType atlas = Acquire(atlasName.c_str(), TextureParams());
            const HandleType handle = Create((record.root + frame.fileName).c_str(), TextureParams());
            Entry* entry = GetEntry(handle);
            if (!entry) {
                Release(atlas);
                continue;
            }
            Tex2D& payload = Payload(*entry);
            payload.alias = atlas;
            payload.packFrame = new PackFrameRecord{frame.geometry, atlasName};
        }
    }
    if (context) context->Log("BuildPack e:%s,%s,%d", packPath, root, static_cast<int>(after - before));
    return 1;
}

bool TextureMgr::RemovePack(const char* fileName, bool erase) {
    if (!fileName) return false;
    for (size_t i = 0; i < packs_.records.size(); ++i) {
        const PackRecord& record = packs_.records[i];
        const size_t slash = record.path.rfind('/');
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (record.path.compare(start, std::string::npos, fileName) != 0) continue;
        const std::string atlasName = record.path.substr(0, start) + record.atlasFile;
        const HandleType handle = Find(zelk::HashName(atlasName.c_str()), atlasName.c_str(), nullptr);
        if (Entry* entry = GetEntry(handle)) Unload(*entry);
        if (erase) packs_.records.erase(packs_.records.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

bool LoadTextureEntry(TextureMgr::Entry& entry) {
    TextureMgr* manager = TextureMgr::GetInstance();
    return manager && manager->LoadTexture(entry);
}

void ReleaseTextureEntry(TextureMgr::Entry& entry) {
    if (TextureMgr* manager = TextureMgr::GetInstance()) manager->ReleaseTexture(entry);
}

void SetTextureFilter(TextureMgr::Entry& entry, uint8_t linear) {
    if (entry.resource && entry.resource->record) entry.resource->record->linear = linear;
}
