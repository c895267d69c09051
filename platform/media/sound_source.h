#pragma once
// One OpenAL source of the effect engine lent out for direct control: locked so that effect playing never takes
// it, with its own buffer, pitch, pan, gain and looping. Letting it go (destruction) stops it and gives the source
// back. It must go before the engine that lent it. Main thread only.
#include <AL/al.h>

#include <cstdint>

class CDSoundEngine;

class CDSoundSource {
public:
    CDSoundSource(CDSoundEngine* engine, int sourceIndex, ALuint sourceName, int bufferId);
    ~CDSoundSource();
    CDSoundSource(const CDSoundSource&) = delete;
    CDSoundSource& operator=(const CDSoundSource&) = delete;

    // Only when enabled; a failure without a current OpenAL context tells the engine of the lost context.
    bool play();
    void stop();
    void pause();
    void rewind();
    bool isPlaying() const;

    float pitch() const;
    void setPitch(float pitch);
    float pan() const;  // the x of the source's position
    void setPan(float pan);
    // While muted the gain is kept and applied on unmute.
    float gain() const;
    void setGain(float gain);
    bool looping() const;
    void setLooping(bool looping);
    // Attaches another loaded buffer; false (keeping the old one) for a buffer that is not loaded.
    bool setSoundId(int bufferId);
    int soundId() const { return soundId_; }
    float durationInSeconds() const;

    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);  // disabling stops
    int lastError() const { return lastError_; }
    int sourceIndex() const { return sourceIndex_; }

private:
    CDSoundEngine* engine_;
    int sourceIndex_;
    ALuint sourceId_;
    int soundId_ = -1;
    float preMuteGain_ = 1.0f;
    bool enabled_ = true, mute_ = false;
    mutable int lastError_ = 0;
};
