#pragma once
// The audio manager: owns the effect engine and the two long-sound channels (channel 0 is the background music),
// and decides from the session mode whether background music may play at all.
#include <memory>
#include <string>

#include "platform/media/long_audio_source.h"
#include "platform/media/sound_engine.h"

// Session modes.
enum AudioManagerMode : int {
    kAMM_FxOnly = 0,                     // ambient, music off
    kAMM_FxPlusMusic = 1,                // solo ambient, music on
    kAMM_FxPlusMusicIfNoOtherAudio = 2,  // music on unless another player is running
    kAMM_MediaPlayback = 3,              // playback, music on
    kAMM_PlayAndRecord = 4,              // play and record, music on
};

constexpr int kDefaultAudioManagerMode = kAMM_FxPlusMusicIfNoOtherAudio;

class CDAudioManager {
public:
    CDAudioManager(int mode, const AudioDeviceSetup& setup);
    ~CDAudioManager();
    CDAudioManager(const CDAudioManager&) = delete;
    CDAudioManager& operator=(const CDAudioManager&) = delete;

    void setMode(int mode);
    int mode() const { return mode_; }
    bool willPlayBackgroundMusic() const { return willPlayBackgroundMusic_; }

    // Channel 0 loads; it then plays (loop: for ever, else once) when music is on and not muted.
    void playBackgroundMusic(const std::string& path, const void* data, size_t size, bool loop);
    void preloadBackgroundMusic(const std::string& path, const void* data, size_t size);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void rewindBackgroundMusic();
    void resumeBackgroundMusic();  // only when music is on and not muted
    bool isBackgroundMusicPlaying() const;

    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Another player's audio: the host's setting KELO_OTHER_AUDIO_PLAYING (1 = yes), read when asked.
    static bool isOtherAudioPlaying();

    CDSoundEngine* soundEngine() const { return soundEngine_.get(); }
    CDLongAudioSource* backgroundMusic() const { return channels_[0].get(); }
    CDLongAudioSource* audioSourceForChannel(int channel) const {
        return channel == 0 || channel == 1 ? channels_[channel].get() : nullptr;
    }

private:
    std::unique_ptr<CDSoundEngine> soundEngine_;
    std::unique_ptr<CDLongAudioSource> channels_[2];
    int mode_ = kDefaultAudioManagerMode;
    bool willPlayBackgroundMusic_ = false, mute_ = false, enabled_ = true;
};
