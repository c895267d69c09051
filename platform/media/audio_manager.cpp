#include "platform/media/audio_manager.h"

#include <AL/alc.h>

#include <cstdlib>
#include <cstring>

#include "platform/media/audio_notifications.h"

CDAudioManager::CDAudioManager(int mode, const AudioDeviceSetup& setup) {
    setMode(mode);
    soundEngine_.reset(new CDSoundEngine(setup));
    channels_[0].reset(new CDLongAudioSource(soundEngine_.get(), true));
    channels_[1].reset(new CDLongAudioSource(soundEngine_.get(), false));
    channels_[0]->setDelegate(this);
    badContextObserver_ = AddAudioObserver(kCDN_BadAlContext, [this] { badAlContextHandler(); });
}

// The channels' streams use the engine's device: they go first.
CDAudioManager::~CDAudioManager() {
    RemoveAudioObserver(badContextObserver_);
    channels_[0]->setDelegate(nullptr);
    stopBackgroundMusic();
    audioSessionSetActive(false);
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
            audioSessionSetCategory(kAudioSessionCategoryAmbient);
            willPlayBackgroundMusic_ = false;
            break;
        case kAMM_FxPlusMusic:
            audioSessionSetCategory(kAudioSessionCategorySoloAmbient);
            willPlayBackgroundMusic_ = true;
            break;
        case kAMM_MediaPlayback:
            audioSessionSetCategory(kAudioSessionCategoryPlayback);
            willPlayBackgroundMusic_ = true;
            break;
        case kAMM_PlayAndRecord:
            audioSessionSetCategory(kAudioSessionCategoryPlayAndRecord);
            willPlayBackgroundMusic_ = true;
            break;
        default:
            willPlayBackgroundMusic_ = !isOtherAudioPlaying();
            audioSessionSetCategory(willPlayBackgroundMusic_ ? kAudioSessionCategorySoloAmbient
                                                             : kAudioSessionCategoryAmbient);
            break;
    }
}

bool CDAudioManager::audioSessionSetCategory(const std::string& category) {
    category_ = category;
    return true;
}

bool CDAudioManager::audioSessionSetActive(bool active) {
    audioSessionActive_ = active;
    return true;
}

void CDAudioManager::beginInterruption() {
    if (interrupted_) return;
    interrupted_ = true;
    audioSessionInterrupted();
}

void CDAudioManager::endInterruption() {
    if (!interrupted_) return;
    interrupted_ = false;
    audioSessionResumed();
}

void CDAudioManager::audioSessionInterrupted() {
    for (auto& channel : channels_) channel->audioPlayerBeginInterruption();
    audioSessionSetActive(false);
    alcMakeContextCurrent(nullptr);
}

// The session here activates at the first attempt, so the retries a real session may need never run.
void CDAudioManager::audioSessionResumed() {
    interrupted_ = false;
    audioSessionSetActive(true);
    if (!alcGetCurrentContext() && soundEngine_->context()) alcMakeContextCurrent(soundEngine_->context());
    for (auto& channel : channels_) channel->audioPlayerEndInterruption(willPlayBackgroundMusic_);
}

void CDAudioManager::badAlContextHandler() {
    if (interrupted_ && !alcGetCurrentContext()) audioSessionResumed();
}

void CDAudioManager::setResignBehavior(int behavior, bool autoHandle) {
    resignBehavior_ = behavior;
    observingAppEvents_ = autoHandle;
}

void CDAudioManager::applicationWillResignActive() {
    resigned_ = true;
    audioSessionSetCategory(kAudioSessionCategoryAmbient);
    for (int i = 0; i < 2; ++i) {
        CDLongAudioSource* channel = channels_[i].get();
        stoppedAtResign_[i] = false;
        if (resignBehavior_ == kAMRBStop) {
            channel->stop();
        } else if (resignBehavior_ == kAMRBStopPlay && channel->isPlaying()) {
            channel->stop();
            stoppedAtResign_[i] = true;
        }
    }
}

void CDAudioManager::applicationDidBecomeActive() {
    if (!resigned_) return;
    resigned_ = false;
    setMode(mode_);
    if (resignBehavior_ != kAMRBStopPlay) return;
    for (int i = 0; i < 2; ++i) {
        if (stoppedAtResign_[i]) channels_[i]->resume();
        stoppedAtResign_[i] = false;
    }
}

void CDAudioManager::applicationWillTerminate() { stopBackgroundMusic(); }

void CDAudioManager::cdAudioSourceDidFinishPlaying(CDLongAudioSource*) {
    if (completion_) completion_();
}

void CDAudioManager::update() {
    for (auto& channel : channels_) channel->audioPlayerPollFinished();
    soundEngine_->takeAsynchLoadComplete();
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
