#include "engine/movie_data.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>
#include <unordered_set>

#include "engine/context.h"
#include "engine/movie_manager.h"
#include "engine/symbol.h"
#include "engine/base_file.h"

namespace kelo {

namespace {

// Smallest size each record can take in a file, to reject counts the file cannot hold before anything is sized.
constexpr uint64_t kMinElementBytes = 8;  // length and tag

bool WriteExact(zelk::IBaseFile* file, const void* src, uint32_t n) { return n == 0 || file->Write(src, n) == n; }

uint64_t Remaining(zelk::IBaseFile* file) {
    const int32_t size = file->GetSize();
    const uint32_t position = file->Seek(0, zelk::kSeekCur);
    if (size <= 0 || position >= static_cast<uint32_t>(size)) return 0;
    return static_cast<uint32_t>(size) - position;
}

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

// The bytes of a load, read in one pass. Every read checks once that its bytes are there.
struct Cursor {
    const uint8_t* at;
    const uint8_t* end;

    uint64_t Left() const { return static_cast<uint64_t>(end - at); }
    bool Fits(uint64_t count, uint64_t minBytes) const { return count * minBytes <= Left(); }
    // As a file read: copies what is left of the n bytes, false when that is short.
    bool Take(void* dst, uint64_t n) {
        const uint64_t k = n < Left() ? n : Left();
        if (k) std::memcpy(dst, at, static_cast<size_t>(k));
        at += k;
        return k == n;
    }
};

// What a load reads: the rest of the file from its position, in place in a plain memory buffer, else read once
// into memory. The file itself stays where the load has got to, so that a symbol reads its body through it.
class LoadSource {
public:
    explicit LoadSource(zelk::IBaseFile* file) : file_(file), outer_(current_) {
        start_ = file->Seek(0, zelk::kSeekCur);
        const uint64_t remaining = Remaining(file);
        if (zelk::CFileBuffer* buffer = zelk::PlainBuffer(file)) {
            length_ = static_cast<uint32_t>(remaining);
            if (length_) begin_ = buffer->Data() + start_;
        } else {
            copy_.reset(new (std::nothrow) uint8_t[remaining ? remaining : 1]);
            if (!copy_) return;
            length_ = file->Read(copy_.get(), static_cast<uint32_t>(remaining));
            if (length_) file->Seek(static_cast<int32_t>(start_), zelk::kSeekSet);
            begin_ = copy_.get();
        }
        current_ = this;
    }
    ~LoadSource() {
        if (current_ == this) current_ = outer_;
    }
    LoadSource(const LoadSource&) = delete;
    LoadSource& operator=(const LoadSource&) = delete;

    // The load under way on `file` whose bytes cover its position (a clip's body is read while its movie loads);
    // null for none.
    static LoadSource* Reading(zelk::IBaseFile* file) {
        LoadSource* source = current_;
        if (!source || source->file_ != file) return nullptr;
        const uint32_t offset = file->Seek(0, zelk::kSeekCur) - source->start_;
        return offset <= source->length_ ? source : nullptr;
    }

    zelk::IBaseFile* File() const { return file_; }
    // From the file's position.
    Cursor Start() const {
        const uint32_t offset = file_->Seek(0, zelk::kSeekCur) - start_;
        return Cursor{begin_ + (offset < length_ ? offset : length_), begin_ + length_};
    }
    // Puts the file where the cursor stands, as if it had been read directly.
    void Sync(const Cursor& in) {
        if (length_ == 0) return;
        const uint32_t offset = static_cast<uint32_t>(in.at - begin_);
        file_->Seek(static_cast<int32_t>(start_ + offset), zelk::kSeekSet);
    }

private:
    static thread_local LoadSource* current_;
    zelk::IBaseFile* file_;
    LoadSource* outer_;
    std::unique_ptr<uint8_t[]> copy_;  // the bytes read from a file that is not a plain buffer
    const uint8_t* begin_ = nullptr;
    uint32_t start_ = 0;   // the file's position at the first byte
    uint32_t length_ = 0;  // bytes there
};

thread_local LoadSource* LoadSource::current_ = nullptr;

// GetElementLength, where the reader can have it inlined.
inline uint32_t TagLength(uint32_t tag) {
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

// Fills what a record shorter than its tag's length leaves out.
void PresetElement(Element* e, uint32_t tag, uint32_t length) {
    std::memset(static_cast<void*>(e), 0, length);
    e->length = length;
    e->tag = tag;
    e->scaleX = 1.0f;
    e->scaleY = 1.0f;
    e->color = 0xFFFFFFFFu;
    if (tag == kTagSymbol) static_cast<ElementSymbol*>(e)->firstFrame = 1;
}

// Keyframe sounds resolve to sound symbols only; an id of 0 stays a null reference.
void ResolveSound(const MovieData* movie, SoundParams& sound) {
    if (sound.soundId != 0) sound.sound = FindSymbol(movie, sound.soundId, true);
}

// `view` holds the same bytes as the record (it may be the record).
void ResolveSymbolElement(const MovieData* movie, Element* e, const Element* view) {
    if (view->tag != kTagSymbol) return;
    static_cast<ElementSymbol*>(e)->symbol =
        FindSymbol(movie, static_cast<const ElementSymbol*>(view)->symbolId, false);
}

// Clears what only the running engine may put into a record, and bounds what indexes the extra bytes. A label's
// text was given its terminator as it was read. `view` holds the same bytes as the record.
void SanitizeElement(Element* e, const Element* view, uint32_t extraSize) {
    Terminate(e->name);
    switch (view->tag) {
        case kTagLabel:
            Terminate(static_cast<ElementLabel*>(e)->fontName);
            break;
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
            if (static_cast<const ElementPolyline*>(view)->pointCount > extraSize / 8)
                static_cast<ElementPolyline*>(e)->pointCount = extraSize / 8;
            break;
        }
        default:
            break;
    }
}

// What one timeline's records are read into and resolved against. Elements are copied into the timeline's arena
// a run at a time: a run is consecutive whole records (of their tag's length or longer) with their extra bytes,
// lying at the same offset modulo 4, so that one copy places every record of it 4-aligned (its 4-byte fields may
// be read through references). A shorter record is made up with the defaults on its own.
struct TimelineReader {
    // Runs stay short enough to be finished while their bytes are still in the cache.
    static constexpr uint64_t kMaxRun = 64 * 1024;

    MovieData* movie;
    RecordArena& arena;
    Cursor& in;

    // Elements read from `in` whose copy is not made yet: from `start` up to the cursor, holders [first, end).
    struct Run {
        const uint8_t* start;
        ElementHolder* const* first;
        ElementHolder* const* end;
    };

    // Copies the run and points its holders at the copies.
    bool Finish(Run& run) {
        if (run.first == run.end) return true;
        const size_t length = static_cast<size_t>(in.at - run.start);
        uint8_t* copy = arena.TakeBytes(length);
        if (!copy) return false;
        std::memcpy(copy, run.start, length);
        const uint8_t* from = run.start;
        for (ElementHolder* const* h = run.first; h != run.end; ++h) {
            // Fields are read from the file's bytes: reading the copy would wait for it.
            const auto* view = reinterpret_cast<const Element*>(from);
            auto* e = reinterpret_cast<Element*>(copy + (from - run.start));
            const uint32_t fileLength = view->length;
            const uint32_t tagLength = TagLength(view->tag);
            // A newer, longer record has its excess skipped.
            if (fileLength != tagLength) e->length = tagLength;
            const uint32_t extraBytes = view->extraBytes;
            if (!ShowElement(*h, e, view, reinterpret_cast<uint8_t*>(e) + fileLength, from + fileLength))
                return false;
            from += fileLength + extraBytes;
        }
        run.start = in.at;
        run.first = run.end;
        return true;
    }

    // The record and its extra bytes (`extra`, copied from `fileExtra`) are in the arena; the holder shows them.
    bool ShowElement(ElementHolder* holder, Element* e, const Element* view, uint8_t* extra, const uint8_t* fileExtra) {
        holder->ShowLoaded(e);
        uint32_t extraSize = view->extraBytes;
        if (extraSize != 0) {
            if (view->tag == kTagLabel && fileExtra[extraSize - 1] != 0) {
                // A label's text always ends in a NUL.
                uint8_t* text = arena.TakeBytes(extraSize + 1);
                if (!text) return false;
                std::memcpy(text, fileExtra, extraSize);
                text[extraSize++] = 0;
                e->extraBytes = extraSize;
                extra = text;
            }
            holder->extra.Borrow(extra, extraSize);
        }
        SanitizeElement(e, view, extraSize);
        ResolveSymbolElement(movie, e, view);
        return true;
    }

    // An older record, shorter than its tag's: the defaults past its end.
    bool ReadShortElement(ElementHolder* holder, uint32_t tag, uint32_t fileLength, uint32_t tagLength) {
        auto* e = static_cast<Element*>(static_cast<void*>(arena.TakeBytes(tagLength)));
        if (!e) return false;
        PresetElement(e, tag, tagLength);
        std::memcpy(static_cast<void*>(e), in.at, fileLength);
        e->length = tagLength;
        in.at += fileLength;
        uint8_t* extra = nullptr;
        if (const uint32_t n = e->extraBytes) {
            if (n > in.Left()) return false;
            extra = arena.TakeBytes(n);
            if (!extra) return false;
            std::memcpy(extra, in.at, n);
        }
        const uint8_t* fileExtra = in.at;
        in.at += e->extraBytes;
        return ShowElement(holder, e, e, extra, fileExtra);
    }

    // The keyframe's elements, each into a holder of the arena; the holders lie side by side, so that deleting
    // them reads one stretch of memory.
    bool ReadElements(FrameData* frame, uint32_t count) {
        frame->elements.reserve(count);
        uint8_t* holders = arena.TakeRun(count, sizeof(ElementHolder));
        if (!holders && count != 0) return false;
        Run run{in.at, nullptr, nullptr};
        for (uint32_t i = 0; i < count; ++i) {
            frame->elements.push_back(new (RecordArena::Place(holders, i, sizeof(ElementHolder))) ElementHolder);
            if (run.first == run.end) run.first = run.end = &frame->elements[i];
            if (in.Left() < kMinElementBytes) return false;
            uint32_t fileLength, tag;
            std::memcpy(&fileLength, in.at, 4);
            std::memcpy(&tag, in.at + 4, 4);
            const uint32_t tagLength = TagLength(tag);
            if (tagLength == 0 || fileLength < kMinElementBytes || fileLength > in.Left()) return false;
            if (fileLength < tagLength) {
                if (!Finish(run) || !ReadShortElement(frame->elements[i], tag, fileLength, tagLength)) return false;
                run = Run{in.at, nullptr, nullptr};
                continue;
            }
            const uint64_t offset = static_cast<uint64_t>(in.at - run.start);
            if (offset % 4 != 0 || offset > kMaxRun) {
                if (!Finish(run)) return false;
                run.first = run.end = &frame->elements[i];
            }
            uint32_t extraBytes;
            std::memcpy(&extraBytes, in.at + offsetof(Element, extraBytes), 4);
            in.at += fileLength;
            if (extraBytes > in.Left()) return false;
            in.at += extraBytes;
            run.end = &frame->elements[i] + 1;
        }
        return Finish(run);
    }

    bool ReadFrame(FrameData* frame) {
        KeyframeRecord& r = frame->record;
        if (!in.Take(&r, sizeof(r))) return false;
        Terminate(r.label);
        ResolveSound(movie, r.sound);
        if (!in.Fits(r.elementCount, kMinElementBytes) || !ReadElements(frame, r.elementCount)) return false;
        if (r.pathBytes != 0) {
            if (r.pathBytes > in.Left()) return false;
            frame->path.assign(in.at, in.at + r.pathBytes);
            in.at += r.pathBytes;
        }
        if (r.scriptBytes != 0) {
            if (r.scriptBytes > in.Left()) return false;
            frame->script.assign(reinterpret_cast<const char*>(in.at), r.scriptBytes);
            in.at += r.scriptBytes;
        }
        return true;
    }

    bool ReadLayer(LayerData* layer) {
        if (!in.Take(&layer->record, sizeof(layer->record))) return false;
        Terminate(layer->record.name);
        const uint32_t count = layer->record.keyframeCount;
        if (!in.Fits(count, sizeof(KeyframeRecord))) return false;
        layer->frames.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto* frame = new FrameData;
            if (!ReadFrame(frame)) {
                delete frame;
                return false;
            }
            layer->frames.push_back(frame);
        }
        return true;
    }

    // Ids are resolved as they are read, so what is kept after a failure never holds raw ids where references
    // are expected.
    bool ReadTimeline(Timeline* timeline) {
        if (!in.Take(&timeline->record, sizeof(timeline->record))) return false;
        const uint32_t count = timeline->record.layerCount;
        bool ok = in.Fits(count, sizeof(LayerRecord));
        for (uint32_t i = 0; ok && i < count; ++i) {
            auto* layer = new LayerData;
            ok = ReadLayer(layer);
            if (ok)
                timeline->layers.push_back(layer);
            else
                delete layer;
        }
        return ok;
    }
};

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

// LoadMovieData from the source's bytes, the cursor at the header.
bool ReadMovie(MovieData* movie, LoadSource& source, Cursor& in) {
    MovieHeader& h = movie->header;
    if (!in.Take(&h, sizeof(h))) return false;
    if (IsBadRate(h.frameRate)) h.frameRate = kDefaultFrameRate;
    if (IsBadRate(h.timeScale)) h.timeScale = kDefaultTimeScale;

    if (!in.Fits(h.libraryCount, sizeof(LibraryRecord))) return false;
    CKeloRsrcMgr* movies = Movies();
    for (uint32_t i = 0; i < h.libraryCount; ++i) {
        LibraryRecord ref;
        std::memset(&ref, 0, sizeof(ref));
        if (!in.Take(&ref, sizeof(ref))) return false;
        Terminate(ref.name);
        movie->libraryNames.push_back(ref);
        movie->libraries.push_back(movies ? movies->Acquire(ref.name, 0).value : 0);
    }

    if (!in.Fits(h.symbolCount, sizeof(SymbolRecord))) return false;
    movie->symbols.assign(h.symbolCount, nullptr);
    movie->symbolRecords.reserve(h.symbolCount);
    IContext* context = GetContext();
    for (uint32_t i = 0; i < h.symbolCount; ++i) {
        SymbolRecord r;
        if (!in.Take(&r, sizeof(r))) return false;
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

    // Bodies after the whole table exists, so clips may refer to symbols further down it. Each reads through the
    // file (a clip's through LoadTimeline, which finds this load's bytes).
    for (size_t i = 0; i < movie->symbolRecords.size(); ++i) {
        if (!IsOwnSymbol(movie, i)) continue;
        source.Sync(in);
        const bool loaded = movie->symbols[i]->Load(movie, source.File());
        in = source.Start();
        if (!loaded) return false;
    }

    if (!in.Fits(h.sceneCount, sizeof(TimelineRecord))) return false;
    for (uint32_t i = 0; i < h.sceneCount; ++i) {
        auto* scene = new Timeline;
        if (!TimelineReader{movie, scene->arena, in}.ReadTimeline(scene)) {
            delete scene;
            return false;
        }
        movie->scenes.push_back(scene);
    }
    return true;
}

}  // namespace

// A loaded record is recognised here without touching it: deleting a loaded timeline reads only its holders.
ElementHolder::~ElementHolder() {
    if (!ShowsLoaded()) FreeElement(element);
}

void ElementHolder::operator delete(void* memory) noexcept {
    if (memory && !IsArenaBlock(memory)) EngineFree(memory);
}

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

uint32_t GetElementLength(uint32_t tag) { return TagLength(tag); }

Element* NewElement(uint32_t tag) {
    const uint32_t length = GetElementLength(tag);
    if (length == 0) return nullptr;
    auto* e = static_cast<Element*>(EngineAlloc(length));
    if (e) PresetElement(e, tag, length);
    return e;
}

void FreeElement(Element* element) {
    if (!element || RecordArena::Holds(element)) return;
    EngineFree(element);
}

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
            ResolveSound(movie, frame->record.sound);
            for (ElementHolder* holder : frame->elements)
                if (holder->element) ResolveSymbolElement(movie, holder->element, holder->element);
        }
    }
}

bool LoadTimeline(MovieData* movie, zelk::IBaseFile* file, Timeline* timeline) {
    if (!file || !timeline) return false;
    std::unique_ptr<LoadSource> own;
    LoadSource* source = LoadSource::Reading(file);
    if (!source) {
        own.reset(new LoadSource(file));
        source = own.get();
    }
    Cursor in = source->Start();
    const bool ok = TimelineReader{movie, timeline->arena, in}.ReadTimeline(timeline);
    source->Sync(in);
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
    timeline->arena.Release();
}

void CopyElement(ElementHolder* destination, const ElementHolder* source) {
    if (!destination || !source || destination == source) return;
    FreeElement(destination->element);
    destination->element = nullptr;
    if (source->element) {
        // Every byte is copied over: no defaults first.
        const uint32_t length = GetElementLength(source->element->tag);
        if (length != 0) destination->element = static_cast<Element*>(EngineAlloc(length));
        if (destination->element) std::memcpy(static_cast<void*>(destination->element), source->element, length);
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
    LoadSource source(file);
    Cursor in = source.Start();
    const bool ok = ReadMovie(movie, source, in);
    source.Sync(in);
    return ok;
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
