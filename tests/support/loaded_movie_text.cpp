#include "tests/support/loaded_movie_text.h"

#include <cstdio>
#include <cstring>

#include "engine/movie_data.h"
#include "engine/symbol.h"

namespace kelo {
namespace {

void Hex(std::string& out, const void* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) {
        out += kDigits[b[i] >> 4];
        out += kDigits[b[i] & 15];
    }
    out += '\n';
}

// A reference as the index of the symbol in the movie's table: "-" for null, "?" for one outside it.
std::string Reference(const MovieData& movie, const ISymbol* symbol) {
    if (!symbol) return "-";
    for (size_t i = 0; i < movie.symbols.size(); ++i)
        if (movie.symbols[i] == symbol) return std::to_string(i);
    return "?";
}

void DescribeTimeline(std::string& out, const MovieData& movie, const kelo::Timeline& timeline) {
    Hex(out, &timeline.record, sizeof(timeline.record));
    for (const LayerData* layer : timeline.layers) {
        out += "layer ";
        Hex(out, &layer->record, sizeof(layer->record));
        for (const FrameData* frame : layer->frames) {
            KeyframeRecord r = frame->record;
            const ISymbol* sound = r.sound.sound;
            r.sound.soundId = 0;
            out += "keyframe sound " + Reference(movie, sound) + " ";
            Hex(out, &r, sizeof(r));
            out += "path ";
            Hex(out, frame->path.data(), frame->path.size());
            out += "script " + frame->script + "\n";
            for (const ElementHolder* holder : frame->elements) {
                if (!holder || !holder->element) {
                    out += "element none\n";
                    continue;
                }
                const uint32_t length = GetElementLength(holder->element->tag);
                std::string record(reinterpret_cast<const char*>(holder->element), length);
                out += "element";
                if (holder->element->tag == kTagSymbol) {
                    const ISymbol* placed = static_cast<const ElementSymbol*>(holder->element)->symbol;
                    std::memset(&record[sizeof(Element)], 0, 8);  // the reference follows the header
                    out += " places " + Reference(movie, placed);
                }
                out += " ";
                Hex(out, record.data(), record.size());
                out += "extra ";
                Hex(out, holder->extra.data(), holder->extra.size());
            }
        }
    }
}

}  // namespace

std::string LoadedMovieText(const MovieData& movie) {
    std::string out = "header ";
    Hex(out, &movie.header, sizeof(movie.header));
    for (const LibraryRecord& library : movie.libraryNames) {
        out += "library ";
        Hex(out, &library, sizeof(library));
    }
    out += "handles";
    for (uint32_t handle : movie.libraries) out += " " + std::to_string(handle);
    out += "\n";
    for (size_t i = 0; i < movie.symbols.size(); ++i) {
        if (i < movie.symbolRecords.size()) {
            out += "symbol record ";
            Hex(out, &movie.symbolRecords[i], sizeof(SymbolRecord));
        }
        const ISymbol* symbol = movie.symbols[i];
        if (!symbol) {
            out += "symbol none\n";
            continue;
        }
        if (!IsOwnSymbol(&movie, i)) {
            out += "symbol of a library\n";
            continue;
        }
        out += "symbol ";
        Hex(out, &symbol->record, sizeof(symbol->record));
        if (const auto* clip = dynamic_cast<const CBaseSymbolMovieClip*>(symbol)) DescribeTimeline(out, movie, clip->timeline);
        if (const auto* image = dynamic_cast<const CBaseSymbolImage*>(symbol)) out += "file " + image->fileName + "\n";
        if (const auto* sound = dynamic_cast<const CBaseSymbolSound*>(symbol)) out += "file " + sound->fileName + "\n";
        if (const auto* font = dynamic_cast<const CBaseSymbolFont*>(symbol)) out += "file " + font->fileName + "\n";
    }
    for (const kelo::Timeline* scene : movie.scenes) {
        out += "scene ";
        DescribeTimeline(out, movie, *scene);
    }
    return out;
}

}  // namespace kelo
