#pragma once
// Sounds held by name like every other resource: each entry's sound object is an effect (".wav", decoded into the
// audio engine's buffers) or a music (".mp3", ".ogg", played through the platform context's music slots), made
// lazily on first use. Main thread only.
#include <cstdint>

#include "engine/resource_controller.h"
#include "engine/singleton.h"

struct tagSound;

// A playable sound. Slots in this order.
class ISound {
public:
    virtual ~ISound() = default;
    virtual bool Load(const char* name) = 0;
    // flags: bit 0x1 lets effects play, bit 0x2 music. Returns the playing-sound id (0 = none).
    virtual uint32_t Play(bool loop, uint32_t flags, float gain) = 0;
    virtual void Stop(uint32_t id) = 0;
};

using SoundEntry = zelk::ResourceEntry<ISound, uint32_t>;

enum SoundKind { kSoundKindNone = 0, kSoundKindEffect = 1, kSoundKindMusic = 2 };

// The kind the last four characters of a name choose (".wav" effect, ".mp3"/".ogg" music, ASCII case-insensitive);
// a name shorter than four characters has no extension.
SoundKind SoundKindOfName(const char* name);

// Load and unload of one entry; the entry's name is the sound's path.
struct SoundData {
    // An effect (false when its file is missing or cannot be decoded: nothing stays attached), a music (true), or,
    // for any other name, true with nothing attached, so every later use tries again.
    static bool Load(SoundEntry& entry);
    // Deletes the sound object.
    static void Unload(SoundEntry& entry);
};

class SoundMgr : public zelk::CResourceController<SoundMgr, ISound, uint32_t, tagSound>,
                 public zelk::CSingleton<SoundMgr> {
public:
    explicit SoundMgr(uint32_t bucket_count = zelk::kDefaultBucketCount);
    virtual ~SoundMgr();

    // Controller hooks.
    bool LoadResource(Entry& entry) { return SoundData::Load(entry); }
    void UnloadResource(Entry& entry) { SoundData::Unload(entry); }
};

// The two kinds (sound_effect.cpp, sound_music.cpp).
ISound* NewEffectSound();
ISound* NewMusicSound();
// The music that asked to play last (not owned); null when none or after it stopped.
ISound* CurrentMusic();
