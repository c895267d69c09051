#include "engine/movie_data.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

#include "engine/context.h"
#include "engine/movie_manager.h"
#include "engine/symbol.h"
#include "engine/base_file.h"

namespace kelo {

namespace {

// Smallest size each record can take in a file, to reject counts the file cannot hold before anything is sized.
constexpr uint64_t kMinElementBytes = 8;  // length and tag

bool ReadExact(zelk::IBaseFile* file, void* dst, uint32_t n) { return n == 0 || file->Read(dst, n) == n; }

bool WriteExact(zelk::IBaseFile* file, const void* src, uint32_t n) { return n == 0 || file->Write(src, n) == n; }

uint64_t Remaining(zelk::IBaseFile* file) {
    const int32_t size = file->GetSize();
    const uint32_t position = file->Seek(0, zelk::kSeekCur);
    if (size <= 0 || position >= static_cast<uint32_t>(size)) return 0;
    return static_cast<uint32_t>(size) - position;
}

bool Fits(zelk::IBaseFile* file, uint64_t count, uint64_t minBytes) { return count * minBytes <= Remaining(file); }

template <size_t N>
void Terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

bool IsBadRate(float value) { return !(value > 0.0f) || !std::isfinite(value); }

ISymbol* FindSymbol(const MovieData* movie, uint64_t id, bool soundOnly) {
    if (!movie || id > 0xFFFFFFFFull) return nullptr;
    for (size_t i = 0; i < movie->symbols.size(); ++i) {
        ISymbol* symbol = movie->symbols[i];
        if (!symbol || SymbolIdAt(movie, i) != id) continue;
        if (soundOnly && symbol->GetType() != kSymbolSound) continue;
        return symbol;
    }
    return nullptr;
}

// Clears what only the running engine may put into a record, and bounds what indexes the extra bytes.
void SanitizeElement(ElementHolder* holder) {
    Element* e = holder->element;
    Terminate(e->name);
    switch (e->tag) {
        case kTagLabel: {
            auto* label = static_cast<ElementLabel*>(e);
            Terminate(label->fontName);
            if (!holder->extra.empty() && holder->extra.back() != 0) {
                holder->extra.push_back(0);
                e->extraBytes = static_cast<uint32_t>(holder->extra.size());
            }
            break;
        }
        case kTagImage:
            static_cast<ElementImage*>(e)->texture = 0;
            break;
        case kTagObject: {
            auto* object = static_cast<ElementObject*>(e);
            object->stateBits = 0;
            object->ref = 0;
            break;
        }
        case kTagPolyline: {
            auto* line = static_cast<ElementPolyline*>(e);
            const uint64_t points = holder->extra.size() / 8;
            if (line->pointCount > points) line->pointCount = static_cast<uint32_t>(points);
            break;
        }
        default:
            break;
    }
}

bool ReadElement(zelk::IBaseFile* file, ElementHolder* holder) {
    uint32_t head[2];
    if (!ReadExact(file, head, sizeof(head))) return false;
    file->Seek(-static_cast<int32_t>(sizeof(head)), zelk::kSeekCur);
    const uint32_t fileLength = head[0];
    const uint32_t tag = head[1];
    const uint32_t tagLength = GetElementLength(tag);
    if (tagLength == 0 || fileLength < kMinElementBytes || fileLength > Remaining(file)) return false;

    Element* e = NewElement(tag);
    if (!e) return false;
    holder->element = e;
    // An older, shorter record keeps the defaults past its end; a newer, longer one has its excess skipped.
    const uint32_t n = fileLength < tagLength ? fileLength : tagLength;
    if (!ReadExact(file, e, n)) return false;
    if (fileLength > tagLength) file->Seek(static_cast<int32_t>(fileLength - tagLength), zelk::kSeekCur);
    e->length = tagLength;
    e->tag = tag;

    if (e->extraBytes != 0) {
        if (e->extraBytes > Remaining(file)) return false;
        holder->extra.resize(e->extraBytes);
        if (!ReadExact(file, holder->extra.data(), e->extraBytes)) return false;
    }
    SanitizeElement(holder);
    return true;
}

bool ReadFrame(zelk::IBaseFile* file, FrameData* frame) {
    KeyframeRecord& r = frame->record;
    if (!ReadExact(file, &r, sizeof(r))) return false;
    Terminate(r.label);
    if (!Fits(file, r.elementCount, kMinElementBytes)) return false;
    frame->elements.reserve(r.elementCount);
    for (uint32_t i = 0; i < r.elementCount; ++i) {
        auto* holder = new ElementHolder;
        if (!ReadElement(file, holder)) {
            delete holder;
            return false;
        }
        frame->elements.push_back(holder);
    }
    if (r.pathBytes != 0) {
        if (r.pathBytes > Remaining(file)) return false;
        frame->path.resize(r.pathBytes);
        if (!ReadExact(file, frame->path.data(), r.pathBytes)) return false;
    }
    if (r.scriptBytes != 0) {
        if (r.scriptBytes > Remaining(file)) return false;
        frame->script.resize(r.scriptBytes);
        if (!ReadExact(file, &frame->script[0], r.scriptBytes)) return false;
    }
    return true;
}

bool ReadLayer(zelk::IBaseFile* file, LayerData* layer) {
    if (!ReadExact(file, &layer->record, sizeof(layer->record))) return false;
    Terminate(layer->record.name);
    const uint32_t count = layer->record.keyframeCount;
    if (!Fits(file, count, sizeof(KeyframeRecord))) return false;
    layer->frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto* frame = new FrameData;
        if (!ReadFrame(file, frame)) {
            delete frame;
            return false;
        }
        layer->frames.push_back(frame);
    }
    return true;
}

// Turns every reference back into the id the movie knows it by.
void UnresolveTimeline(const MovieData* movie, Timeline* timeline) {
    for (LayerData* layer : timeline->layers) {
        for (FrameData* frame : layer->frames) {
            SoundParams& sound = frame->record.sound;
            if (sound.sound) sound.soundId = GetSymbolId(movie, sound.sound);
            for (ElementHolder* holder : frame->elements) {
                if (!holder->element || holder->element->tag != kTagSymbol) continue;
                auto* e = static_cast<ElementSymbol*>(holder->element);
                if (e->symbol) e->symbolId = GetSymbolId(movie, e->symbol);
            }
        }
    }
}

bool WriteTimeline(zelk::IBaseFile* file, Timeline* timeline) {
    timeline->record.layerCount = static_cast<uint32_t>(timeline->layers.size());
    if (!WriteExact(file, &timeline->record, sizeof(timeline->record))) return false;
    for (LayerData* layer : timeline->layers) {
        layer->record.keyframeCount = static_cast<uint32_t>(layer->frames.size());
        if (!WriteExact(file, &layer->record, sizeof(layer->record))) return false;
        for (FrameData* frame : layer->frames) {
            KeyframeRecord& r = frame->record;
            uint32_t elements = 0;
            for (ElementHolder* holder : frame->elements)
                if (holder->element) ++elements;
            r.elementCount = elements;
            r.pathBytes = static_cast<uint32_t>(frame->path.size());
            r.scriptBytes = static_cast<uint32_t>(frame->script.size());
            if (!WriteExact(file, &r, sizeof(r))) return false;
            for (ElementHolder* holder : frame->elements) {
                Element* e = holder->element;
                if (!e) continue;
                // The record was allocated at its tag's length; never trust a changed length field for the size.
                const uint32_t length = GetElementLength(e->tag);
                if (length == 0) return false;
                e->length = length;
                e->extraBytes = static_cast<uint32_t>(holder->extra.size());
                if (!WriteExact(file, e, length)) return false;
                if (!WriteExact(file, holder->extra.data(), e->extraBytes)) return false;
            }
            if (!WriteExact(file, frame->path.data(), r.pathBytes)) return false;
            if (!WriteExact(file, frame->script.data(), r.scriptBytes)) return false;
        }
    }
    return true;
}

void ReplaceIn(Timeline* timeline, ISymbol* oldSymbol, ISymbol* newSymbol, std::unordered_set<ISymbol*>& seen);

void ReplaceInClip(ISymbol* clip, ISymbol* oldSymbol, ISymbol* newSymbol, std::unordered_set<ISymbol*>& seen) {
    if (!clip || clip->GetType() != kSymbolMovieClip) return;
    auto* movieClip = dynamic_cast<CBaseSymbolMovieClip*>(clip);
    // Clips that place each other in a cycle are visited once.
    if (!movieClip || !seen.insert(clip).second) return;
    ReplaceIn(&movieClip->timeline, oldSymbol, newSymbol, seen);
}

void ReplaceIn(Timeline* timeline, ISymbol* oldSymbol, ISymbol* newSymbol, std::unordered_set<ISymbol*>& seen) {
    for (LayerData* layer : timeline->layers) {
        for (FrameData* frame : layer->frames) {
            if (frame->record.sound.sound == oldSymbol && oldSymbol) frame->record.sound.sound = newSymbol;
            for (ElementHolder* holder : frame->elements) {
                if (!holder->element || holder->element->tag != kTagSymbol) continue;
                auto* e = static_cast<ElementSymbol*>(holder->element);
                if (!e->symbol) continue;
                if (e->symbol == oldSymbol)
                    e->symbol = newSymbol;
                else
                    ReplaceInClip(e->symbol, oldSymbol, newSymbol, seen);
            }
        }
    }
}

CKeloRsrcMgr* Movies() { return CKeloRsrcMgr::GetInstance(); }

}  // namespace

ElementHolder::~ElementHolder() { FreeElement(element); }

FrameData::FrameData() {
    std::memset(&record, 0, sizeof(record));
    record.length = sizeof(KeyframeRecord);
    record.sound.length = sizeof(SoundParams);
    record.sound.volume = 1.0f;
}

FrameData::~FrameData() {
    for (ElementHolder* holder : elements) delete holder;
}

LayerData::LayerData() {
    std::memset(&record, 0, sizeof(record));
    record.length = sizeof(LayerRecord);
}

LayerData::~LayerData() {
    for (FrameData* frame : frames) delete frame;
}

Timeline::Timeline() {
    std::memset(&record, 0, sizeof(record));
    record.length = sizeof(TimelineRecord);
}

Timeline::~Timeline() { DestroyTimeline(this); }

MovieData::MovieData() { InitMovieData(this); }

MovieData::~MovieData() { DestroyMovieData(this); }

uint32_t GetElementLength(uint32_t tag) {
    switch (tag) {
        case kTagCircle:
            return sizeof(ElementCircle);
        case kTagLabel:
            return sizeof(ElementLabel);
        case kTagLine:
            return sizeof(ElementLine);
        case kTagSymbol:
            return sizeof(ElementSymbol);
        case kTagTriangle:
            return sizeof(ElementTriangle);
        case kTagRectangle:
            return sizeof(ElementRectangle);
        case kTagImage:
            return sizeof(ElementImage);
        case kTagPolyline:
            return sizeof(ElementPolyline);
        case kTagObject:
            return sizeof(ElementObject);
        default:
            return 0;
    }
}

Element* NewElement(uint32_t tag) {
    const uint32_t length = GetElementLength(tag);
    if (length == 0) return nullptr;
    auto* e = static_cast<Element*>(EngineAlloc(length));
    if (!e) return nullptr;
    std::memset(static_cast<void*>(e), 0, length);
    e->length = length;
    e->tag = tag;
    e->scaleX = 1.0f;
    e->scaleY = 1.0f;
    e->color = 0xFFFFFFFFu;
    if (tag == kTagSymbol) static_cast<ElementSymbol*>(e)->firstFrame = 1;
    return e;
}

void FreeElement(Element* element) { EngineFree(element); }

void InitMovieData(MovieData* movie) {
    if (!movie) return;
    std::memset(&movie->header, 0, sizeof(movie->header));
    movie->header.length = sizeof(MovieHeader);
    movie->header.frameRate = kDefaultFrameRate;
    movie->header.timeScale = kDefaultTimeScale;
    movie->libraries.clear();
    movie->symbols.clear();
    movie->scenes.clear();
    movie->libraryNames.clear();
    movie->symbolRecords.clear();
}

bool IsOwnSymbol(const MovieData* movie, size_t index) {
    if (!movie || index >= movie->symbols.size()) return false;
    return index >= movie->symbolRecords.size() || movie->symbolRecords[index].library == 0;
}

void DestroyMovieData(MovieData* movie) {
    if (!movie) return;
    for (size_t i = 0; i < movie->symbols.size(); ++i)
        if (IsOwnSymbol(movie, i)) delete movie->symbols[i];
    movie->symbols.clear();
    for (ISymbol* symbol : movie->retired) delete symbol;
    std::vector<ISymbol*>().swap(movie->retired);
    for (Timeline* scene : movie->scenes) delete scene;
    movie->scenes.clear();
    if (CKeloRsrcMgr* movies = Movies()) {
        for (uint32_t value : movie->libraries) {
            MovieHandle handle(value);
            movies->Release(handle);
        }
    }
    std::vector<uint32_t>().swap(movie->libraries);
    std::vector<ISymbol*>().swap(movie->symbols);
    std::vector<Timeline*>().swap(movie->scenes);
    std::vector<LibraryRecord>().swap(movie->libraryNames);
    std::vector<SymbolRecord>().swap(movie->symbolRecords);
    InitMovieData(movie);
}

uint32_t SymbolIdAt(const MovieData* movie, size_t index) {
    if (!movie || index >= movie->symbols.size()) return 0;
    if (index < movie->symbolRecords.size() && movie->symbolRecords[index].library != 0)
        return movie->symbolRecords[index].id;
    const ISymbol* symbol = movie->symbols[index];
    return symbol ? symbol->record.id : 0;
}

ISymbol* FindSymbolById(const MovieData* movie, uint64_t id) { return FindSymbol(movie, id, false); }

uint32_t GetSymbolId(const MovieData* movie, const ISymbol* symbol) {
    if (!movie || !symbol) return 0;
    for (size_t i = 0; i < movie->symbols.size(); ++i)
        if (movie->symbols[i] == symbol) return SymbolIdAt(movie, i);
    return 0;
}

ISymbol* FindLibrarySymbol(uint32_t libraryHandle, const char* name) {
    if (!name || libraryHandle == 0) return nullptr;
    CKeloRsrcMgr* movies = Movies();
    if (!movies) return nullptr;
    const MovieData* library = movies->Get(MovieHandle(libraryHandle));
    if (!library) return nullptr;
    for (ISymbol* symbol : library->symbols) {
        if (symbol && std::strncmp(symbol->record.name, name, sizeof(symbol->record.name)) == 0 &&
            std::strlen(name) < sizeof(symbol->record.name))
            return symbol;
    }
    return nullptr;
}

void ResolveTimelineSymbols(MovieData* movie, Timeline* timeline) {
    if (!timeline) return;
    for (LayerData* layer : timeline->layers) {
        for (FrameData* frame : layer->frames) {
            SoundParams& sound = frame->record.sound;
            if (sound.soundId != 0) sound.sound = FindSymbol(movie, sound.soundId, true);
            for (ElementHolder* holder : frame->elements) {
                if (!holder->element || holder->element->tag != kTagSymbol) continue;
                auto* e = static_cast<ElementSymbol*>(holder->element);
                e->symbol = FindSymbol(movie, e->symbolId, false);
            }
        }
    }
}

bool LoadTimeline(MovieData* movie, zelk::IBaseFile* file, Timeline* timeline) {
    if (!file || !timeline) return false;
    if (!ReadExact(file, &timeline->record, sizeof(timeline->record))) return false;
    const uint32_t count = timeline->record.layerCount;
    bool ok = Fits(file, count, sizeof(LayerRecord));
    for (uint32_t i = 0; ok && i < count; ++i) {
        auto* layer = new LayerData;
        ok = ReadLayer(file, layer);
        if (ok)
            timeline->layers.push_back(layer);
        else
            delete layer;
    }
    // Resolved even after a failure: what was kept must never hold raw ids where references are expected.
    ResolveTimelineSymbols(movie, timeline);
    return ok;
}

bool SaveTimeline(MovieData* movie, zelk::IBaseFile* file, Timeline* timeline) {
    if (!file || !timeline) return false;
    UnresolveTimeline(movie, timeline);
    const bool ok = WriteTimeline(file, timeline);
    // Resolved again whatever happened, so the in-memory timeline is as before.
    ResolveTimelineSymbols(movie, timeline);
    return ok;
}

void DestroyTimeline(Timeline* timeline) {
    if (!timeline) return;
    for (LayerData* layer : timeline->layers) delete layer;
    std::vector<LayerData*>().swap(timeline->layers);
}

void CopyElement(ElementHolder* destination, const ElementHolder* source) {
    if (!destination || !source || destination == source) return;
    FreeElement(destination->element);
    destination->element = nullptr;
    if (source->element) {
        destination->element = NewElement(source->element->tag);
        if (destination->element)
            std::memcpy(static_cast<void*>(destination->element), source->element,
                        GetElementLength(source->element->tag));
    }
    destination->extra = source->extra;
}

bool CopyTimeline(const Timeline* source, Timeline* destination) {
    if (!source || !destination || source == destination) return true;
    destination->record = source->record;
    for (const LayerData* from : source->layers) {
        auto* layer = new LayerData;
        layer->record = from->record;
        for (const FrameData* fromFrame : from->frames) {
            auto* frame = new FrameData;
            frame->record = fromFrame->record;
            frame->path = fromFrame->path;
            frame->script = fromFrame->script;
            for (const ElementHolder* fromHolder : fromFrame->elements) {
                auto* holder = new ElementHolder;
                CopyElement(holder, fromHolder);
                frame->elements.push_back(holder);
            }
            layer->frames.push_back(frame);
        }
        destination->layers.push_back(layer);
    }
    return true;
}

void ReplaceSymbolInTimeline(ISymbol* clip, ISymbol* oldSymbol, ISymbol* newSymbol) {
    std::unordered_set<ISymbol*> seen;
    ReplaceInClip(clip, oldSymbol, newSymbol, seen);
}

bool LoadMovieData(zelk::IBaseFile* file, MovieData* movie, int flag) {
    if (flag != 0 || !file || !movie) return false;
    MovieHeader& h = movie->header;
    if (!ReadExact(file, &h, sizeof(h))) return false;
    if (IsBadRate(h.frameRate)) h.frameRate = kDefaultFrameRate;
    if (IsBadRate(h.timeScale)) h.timeScale = kDefaultTimeScale;

    if (!Fits(file, h.libraryCount, sizeof(LibraryRecord))) return false;
    CKeloRsrcMgr* movies = Movies();
    for (uint32_t i = 0; i < h.libraryCount; ++i) {
        LibraryRecord ref;
        std::memset(&ref, 0, sizeof(ref));
        if (!ReadExact(file, &ref, sizeof(ref))) return false;
        Terminate(ref.name);
        movie->libraryNames.push_back(ref);
        movie->libraries.push_back(movies ? movies->Acquire(ref.name, 0).value : 0);
    }

    if (!Fits(file, h.symbolCount, sizeof(SymbolRecord))) return false;
    movie->symbols.assign(h.symbolCount, nullptr);
    movie->symbolRecords.reserve(h.symbolCount);
    IContext* context = GetContext();
    for (uint32_t i = 0; i < h.symbolCount; ++i) {
        SymbolRecord r;
        if (!ReadExact(file, &r, sizeof(r))) return false;
        Terminate(r.name);
        Terminate(r.className);
        movie->symbolRecords.push_back(r);
        if (r.library != 0) {
            // A reference beyond the library list resolves to nothing.
            if (r.library <= movie->libraries.size())
                movie->symbols[i] = FindLibrarySymbol(movie->libraries[r.library - 1], r.name);
            continue;
        }
        if (!context) return false;
        ISymbol* symbol = nullptr;
        switch (r.type) {
            case kSymbolImage:
                symbol = context->NewImageSymbol();
                break;
            case kSymbolMovieClip:
                symbol = context->NewMovieClipSymbol();
                break;
            case kSymbolSound:
                symbol = context->NewSoundSymbol();
                break;
            case kSymbolFont:
                symbol = context->NewFontSymbol();
                break;
            default:
                return false;
        }
        if (!symbol) return false;
        symbol->record = r;
        movie->symbols[i] = symbol;
    }

    // Bodies after the whole table exists, so clips may refer to symbols further down it.
    for (size_t i = 0; i < movie->symbolRecords.size(); ++i) {
        if (!IsOwnSymbol(movie, i)) continue;
        if (!movie->symbols[i]->Load(movie, file)) return false;
    }

    if (!Fits(file, h.sceneCount, sizeof(TimelineRecord))) return false;
    for (uint32_t i = 0; i < h.sceneCount; ++i) {
        auto* scene = new Timeline;
        if (!LoadTimeline(movie, file, scene)) {
            delete scene;
            return false;
        }
        movie->scenes.push_back(scene);
    }
    return true;
}

bool SaveMovieData(zelk::IBaseFile* file, MovieData* movie) {
    if (!file || !movie) return false;
    if (movie->libraryNames.size() != movie->libraries.size()) return false;
    MovieHeader h = movie->header;
    h.length = sizeof(MovieHeader);
    h.libraryCount = static_cast<uint32_t>(movie->libraryNames.size());
    h.symbolCount = static_cast<uint32_t>(movie->symbols.size());
    h.sceneCount = static_cast<uint32_t>(movie->scenes.size());
    if (!WriteExact(file, &h, sizeof(h))) return false;
    for (const LibraryRecord& ref : movie->libraryNames)
        if (!WriteExact(file, &ref, sizeof(ref))) return false;
    for (size_t i = 0; i < movie->symbols.size(); ++i) {
        SymbolRecord r;
        if (!IsOwnSymbol(movie, i)) {
            r = movie->symbolRecords[i];
        } else {
            if (!movie->symbols[i]) return false;
            r = movie->symbols[i]->record;
            r.library = 0;
        }
        r.length = sizeof(SymbolRecord);
        if (!WriteExact(file, &r, sizeof(r))) return false;
    }
    for (size_t i = 0; i < movie->symbols.size(); ++i)
        if (IsOwnSymbol(movie, i) && !movie->symbols[i]->Save(movie, file)) return false;
    for (Timeline* scene : movie->scenes)
        if (!SaveTimeline(movie, file, scene)) return false;
    return true;
}

}  // namespace kelo
