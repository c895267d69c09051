#pragma once
// The OpenAL effect engine: a table of buffers addressed by id (grown in steps of 16), up to 32 sources shared out
// in groups, the master gain with mute, and the play and stop rules that make effect ids go dead when their source
// is taken for another effect. Main thread only, except the asynchronous buffer loader's thread: the buffer table
// is guarded by a lock.
#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CDSoundSource;

// One buffer to load by file: the bundle file `filePath` (relative to the resource directory unless it begins
// with "/") into buffer `soundId`.
struct CDBufferLoadRequest {
    int soundId = -1;
    std::string filePath;
};

// Ids that name no playing effect.
constexpr uint32_t kSoundNotPlayed = 0xFEEDBAB;  // disabled, not working, buffer not loaded, group refused
constexpr uint32_t kSoundNoSource = 0xFEEDFAC;   // no source free, or playing failed

constexpr int kMaxSources = 32;
constexpr int kInitialBufferTotal = 64;
constexpr int kBufferGrowth = 16;
constexpr int kDefaultMixerRate = 44100;

enum BufferState : int { kBufferEmpty = 0, kBufferLoaded = 1, kBufferFailed = 2 };

// Where the engine plays: by default it opens OpenAL's default device at the mixer rate; a caller may hand in a
// device of its own (a loopback device in tests) together with the context attributes it needs. The engine closes
// only a device it opened.
struct AudioDeviceSetup {
    ALCdevice* device = nullptr;
    std::vector<ALCint> contextAttributes;  // zero-terminated when not empty
};

class CDSoundEngine {
public:
    explicit CDSoundEngine(const AudioDeviceSetup& setup = AudioDeviceSetup());
    ~CDSoundEngine();
    CDSoundEngine(const CDSoundEngine&) = delete;
    CDSoundEngine& operator=(const CDSoundEngine&) = delete;

    // Decodes a WAV (from `data` when given, else from the file `filePath` names) into buffer `id`.
    bool loadBuffer(int id, const char* filePath, const void* data, size_t size);
    // Copies PCM into buffer `id`, growing the table when the id lies past its end.
    bool loadBufferFromData(int id, const void* pcm, int32_t format, int32_t size, int32_t frequency);
    // Stops and detaches every source playing it, then empties it.
    bool unloadBuffer(int id);

    uint32_t playSound(int bufferId, int groupId, float pitch, float pan, float gain, bool loop);
    void stopSound(uint32_t soundId);
    void stopAllSounds();
    void stopSourceGroup(int groupId);

    float masterGain() const;
    void setMasterGain(float gain);
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    bool validateBufferId(int id) const;
    float bufferDurationInSeconds(int id) const;   // -1 for an invalid id
    int32_t bufferSizeInBytes(int id) const;       // -1 for an invalid id
    int32_t bufferFrequencyInHertz(int id) const;  // -1 for an invalid id
    int bufferState(int id) const;                 // -1 outside the table

    // Stops everything and makes consecutive runs of sources of the given sizes.
    void defineSourceGroups(const std::vector<int>& counts);
    void setSourceGroupNonInterruptible(int groupId, bool nonInterruptible);
    void setSourceGroupEnabled(int groupId, bool enabled);
    bool sourceGroupEnabled(int groupId) const;

    bool functioning() const { return functioning_; }
    int bufferTotal() const { return int(buffers_.size()); }
    int sourceTotal() const { return sourceTotal_; }
    int sourceGroupTotal() const { return int(groups_.size()); }
    bool getGainWorks() const { return getGainWorks_; }
    int lastErrorCode() const { return lastErrorCode_; }
    // Whether the source of a live id is playing (a dead id or one naming no source: false).
    bool isPlaying(uint32_t soundId) const;
    // The OpenAL device and the context attributes, for the music player's context on the same device.
    ALCdevice* device() const { return device_; }
    const std::vector<ALCint>& contextAttributes() const { return attributes_; }
    ALCcontext* context() const { return context_; }

    static void setMixerSampleRate(int rate);

    // A source of the group, locked for the caller, with the buffer attached (pitch 1, pan 0, gain 1, no loop);
    // null when no source is free, the group is invalid or the buffer is not loaded.
    std::unique_ptr<CDSoundSource> soundSourceForSound(int bufferId, int groupId);
    // For CDSoundSource: attaches a loaded buffer to a lent source; gives a lent source back.
    bool attachBuffer(int sourceIndex, int bufferId);
    void returnSoundSource(int sourceIndex);
    // A play failed with no current OpenAL context: posts "kCDN_BadAlContext".
    void reportBadContext();

    // Loads the files on a thread of its own (a load already running is waited for first); the progress runs from
    // 0 to 1, and "kCDN_AsynchLoadComplete" is posted on the main thread by the first takeAsynchLoadComplete
    // after the last file. The thread is joined when the engine goes.
    void loadBuffersAsynchronously(const std::vector<CDBufferLoadRequest>& requests);
    float asynchLoadProgress() const { return asynchLoadProgress_.load(); }
    // Main thread, once a frame: true (after posting) once per finished asynchronous load.
    bool takeAsynchLoadComplete();

private:
    struct Buffer {
        ALuint name = 0;
        int state = kBufferEmpty;
        int32_t format = 0, size = 0, frequency = 0;
    };
    struct Source {
        bool usable = false;
        ALuint name = 0;
        ALuint attached = 0;  // OpenAL buffer name
        uint16_t useCount = 0;
        bool lent = false;  // locked in every group while a CDSoundSource holds it
    };
    struct SourceGroup {
        int nextIndex = 0;
        int startIndex = 0;
        bool refuse = false;
        bool nonInterruptible = false;
        std::vector<int> members;  // source index << 1, bit 0 = locked
    };

    bool initOpenAL(const AudioDeviceSetup& setup);
    void generateBuffers(int begin, int end);
    void generateSources();
    void testGetGain();
    int sourceIndexForGroup(int groupId);
    bool sourcePlaying(const Source& source) const;
    bool validGroup(int groupId) const { return groupId >= 0 && groupId < int(groups_.size()); }

    std::vector<Buffer> buffers_;
    std::vector<Source> sources_;
    std::vector<SourceGroup> groups_;
    ALCdevice* device_ = nullptr;
    bool ownsDevice_ = false;
    ALCcontext* context_ = nullptr;
    std::vector<ALCint> attributes_;
    float preMuteGain_ = 1.0f;
    // Buffer table: the asynchronous loader's thread writes it while the main thread plays.
    mutable std::recursive_mutex bufferLoad_;
    std::thread asynchLoader_;
    std::atomic<float> asynchLoadProgress_{0.0f};
    std::atomic<bool> asynchLoadDone_{false};
    std::vector<std::pair<std::string, std::string>> asynchFailures_;  // (path, reason), reported on the main thread
    bool mute_ = false, enabled_ = true, functioning_ = false, getGainWorks_ = false;
    int lastErrorCode_ = 0;
    int sourceTotal_ = 0;
};
