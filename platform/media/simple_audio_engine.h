#pragma once
// The audio facade the rest of the system uses: effects by key (decoded once into the effect engine's buffers) and
// one background music. Made on the first sharedEngine(); end() takes it down again, stopping and joining the music
// thread and closing the device. Main thread only, except that initAsynchronously() makes the instance on a worker
// thread; "kCDN_AudioManagerInitialised" is then posted on the main thread (the next sharedEngine() or update()).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/audio_manager.h"
#include "platform/media/buffer_manager.h"
#include "platform/media/sound_source.h"

class SimpleAudioEngine {
public:
    static SimpleAudioEngine* sharedEngine();
    // The running instance, or null; never creates one.
    static SimpleAudioEngine* existingEngine();
    static void end();
    // Session mode and device of the next instance (tests hand in a loopback device). Has no effect on a running one.
    static void configure(int mode, const AudioDeviceSetup& setup = AudioDeviceSetup());
    // Makes the instance on a worker thread in the given mode; does nothing unless the state is 0. end() joins it.
    static void initAsynchronously(int mode);
    // 0 none, 1 initialising, 2 ready; may be read from any thread.
    static int sharedManagerState();
    // Main thread: posts "kCDN_AudioManagerInitialised" for an instance made on the worker, once.
    static void postPendingInitialised();

    ~SimpleAudioEngine();

    bool preloadEffect(const std::string& key, const void* data, size_t size);
    uint32_t playEffect(const std::string& key, float pitch, float pan, float gain, bool loop);
    uint32_t playEffect(const std::string& key) { return playEffect(key, 1.0f, 0.0f, 1.0f, false); }
    void stopEffect(uint32_t soundId);
    void unloadEffect(const std::string& key);
    // A lent source of group 0 playing the key's buffer (loaded from the file the key names when needed); null
    // when the key cannot be loaded or no source is free. It must go before end().
    std::unique_ptr<CDSoundSource> soundSourceForFile(const std::string& key);

    void playBackgroundMusic(const std::string& path, const void* data, size_t size, bool loop);
    void preloadBackgroundMusic(const std::string& path, const void* data, size_t size);
    void stopBackgroundMusic();
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const;
    bool willPlayBackgroundMusic() const;

    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    float effectsVolume() const;
    void setEffectsVolume(float volume);
    float backgroundMusicVolume() const;
    void setBackgroundMusicVolume(float volume);

    CDAudioManager* audioManager() const { return manager_.get(); }
    CDSoundEngine* soundEngine() const { return manager_->soundEngine(); }
    CDBufferManager* bufferManager() const { return buffers_.get(); }

    SimpleAudioEngine(const SimpleAudioEngine&) = delete;
    SimpleAudioEngine& operator=(const SimpleAudioEngine&) = delete;

private:
    SimpleAudioEngine(int mode, const AudioDeviceSetup& setup);

    std::unique_ptr<CDAudioManager> manager_;
    std::unique_ptr<CDBufferManager> buffers_;
    bool mute_ = false, enabled_ = true;
};
