#include "engine/movie_data.h"

#include <algorithm>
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

// What a load reads: the rest of the file from its position, the buffer's own bytes for a memory buffer, else read
// once into memory. The load keeps those bytes: element records stay in them, moved back a few bytes where that
// aligns them. The file itself stays where the load has got to, so that a symbol reads its body through it.
class LoadSource {
public:
    explicit LoadSource(zelk::IBaseFile* file) : file_(file), outer_(current_) {
        start_ = file->Seek(0, zelk::kSeekCur);
        const uint64_t remaining = Remaining(file);
        if (zelk::CFileBuffer* buffer = zelk::PlainBuffer(file)) {
            length_ = static_cast<uint32_t>(remaining);
            if (length_) begin_ = buffer->Data() + start_;
            // Without the bytes lent, records are copied out of them. Bytes before the load are not the movie's.
            if (length_) bytes_ = buffer->Lend();
            if (bytes_ && bytes_->Unclaimed() < begin_) bytes_->Claim(const_cast<uint8_t*>(begin_));
        } else {
            void* block = std::malloc(remaining ? remaining : 1);
            if (!block) return;
            length_ = file->Read(block, static_cast<uint32_t>(remaining));
            if (length_) file->Seek(static_cast<int32_t>(start_), zelk::kSeekSet);
            begin_ = static_cast<uint8_t*>(block);
            bytes_ = LoadedBytes::Adopt(block, static_cast<uint8_t*>(block), length_);
            if (!bytes_) own_.reset(block);
        }
        current_ = this;
    }
    ~LoadSource() {
        Settle();
        if (current_ == this) current_ = outer_;
        if (bytes_) bytes_->Drop();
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

    // Where the `n` bytes at `at` (read, the cursor past them) stay, 4-aligned, for the timeline whose arena this is:
    // where they are, or moved back into bytes read before that no movie keeps; null when there is no such room.
    // Packing records from the lowest free byte on keeps the room that the records copied out (keyframes, layers,
    // scripts) leave behind, for the records after a text of odd length. The bytes are moved by Settle (records
    // in a row that move by the same distance in one go): until then they are set up where they are.
    uint8_t* Keep(const uint8_t* at, uint32_t n, RecordArena& arena) {
        if (!bytes_) return nullptr;
        uint8_t* from = bytes_->Begin() + (at - bytes_->Begin());
        uint8_t* unclaimed = bytes_->Unclaimed();
        uint8_t* to = unclaimed + ((4 - reinterpret_cast<uintptr_t>(unclaimed) % 4) % 4);
        if (from < unclaimed || to > from) return nullptr;
        bytes_->Claim(to + n);
        arena.Keep(bytes_);
        if (to != from) {
            if (from != moveFrom_ + moveLength_ || from - to != moveFrom_ - moveTo_) {
                Settle();
                moveFrom_ = from;
                moveTo_ = to;
            }
            moveLength_ += n;
        }
        return to;
    }
    // Moves the bytes Keep has placed.
    void Settle() {
        if (moveLength_ != 0) std::memmove(moveTo_, moveFrom_, moveLength_);
        moveLength_ = 0;
    }

private:
    struct Free {
        void operator()(void* block) const { std::free(block); }
    };

    static thread_local LoadSource* current_;
    zelk::IBaseFile* file_;
    LoadSource* outer_;
    LoadedBytes* bytes_ = nullptr;     // the bytes read, null when they could not be kept
    std::unique_ptr<void, Free> own_;  // the bytes read from a file that is not a plain buffer, not kept
    uint8_t* moveFrom_ = nullptr;      // bytes placed and not moved yet
    uint8_t* moveTo_ = nullptr;
    size_t moveLength_ = 0;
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

void ResolveSymbolElement(const MovieData* movie, Element* e) {
    if (e->tag != kTagSymbol) return;
    auto* symbol = static_cast<ElementSymbol*>(e);
    symbol->symbol = FindSymbol(movie, symbol->symbolId, false);
}

// Clears what only the running engine may put into a record, and bounds what indexes the extra bytes. A label's
// text was given its terminator as it was read.
void SanitizeElement(Element* e, uint32_t extraSize) {
    Terminate(e->name);
    switch (e->tag) {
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
            auto* polyline = static_cast<ElementPolyline*>(e);
            if (polyline->pointCount > extraSize / 8) polyline->pointCount = extraSize / 8;
            break;
        }
        default:
            break;
    }
}

// What one timeline's records are read into and resolved against. An element record and its extra bytes stay in the
// loaded bytes, 4-aligned so that its 4-byte fields may be read through references (LoadSource::Keep); where they
// cannot, they are copied into the timeline's arena, as is a record shorter than its tag's, made up with the defaults.
struct TimelineReader {
    static constexpr size_t kPrefetchAhead = 1024;

    MovieData* movie;
    LoadSource& source;
    RecordArena& arena;
    Cursor& in;

    // Sets up the record `e`, its extra bytes `skip` bytes after it, and shows it in the holder: `at` is where the
    // record stays (it may be `e`, else `e` is moved there by LoadSource::Settle).
    bool ShowElement(ElementHolder* holder, Element* e, uint8_t* at, uint32_t skip) {
        holder->ShowLoaded(reinterpret_cast<Element*>(at));
        uint8_t* extra = reinterpret_cast<uint8_t*>(e) + skip;
        uint32_t extraSize = e->extraBytes;
        if (extraSize != 0) {
            uint8_t* stays = at + skip;
            if (e->tag == kTagLabel && extra[extraSize - 1] != 0) {
                // A label's text always ends in a NUL.
                stays = arena.TakeBytes(extraSize + 1);
                if (!stays) return false;
                std::memcpy(stays, extra, extraSize);
                stays[extraSize++] = 0;
                e->extraBytes = extraSize;
            }
            holder->extra.Borrow(stays, extraSize);
        }
        SanitizeElement(e, extraSize);
        ResolveSymbolElement(movie, e);
        return true;
    }

    // An older record, shorter than its tag's: the defaults past its end, and its extra bytes after it.
    bool ReadShortElement(ElementHolder* holder, uint32_t tag, uint32_t fileLength, uint32_t tagLength) {
        // The field as the record made up below holds it: the default 0 under what the file has of it.
        uint32_t extraBytes = 0;
        constexpr uint32_t kExtraAt = offsetof(Element, extraBytes);
        if (fileLength > kExtraAt) std::memcpy(&extraBytes, in.at + kExtraAt, std::min(fileLength - kExtraAt, 4u));
        if (extraBytes > in.Left() - fileLength) return false;
        auto* e = static_cast<Element*>(static_cast<void*>(arena.TakeBytes(uint64_t(tagLength) + extraBytes)));
        if (!e) return false;
        PresetElement(e, tag, tagLength);
        std::memcpy(static_cast<void*>(e), in.at, fileLength);
        e->length = tagLength;
        std::memcpy(reinterpret_cast<uint8_t*>(e) + tagLength, in.at + fileLength, extraBytes);
        in.at += fileLength + extraBytes;
        return ShowElement(holder, e, reinterpret_cast<uint8_t*>(e), tagLength);
    }

    // The keyframe's elements, each into a holder of the arena; the holders lie side by side, so that deleting
    // them reads one stretch of memory. One pass: each record is checked, placed and set up as it is reached. Holders
    // not reached stay null (the keyframe is deleted when a load fails).
    bool ReadElements(FrameData* frame, uint32_t count) {
        const bool ok = PlaceElements(frame, count);
        source.Settle();
        return ok;
    }

    bool PlaceElements(FrameData* frame, uint32_t count) {
        frame->elements.resize(count);
        uint8_t* holders = arena.TakeRun(count, sizeof(ElementHolder));
        if (!holders && count != 0) return false;
        for (uint32_t i = 0; i < count; ++i) {
            auto* holder = new (RecordArena::Place(holders, i, sizeof(ElementHolder))) ElementHolder;
            frame->elements[i] = holder;
            if (in.Left() < kMinElementBytes) return false;
            // Records are read in file order: asking for the bytes a few records on hides the wait for them.
            if (in.Left() > kPrefetchAhead + 64) {
                __builtin_prefetch(in.at + kPrefetchAhead);
                __builtin_prefetch(in.at + kPrefetchAhead + 64);
            }
            uint32_t fileLength, tag;
            std::memcpy(&fileLength, in.at, 4);
            std::memcpy(&tag, in.at + 4, 4);
            const uint32_t tagLength = TagLength(tag);
            if (tagLength == 0 || fileLength < kMinElementBytes || fileLength > in.Left()) return false;
            if (fileLength < tagLength) {
                if (!ReadShortElement(holder, tag, fileLength, tagLength)) return false;
                continue;
            }
            uint32_t extraBytes;
            std::memcpy(&extraBytes, in.at + offsetof(Element, extraBytes), 4);
            if (extraBytes > in.Left() - fileLength) return false;
            const uint32_t n = fileLength + extraBytes;
            auto* e = reinterpret_cast<Element*>(const_cast<uint8_t*>(in.at));
            uint8_t* at = source.Keep(in.at, n, arena);
            if (!at) {
                at = arena.TakeBytes(n);
                if (!at) return false;
                std::memcpy(at, in.at, n);
                e = reinterpret_cast<Element*>(at);
            }
            in.at += n;
            // A newer, longer record has its excess skipped; its extra bytes stay after the excess.
            if (fileLength != tagLength) e->length = tagLength;
            if (!ShowElement(holder, e, at, fileLength)) return false;
        }
        return true;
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
        if (!TimelineReader{movie, source, scene->arena, in}.ReadTimeline(scene)) {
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
                if (holder->element) ResolveSymbolElement(movie, holder->element);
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
    const bool ok = TimelineReader{movie, *source, timeline->arena, in}.ReadTimeline(timeline);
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

namespace {

void CopyElementPlaced(ElementHolder* destination, const ElementHolder* source, bool drawn) {
    if (!destination || !source || destination == source) return;
    FreeElement(destination->element);
    destination->element = nullptr;
    if (source->element) {
        // Every byte is copied over: no defaults first.
        const uint32_t length = GetElementLength(source->element->tag);
        if (length != 0) {
            void* memory = drawn ? EngineAllocLineAligned(length, sizeof(Element)) : EngineAlloc(length);
            destination->element = static_cast<Element*>(memory);
        }
        if (destination->element) std::memcpy(static_cast<void*>(destination->element), source->element, length);
    }
    destination->extra = source->extra;
}

}  // namespace

void CopyElement(ElementHolder* destination, const ElementHolder* source) {
    CopyElementPlaced(destination, source, false);
}

void CopyDrawnElement(ElementHolder* destination, const ElementHolder* source) {
    CopyElementPlaced(destination, source, true);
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
