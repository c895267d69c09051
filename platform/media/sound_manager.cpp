#include "platform/media/sound_manager.h"

#include <cstring>

namespace {

bool EndsWithNoCase(const char* name, size_t length, const char* extension) {
    return zelk::NameEqualsNoCase(name + length - 4, extension);
}

}  // namespace

SoundKind SoundKindOfName(const char* name) {
    const size_t length = name ? std::strlen(name) : 0;
    if (length < 4) return kSoundKindNone;
    if (EndsWithNoCase(name, length, ".wav")) return kSoundKindEffect;
    if (EndsWithNoCase(name, length, ".mp3") || EndsWithNoCase(name, length, ".ogg")) return kSoundKindMusic;
    return kSoundKindNone;
}

bool SoundData::Load(SoundEntry& entry) {
    const char* name = entry.name.c_str();
    ISound* sound = nullptr;
    switch (SoundKindOfName(name)) {
        case kSoundKindEffect:
            sound = NewEffectSound();
            break;
        case kSoundKindMusic:
            sound = NewMusicSound();
            break;
        default:
            return true;
    }
    if (!sound->Load(name)) {
        delete sound;
        return false;
    }
    delete entry.resource;
    entry.resource = sound;
    return true;
}

void SoundData::Unload(SoundEntry& entry) {
    ISound* sound = entry.resource;
    entry.resource = nullptr;
    delete sound;
}

SoundMgr::SoundMgr(uint32_t bucket_count) : CResourceController(bucket_count) {}

SoundMgr::~SoundMgr() { DestroyController(); }
