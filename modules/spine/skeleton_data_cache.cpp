#include "modules/spine/skeleton_data_cache.h"

#include <cstring>
#include <memory>
#include <vector>

#include "engine/context.h"
#include "engine/frame_draw.h"
#include "engine/log_problem.h"
#include "modules/spine/engine_attachment_loader.h"

namespace {

// A script that ignores the returned reason still leaves the developer a line to read.
spSkeletonData* Failed(const char* skeletonJson, const char* atlasPath, const char* error) {
    kelo::LogProblem("LoadSkeleton:%s,%s: %s", skeletonJson, atlasPath, error && *error ? error : "cannot be loaded");
    return nullptr;
}

struct Entry {
    std::string skeletonFile;
    std::string atlasFile;
    spAtlas* atlas = nullptr;
    EngineAttachmentLoader* loader = nullptr;
    spSkeletonData* data = nullptr;
    int32_t skeletonRefs = 0;
    int32_t scriptRefs = 0;
};

std::vector<Entry>& Entries() {
    static std::vector<Entry>* entries = new std::vector<Entry>;  // lives to the end: skeletons may outlive statics
    return *entries;
}

bool SameIgnoringCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

void SetError(char* error, size_t size, const std::string& text) {
    if (!error || size == 0) return;
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(error, text.data(), n);
    error[n] = '\0';
}

// Disposal order: the data (its attachments call back into the loader), the atlas (its pages give their textures
// back), then the loader.
void Dispose(Entry& e) {
    spSkeletonData_dispose(e.data);
    spAtlas_dispose(e.atlas);
    if (e.loader) spAttachmentLoader_dispose(&e.loader->super);
}

Entry* FindByData(const spSkeletonData* data) {
    if (!data) return nullptr;
    for (Entry& e : Entries())
        if (e.data == data) return &e;
    return nullptr;
}

void DisposeEntry(void* entry) {
    std::unique_ptr<Entry> gone(static_cast<Entry*>(entry));
    Dispose(*gone);
}

// A skeleton drawn in this frame may be released from a script the draw runs: the frame has queued the data's
// index storage and the pages' textures, so the data is disposed of once the frame is flushed.
void DropIfUnused(Entry* e) {
    if (e->skeletonRefs > 0 || e->scriptRefs > 0) return;
    auto& entries = Entries();
    const size_t i = static_cast<size_t>(e - entries.data());
    auto gone = std::make_unique<Entry>(std::move(entries[i]));
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    kelo::FrameDraw::FreeAfterFlush(DisposeEntry, gone.release());
}

}  // namespace

spSkeletonData* SkeletonDataCache::Acquire(const char* skeletonJson, const char* atlasPath, char* error,
                                           size_t errorSize, Holder holder) {
    SetError(error, errorSize, "");
    if (!skeletonJson || !atlasPath) {
        SetError(error, errorSize, std::string("no atlas:") + (atlasPath ? atlasPath : ""));
        return nullptr;
    }
    for (Entry& e : Entries()) {
        if (SameIgnoringCase(e.skeletonFile, skeletonJson) && SameIgnoringCase(e.atlasFile, atlasPath)) {
            ++(holder == kScript ? e.scriptRefs : e.skeletonRefs);
            return e.data;
        }
    }
    Entry e;
    e.skeletonFile = skeletonJson;
    e.atlasFile = atlasPath;
    e.atlas = spAtlas_createFromFile(atlasPath, nullptr);
    if (!e.atlas || !e.atlas->pages) {
        SetError(error, errorSize, std::string("no atlas:") + atlasPath);
        Dispose(e);
        return Failed(skeletonJson, atlasPath, error);
    }
    for (spAtlasPage* page = e.atlas->pages; page; page = page->next) {
        if (!page->rendererObject) {
            SetError(error, errorSize, "no atlas");
            Dispose(e);
            return Failed(skeletonJson, atlasPath, error);
        }
    }
    e.loader = EngineAttachmentLoader_create(e.atlas);
    spSkeletonJson* reader = e.loader ? spSkeletonJson_createWithLoader(&e.loader->super) : nullptr;
    if (!reader) {
        Dispose(e);
        return Failed(skeletonJson, atlasPath, error);
    }
    reader->scale = 1.0f;
    e.data = spSkeletonJson_readSkeletonDataFile(reader, skeletonJson);
    if (!e.data) {
        SetError(error, errorSize, reader->error ? reader->error : "");
        spSkeletonJson_dispose(reader);
        Dispose(e);
        return Failed(skeletonJson, atlasPath, error);
    }
    spSkeletonJson_dispose(reader);
    (holder == kScript ? e.scriptRefs : e.skeletonRefs) = 1;
    Entries().push_back(e);
    if (kelo::IContext* context = kelo::GetContext()) context->Log("LoadSkeleton:%s,%s", skeletonJson, atlasPath);
    return e.data;
}

void SkeletonDataCache::Release(spSkeletonData* data) {
    Entry* e = FindByData(data);
    if (!e) return;
    if (e->skeletonRefs > 0) --e->skeletonRefs;
    DropIfUnused(e);
}

void SkeletonDataCache::ReleaseByName(const char* skeletonJson) {
    if (!skeletonJson) return;
    for (Entry& e : Entries()) {
        if (e.skeletonFile == skeletonJson && e.scriptRefs > 0) {
            --e.scriptRefs;
            DropIfUnused(&e);
            return;
        }
    }
}

size_t SkeletonDataCache::EntryCount() { return Entries().size(); }

int32_t SkeletonDataCache::SkeletonReferences(const spSkeletonData* data) {
    const Entry* e = FindByData(data);
    return e ? e->skeletonRefs : 0;
}

int32_t SkeletonDataCache::ScriptReferences(const spSkeletonData* data) {
    const Entry* e = FindByData(data);
    return e ? e->scriptRefs : 0;
}
