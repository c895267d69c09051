// The symbol library of a movie: scripts add, remove, reload, duplicate and swap the symbols of a loaded movie and
// make their resources resident or drop them.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/movie_clip.h"
#include "engine/symbol.h"

namespace kelo {

namespace {

constexpr size_t kNameField = sizeof(SymbolRecord::name);

// The text after the last '.' (a dot in the first place does not count), or the whole name.
const char* Extension(const char* fileName) {
    const size_t n = std::strlen(fileName);
    for (size_t i = n; i > 1; --i) {
        if (fileName[i - 1] == '.') return fileName + i;
    }
    return fileName;
}

bool SameText(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const char ca = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        const char cb = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

enum class FileKind { kImage, kWave, kMp3, kOther };

FileKind KindOf(const char* fileName) {
    const char* ext = Extension(fileName);
    if (SameText(ext, "png")) return FileKind::kImage;
    if (SameText(ext, "wav")) return FileKind::kWave;
    if (SameText(ext, "mp3")) return FileKind::kMp3;
    return FileKind::kOther;
}

size_t NameLength(const ISymbol* symbol) { return strnlen(symbol->record.name, kNameField); }

bool HasName(const ISymbol* symbol, const char* name, size_t length) {
    return symbol && NameLength(symbol) == length && std::memcmp(symbol->record.name, name, length) == 0;
}

void WriteName(ISymbol* symbol, const char* name) {
    std::memset(symbol->record.name, 0, kNameField);
    std::strncpy(symbol->record.name, name, kNameField - 1);
}

// One above the highest id of the list (retired symbols included, so a key never names two symbols over time).
uint32_t NextSymbolId(const MovieData* data) {
    uint32_t highest = 0;
    for (size_t i = 0; i < data->symbols.size(); ++i) highest = std::max(highest, SymbolIdAt(data, i));
    for (const ISymbol* symbol : data->retired) highest = std::max(highest, symbol->record.id);
    return highest == UINT32_MAX ? 0 : highest + 1;
}

// The pieces of a comma-separated list, empty ones dropped.
std::vector<std::string> Pieces(const char* list) {
    std::vector<std::string> out;
    if (!list) return out;
    std::string piece;
    for (const char* p = list;; ++p) {
        if (*p == ',' || *p == '\0') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
            if (*p == '\0') break;
        } else {
            piece += *p;
        }
    }
    return out;
}

bool MatchesAny(const ISymbol* symbol, const std::vector<std::string>& pieces) {
    const size_t length = NameLength(symbol);
    for (const std::string& piece : pieces) {
        if (piece.size() <= length && std::memcmp(symbol->record.name, piece.data(), piece.size()) == 0) return true;
    }
    return false;
}

template <class Fn>
void ForSelected(MovieData* data, const char* include, const char* exclude, Fn fn) {
    if (!data) return;
    const std::vector<std::string> in = Pieces(include), out = Pieces(exclude);
    // Walked over a copy: whatever a symbol's Acquire or Invalidate reaches, the walk never sees the list change.
    const std::vector<ISymbol*> symbols(data->symbols);
    for (ISymbol* symbol : symbols) {
        if (!symbol) continue;
        if (!in.empty() && !MatchesAny(symbol, in)) continue;
        if (MatchesAny(symbol, out)) continue;
        fn(symbol);
    }
}

// Takes symbols[index] out of the list (and its file record with it, so the two stay aligned). An own symbol is
// retired, a library's stays with its library.
void RemoveAt(TreeItemMovie& movie, MovieData* data, size_t index) {
    ISymbol* symbol = data->symbols[index];
    if (symbol) {
        const std::string name(symbol->record.name, NameLength(symbol));
        movie.CacheRemove(name.c_str());
        if (IsOwnSymbol(data, index)) data->retired.push_back(symbol);
    }
    data->symbols.erase(data->symbols.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < data->symbolRecords.size())
        data->symbolRecords.erase(data->symbolRecords.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace

uint32_t TreeItemMovie::AddSymbolToLibrary(const char* name, const char* fileName, bool acquire) {
    MovieData* data = GetMovieData();
    IContext* context = GetContext();
    if (!data || !name || !fileName) return 0;
    // Compared as it would be stored: a long name finds the symbol it made before.
    const size_t length = std::min(std::strlen(name), kNameField - 1);
    for (size_t i = 0; i < data->symbols.size(); ++i) {
        if (HasName(data->symbols[i], name, length)) return static_cast<uint32_t>(i + 1);
    }
    if (!context) return 0;
    ISymbol* symbol = nullptr;
    bool loaded = false;
    switch (KindOf(fileName)) {
        case FileKind::kImage:
            if (CBaseSymbolImage* image = context->NewImageSymbol()) {
                symbol = image;
                loaded = image->LoadFile(fileName, 0);
            }
            break;
        case FileKind::kWave:
        case FileKind::kMp3:
            if (ISymbolSound* sound = context->NewSoundSymbol()) {
                symbol = sound;
                loaded = sound->LoadFile(fileName, 0);
            }
            break;
        case FileKind::kOther:
            return 0;
    }
    if (!symbol) return 0;
    if (!loaded || (acquire && !symbol->Acquire())) {
        delete symbol;
        return 0;
    }
    WriteName(symbol, name);
    // The record as the movie writer would store it, keyed like the file's own symbols.
    symbol->record.type = symbol->GetType();
    symbol->record.id = NextSymbolId(data);
    data->symbols.push_back(symbol);
    return static_cast<uint32_t>(data->symbols.size());
}

bool TreeItemMovie::DelSymbolFromLibrary(uint32_t position) {
    MovieData* data = GetMovieData();
    if (!data || position == 0 || position > data->symbols.size()) return false;
    RemoveAt(*this, data, position - 1);
    return true;
}

bool TreeItemMovie::ChangeSymbolFromLibrary(uint32_t key, const char* fileName) {
    MovieData* data = GetMovieData();
    if (!data || !fileName || key == 0) return false;
    size_t index = 0;
    while (index < data->symbols.size() && !(data->symbols[index] && SymbolIdAt(data, index) == key)) ++index;
    if (index == data->symbols.size()) return false;
    ISymbol* symbol = data->symbols[index];
    bool loaded = true;
    switch (KindOf(fileName)) {
        case FileKind::kImage: {
            auto* image = symbol->GetType() == kSymbolImage ? dynamic_cast<CBaseSymbolImage*>(symbol) : nullptr;
            if (!image) return false;
            loaded = image->LoadFile(fileName, 0);
            break;
        }
        case FileKind::kWave:
        case FileKind::kMp3: {
            auto* sound = symbol->GetType() == kSymbolSound ? dynamic_cast<ISymbolSound*>(symbol) : nullptr;
            if (!sound) return false;
            loaded = sound->LoadFile(fileName, 0);
            break;
        }
        default:
            break;
    }
    if (!loaded) {
        RemoveAt(*this, data, index);
        return false;
    }
    symbol->Acquire();
    return true;
}

bool TreeItemMovie::DuplicateSymbol(const char* name, const char* newName) {
    MovieData* data = GetMovieData();
    IContext* context = GetContext();
    if (!data || !context || !newName) return false;
    ISymbol* found = FindSymbol(this, name);
    auto* source = found && found->GetType() == kSymbolMovieClip ? dynamic_cast<CBaseSymbolMovieClip*>(found) : nullptr;
    if (!source) return false;
    CBaseSymbolMovieClip* copy = context->NewMovieClipSymbol();
    if (!copy) return false;
    CopyTimeline(&source->timeline, &copy->timeline);
    copy->record = source->record;
    copy->record.library = 0;
    copy->record.id = NextSymbolId(data);
    WriteName(copy, newName);
    data->symbols.push_back(copy);
    return true;
}

bool TreeItemMovie::ChangeChildSymbol(const char* clipName, const char* oldName, const char* newName) {
    ISymbol* clip = FindSymbol(this, clipName);
    ISymbol* from = FindSymbol(this, oldName);
    ISymbol* to = FindSymbol(this, newName);
    if (!clip || !from || !to) return false;
    ReplaceSymbolInTimeline(clip, from, to);
    return true;
}

const ISymbol* TreeItemMovie::GetSymbolFromLibrary(uint32_t index) const {
    const MovieData* data = GetMovieData();
    return data && index < data->symbols.size() ? data->symbols[index] : nullptr;
}

int32_t TreeItemMovie::GetSymbolIdx(const char* name) const {
    const MovieData* data = GetMovieData();
    if (!data || !name) return -1;
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < data->symbols.size(); ++i) {
        if (HasName(data->symbols[i], name, length)) return static_cast<int32_t>(i);
    }
    return -1;
}

uint32_t TreeItemMovie::GetSymbolCount() const {
    const MovieData* data = GetMovieData();
    return data ? static_cast<uint32_t>(data->symbols.size()) : 0;
}

bool TreeItemMovie::AcquireSymbol(uint32_t index) {
    MovieData* data = GetMovieData();
    ISymbol* symbol = data && index < data->symbols.size() ? data->symbols[index] : nullptr;
    return symbol && symbol->Acquire();
}

bool TreeItemMovie::InvalidateSymbol(uint32_t index) {
    MovieData* data = GetMovieData();
    if (!data || index >= data->symbols.size()) return false;
    if (ISymbol* symbol = data->symbols[index]) symbol->Invalidate();
    return true;
}

uint32_t TreeItemMovie::AcquireSymbolsInTime(uint32_t first, double seconds) {
    MovieData* data = GetMovieData();
    if (!data || first >= data->symbols.size()) return 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    IContext* context = GetContext();
    uint32_t count = 0;
    for (size_t i = first; i < data->symbols.size(); ++i) {
        ISymbol* symbol = data->symbols[i];
        if (symbol) symbol->Acquire();
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (context) {
            const std::string name = symbol ? std::string(symbol->record.name, NameLength(symbol)) : std::string();
            context->Log("ReloadSymbol:%s, %d, %f", name.c_str(), static_cast<int>(count), elapsed);
        }
        ++count;
        if (elapsed >= seconds) break;
    }
    return count;
}

void TreeItemMovie::ReloadSymbols(const char* include, const char* exclude) {
    ForSelected(GetMovieData(), include, exclude, [](ISymbol* symbol) { symbol->Acquire(); });
}

void TreeItemMovie::InvalidateSymbols(const char* include, const char* exclude) {
    ForSelected(GetMovieData(), include, exclude, [](ISymbol* symbol) { symbol->Invalidate(); });
}

}  // namespace kelo
