#pragma once
// The audio manager: owns the effect engine and the two long-sound channels (channel 0 is the background music),
// decides from the session mode whether background music may play at all, and stands in for the audio session:
// its category and activation, interruptions, and what happens when the application resigns and becomes active.
#include <functional>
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

// What resigning active does to the long sounds.
enum AudioManagerResignBehavior : int {
    kAMRBDoNothing = 0,
    kAMRBStopPlay = 1,  // stops the playing channels and plays them again on becoming active
    kAMRBStop = 2,      // stops every channel
};

// Session categories.
constexpr const char* kAudioSessionCategoryAmbient = "ambient";
constexpr const char* kAudioSessionCategorySoloAmbient = "soloAmbient";
constexpr const char* kAudioSessionCategoryPlayback = "playback";
constexpr const char* kAudioSessionCategoryPlayAndRecord = "playAndRecord";

class CDAudioManager : public CDLongAudioSourceDelegate {
public:
    CDAudioManager(int mode, const AudioDeviceSetup& setup);
    ~CDAudioManager() override;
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

    // The session stand-in: a category, and whether it is active. Changing either always succeeds here.
    const std::string& audioSessionCategory() const { return category_; }
    bool audioSessionSetCategory(const std::string& category);
    bool audioSessionActive() const { return audioSessionActive_; }
    bool audioSessionSetActive(bool active);

    // Interruptions (another application takes the audio): once each, the session goes inactive, no OpenAL context
    // is current and the channels pause; the end activates the session again, makes the engine's context current
    // when none is, and plays again the channels that were playing (background music only while music is on).
    void beginInterruption();
    void endInterruption();
    bool interrupted() const { return interrupted_; }
    // "kCDN_BadAlContext": while interrupted with no current context, resumes as the end of the interruption.
    void badAlContextHandler();

    // Resigning active: with auto handling the host's resign, become-active and terminate events come here.
    void setResignBehavior(int behavior, bool autoHandle);
    int resignBehavior() const { return resignBehavior_; }
    bool isObservingAppEvents() const { return observingAppEvents_; }
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillTerminate();

    // Called when the background music comes to its natural end.
    void setBackgroundMusicCompletionListener(std::function<void()> listener) { completion_ = std::move(listener); }
    void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) override;
    // Main thread, once a frame: reports finished music and finished asynchronous buffer loads.
    void update();

    CDSoundEngine* soundEngine() const { return soundEngine_.get(); }
    CDLongAudioSource* backgroundMusic() const { return channels_[0].get(); }
    CDLongAudioSource* audioSourceForChannel(int channel) const {
        return channel == 0 || channel == 1 ? channels_[channel].get() : nullptr;
    }

private:
    std::unique_ptr<CDSoundEngine> soundEngine_;
    std::unique_ptr<CDLongAudioSource> channels_[2];
    void audioSessionInterrupted();
    void audioSessionResumed();

    int mode_ = kDefaultAudioManagerMode;
    bool willPlayBackgroundMusic_ = false, mute_ = false, enabled_ = true;
    std::string category_ = kAudioSessionCategorySoloAmbient;
    bool audioSessionActive_ = false, interrupted_ = false, resigned_ = false, observingAppEvents_ = false;
    int resignBehavior_ = kAMRBDoNothing;
    bool stoppedAtResign_[2] = {false, false};
    std::function<void()> completion_;
    int badContextObserver_ = 0;
};
