/*
 * Backs a sound symbol with a sound-manager handle: LoadFile swaps the handle held, Acquire,
 * Invalidate, Play and Stop look the sound up by it on each call, and the destructor gives it
 * back. Each method first fetches the manager singleton and does nothing, or returns false or 0,
 * when there is none.
 */
#include "platform/media/symbol_sound.h"

#include <cstdio>

#include "engine/context.h"
#include "engine/log_problem.h"
#include "platform/media/sound_manager.h"

namespace {

// Room for the prefixed path, terminator included.
constexpr size_t kSoundPathSize = 260;

}  // namespace

CSymbolSound::~CSymbolSound() {
    if (SoundMgr* mgr = SoundMgr::GetInstance()) mgr->Release(sound_);
    sound_ = 0;
}

bool CSymbolSound::Acquire() {
    SoundMgr* mgr = SoundMgr::GetInstance();
    return mgr && mgr->Get(sound_) != nullptr;
}

void CSymbolSound::Invalidate() {
    SoundMgr* mgr = SoundMgr::GetInstance();
    SoundMgr::Entry* entry = mgr ? mgr->GetEntry(SoundMgr::HandleType(sound_)) : nullptr;
    if (entry) mgr->Unload(*entry);
}

int32_t CSymbolSound::Play(const kelo::SoundParams& params, uint32_t enableMask) {
    SoundMgr* mgr = SoundMgr::GetInstance();
    ISound* sound = mgr ? mgr->Get(sound_) : nullptr;
    if (!sound) return 0;
    // Any nonzero loop value loops; the manager's unsigned playing id is cast to the signed id
    // returned here, and Stop casts it back.
    return static_cast<int32_t>(sound->Play(params.loop != 0, enableMask, params.volume));
}

void CSymbolSound::Stop(int32_t playingId) {
    SoundMgr* mgr = SoundMgr::GetInstance();
    ISound* sound = mgr ? mgr->Get(sound_) : nullptr;
    if (sound) sound->Stop(static_cast<uint32_t>(playingId));
}

bool CSymbolSound::LoadFile(const char* name, int prefixed) {
    SoundMgr* mgr = SoundMgr::GetInstance();
    // Cleared before loading, so a null name, no manager or an overlong path leaves no sound; the
    // previous handle is given back last, on every path.
    uint32_t previous = sound_;
    sound_ = 0;
    if (mgr && name) {
        char path[kSoundPathSize];
        const char* full = name;
        if (prefixed) {
            const int n = std::snprintf(path, sizeof path, "media/sound/%s", name);
            // A cut path would name another file: such a symbol has no sound.
            if (n < 0 || size_t(n) >= sizeof path) {
                kelo::LogProblem("LoadFile: sound name too long");
                full = nullptr;
            } else {
                full = path;
            }
        }
        // The new handle first: a symbol loading its own name again keeps the sound loaded.
        if (full) sound_ = mgr->Acquire(full, 0);
    }
    if (mgr) mgr->Release(previous);
    return true;
}
