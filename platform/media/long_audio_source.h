#pragma once
// One long sound (background music): a path, the music player made from its bytes or its file, a volume, a loop
// count and mute/enabled switches. Loading the same path again only pauses and rewinds.
#include <memory>
#include <string>

#include "platform/media/music_stream.h"

class CDSoundEngine;
class CDLongAudioSource;

// Told of a long source's events on the main thread.
class CDLongAudioSourceDelegate {
public:
    virtual ~CDLongAudioSourceDelegate() = default;
    virtual void cdAudioSourceDidFinishPlaying(CDLongAudioSource* source) = 0;
    virtual void cdAudioSourceFileDidChange(CDLongAudioSource*) {}
};

class CDLongAudioSource {
public:
    CDLongAudioSource(CDSoundEngine* engine, bool backgroundMusic)
        : engine_(engine), backgroundMusic_(backgroundMusic) {}

    // bytes (copied) when given, else the bundle file `path` names. A player the bytes cannot make leaves the
    // source without one: play then does nothing.
    void load(const std::string& path, const void* data, size_t size);
    void play();  // only when enabled
    void stop();
    void pause();
    void rewind();
    void resume();
    bool isPlaying() const;

    float volume() const { return volume_; }
    void setVolume(float volume);
    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    int numberOfLoops() const { return numberOfLoops_; }
    void setNumberOfLoops(int loops) { numberOfLoops_ = loops; }

    int state() const { return state_; }  // 0 until the first load, then 1
    void setDelegate(CDLongAudioSourceDelegate* delegate) { delegate_ = delegate; }
    // Main thread, once a frame: tells the delegate when the music came to its natural end since the last call.
    void audioPlayerPollFinished();
    // The end of an audio-session interruption: plays again when it was playing as the interruption began,
    // except background music while music is off.
    void audioPlayerBeginInterruption();
    void audioPlayerEndInterruption(bool musicOn);
    bool hasPlayer() const { return stream_ && stream_->hasDecoder(); }
    bool backgroundMusic() const { return backgroundMusic_; }
    const std::string& audioSourceFilePath() const { return path_; }
    MusicStream* stream() const { return stream_.get(); }

private:
    void applyVolume();

    CDSoundEngine* engine_;
    std::unique_ptr<MusicStream> stream_;  // made on the first load
    std::string path_;
    int numberOfLoops_ = 0;
    float volume_ = 1.0f;
    bool mute_ = false, enabled_ = true, backgroundMusic_ = false;
    int state_ = 0;
    CDLongAudioSourceDelegate* delegate_ = nullptr;
    uint32_t finishedSeen_ = 0;
    bool playingAtInterruption_ = false;
};
