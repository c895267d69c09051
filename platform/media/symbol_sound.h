#pragma once
// The platform's sound symbol: a sound-manager handle of the symbol's sound file. The sound loads on first use and
// may be dropped and reloaded while the handle stays.
#include <cstdint>

#include "engine/symbol.h"

class CSymbolSound : public kelo::CBaseSymbolSound {
public:
    CSymbolSound() = default;
    // Gives the handle back to the sound manager (the last reference unloads the sound).
    ~CSymbolSound() override;

    kelo::Rect GetBounds() override { return kelo::Rect{}; }
    // True when the handle yields a sound object, loading it when needed.
    bool Acquire() override;
    // Deletes the loaded sound object; the handle stays.
    void Invalidate() override;
    // The sound's playing-sound id: an effect plays only with mask bit 0x1, a music returns 1 whatever the mask
    // (bit 0x2 decides at the context whether it starts). 0 without a sound.
    int32_t Play(const kelo::SoundParams& params, uint32_t enableMask) override;
    void Stop(int32_t playingId) override;
    // Takes a handle of "media/sound/" + name when prefixed, else of the name itself, and gives back the one held
    // before. Loads nothing; always true (a missing sound shows later as Acquire false or Play 0).
    bool LoadFile(const char* name, int prefixed) override;

    uint32_t SoundHandle() const { return sound_; }

    CSymbolSound(const CSymbolSound&) = delete;
    CSymbolSound& operator=(const CSymbolSound&) = delete;

private:
    uint32_t sound_ = 0;
};
