#pragma once
// Library symbols of a movie: image, movie clip, sound, font. Each object carries its 112-byte record followed
// by its body (a file name, or a movie clip's timeline).
#include <cstdint>
#include <string>

#include "engine/engine_alloc.h"
#include "engine/geometry.h"
#include "engine/movie_data.h"

namespace zelk {
class IBaseFile;
}

namespace kelo {

class ISymbol : public KeloObject {
public:
    virtual ~ISymbol() {}
    virtual uint32_t GetType() = 0;                                  // SymbolType
    virtual Rect GetBounds() = 0;                                    // rectangle of the content
    virtual bool Save(MovieData* movie, zelk::IBaseFile* file) = 0;  // writes the body
    virtual bool Load(MovieData* movie, zelk::IBaseFile* file) = 0;  // reads the body
    virtual bool Acquire() = 0;                                      // makes sure the resource is loaded
    virtual void Invalidate() = 0;                                   // releases the resource, keeps the handle

    SymbolRecord record;

protected:
    ISymbol();  // record zeroed, length 112
};

class ISymbolSound : public ISymbol {
public:
    // Returns the playing-sound id.
    virtual int32_t Play(const SoundParams& params, uint32_t enableMask) = 0;
    virtual void Stop(int32_t playingId) = 0;
    // prefixed = 1 puts the media directory in front of the name.
    virtual bool LoadFile(const char* name, int prefixed) = 0;
};

class ISymbolFont : public ISymbol {
public:
    virtual bool LoadFile(const char* name, int prefixed) = 0;
};

// Body of image, sound and font symbols: one length byte and that many bytes of name (no NUL).
// Names are limited to 255 bytes: a longer one fails to save rather than being written cut.
bool SaveFileNameBody(zelk::IBaseFile* file, const std::string& name);
bool ReadFileNameBody(zelk::IBaseFile* file, std::string* name);

class CBaseSymbolImage : public ISymbol {
public:
    uint32_t GetType() override { return kSymbolImage; }
    bool Save(MovieData* movie, zelk::IBaseFile* file) override;
    bool Load(MovieData* movie, zelk::IBaseFile* file) override;
    virtual bool LoadFile(const char* name, int prefixed) = 0;

    std::string fileName;
};

class CBaseSymbolMovieClip : public ISymbol {
public:
    uint32_t GetType() override { return kSymbolMovieClip; }
    Rect GetBounds() override;  // GetTimelineBounds of the timeline
    bool Save(MovieData* movie, zelk::IBaseFile* file) override;
    bool Load(MovieData* movie, zelk::IBaseFile* file) override;

    Timeline timeline;
};

class CBaseSymbolSound : public ISymbolSound {
public:
    uint32_t GetType() override { return kSymbolSound; }
    bool Save(MovieData* movie, zelk::IBaseFile* file) override;
    bool Load(MovieData* movie, zelk::IBaseFile* file) override;

    std::string fileName;
};

class CBaseSymbolFont : public ISymbolFont {
public:
    uint32_t GetType() override { return kSymbolFont; }
    bool Save(MovieData* movie, zelk::IBaseFile* file) override;
    bool Load(MovieData* movie, zelk::IBaseFile* file) override;

    std::string fileName;
};

}  // namespace kelo
