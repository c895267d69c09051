#include "platform/media/audio_manager.h"

#include <cstdlib>
#include <cstring>

CDAudioManager::CDAudioManager(int mode, const AudioDeviceSetup& setup) {
    setMode(mode);
    soundEngine_.reset(new CDSoundEngine(setup));
    channels_[0].reset(new CDLongAudioSource(soundEngine_.get(), true));
    channels_[1].reset(new CDLongAudioSource(soundEngine_.get(), false));
}

// The channels' streams use the engine's device: they go first.
CDAudioManager::~CDAudioManager() {
    channels_[0].reset();
    channels_[1].reset();
    soundEngine_.reset();
}

bool CDAudioManager::isOtherAudioPlaying() {
    const char* value = std::getenv("KELO_OTHER_AUDIO_PLAYING");
    return value && std::strcmp(value, "1") == 0;
}

void CDAudioManager::setMode(int mode) {
    mode_ = mode;
    switch (mode) {
        case kAMM_FxOnly:
            willPlayBackgroundMusic_ = false;
            break;
        case kAMM_FxPlusMusic:
        case kAMM_MediaPlayback:
        case kAMM_PlayAndRecord:
            willPlayBackgroundMusic_ = true;
            break;
        default:
            willPlayBackgroundMusic_ = !isOtherAudioPlaying();
            break;
    }
}

void CDAudioManager::playBackgroundMusic(const std::string& path, const void* data, size_t size, bool loop) {
    CDLongAudioSource* music = backgroundMusic();
    music->load(path, data, size);
    if (willPlayBackgroundMusic_ && !mute_) {
        music->setNumberOfLoops(loop ? -1 : 0);
        music->play();
    }
}

void CDAudioManager::preloadBackgroundMusic(const std::string& path, const void* data, size_t size) {
    backgroundMusic()->load(path, data, size);
}

void CDAudioManager::stopBackgroundMusic() { backgroundMusic()->stop(); }
void CDAudioManager::pauseBackgroundMusic() { backgroundMusic()->pause(); }
void CDAudioManager::rewindBackgroundMusic() { backgroundMusic()->rewind(); }

void CDAudioManager::resumeBackgroundMusic() {
    if (willPlayBackgroundMusic_ && !mute_) backgroundMusic()->resume();
}

bool CDAudioManager::isBackgroundMusicPlaying() const { return backgroundMusic()->isPlaying(); }

void CDAudioManager::setMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    soundEngine_->setMute(mute);
    for (auto& channel : channels_) channel->setMute(mute);
}

void CDAudioManager::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    soundEngine_->setEnabled(enabled);
    for (auto& channel : channels_) channel->setEnabled(enabled);
}
