#include "platform/media/sound_source.h"

#include <AL/alc.h>

#include "platform/media/sound_engine.h"

CDSoundSource::CDSoundSource(CDSoundEngine* engine, int sourceIndex, ALuint sourceName, int bufferId)
    : engine_(engine), sourceIndex_(sourceIndex), sourceId_(sourceName), soundId_(bufferId) {}

CDSoundSource::~CDSoundSource() {
    alSourceStop(sourceId_);
    if (engine_) engine_->returnSoundSource(sourceIndex_);
}

bool CDSoundSource::play() {
    if (!enabled_) return false;
    alGetError();
    alSourcePlay(sourceId_);
    lastError_ = alGetError();
    if (lastError_ == AL_NO_ERROR) return true;
    if (!alcGetCurrentContext() && engine_) engine_->reportBadContext();
    return false;
}

void CDSoundSource::stop() { alSourceStop(sourceId_); }
void CDSoundSource::pause() { alSourcePause(sourceId_); }
void CDSoundSource::rewind() { alSourceRewind(sourceId_); }

bool CDSoundSource::isPlaying() const {
    ALint state = AL_STOPPED;
    alGetSourcei(sourceId_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

float CDSoundSource::pitch() const {
    ALfloat value = 1.0f;
    alGetSourcef(sourceId_, AL_PITCH, &value);
    return value;
}

void CDSoundSource::setPitch(float pitch) { alSourcef(sourceId_, AL_PITCH, pitch); }

float CDSoundSource::pan() const {
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetSource3f(sourceId_, AL_POSITION, &x, &y, &z);
    return x;
}

void CDSoundSource::setPan(float pan) { alSource3f(sourceId_, AL_POSITION, pan, 0.0f, 0.0f); }

float CDSoundSource::gain() const {
    if (mute_) return preMuteGain_;
    ALfloat value = 1.0f;
    alGetSourcef(sourceId_, AL_GAIN, &value);
    return value;
}

void CDSoundSource::setGain(float gain) {
    if (mute_) {
        preMuteGain_ = gain;
        return;
    }
    alSourcef(sourceId_, AL_GAIN, gain);
}

bool CDSoundSource::looping() const {
    ALint value = AL_FALSE;
    alGetSourcei(sourceId_, AL_LOOPING, &value);
    return value == AL_TRUE;
}

void CDSoundSource::setLooping(bool looping) { alSourcei(sourceId_, AL_LOOPING, looping ? AL_TRUE : AL_FALSE); }

bool CDSoundSource::setSoundId(int bufferId) {
    if (!engine_ || !engine_->attachBuffer(sourceIndex_, bufferId)) return false;
    soundId_ = bufferId;
    return true;
}

float CDSoundSource::durationInSeconds() const { return engine_ ? engine_->bufferDurationInSeconds(soundId_) : -1.0f; }

void CDSoundSource::setMute(bool mute) {
    if (mute == mute_) return;
    if (mute) {
        preMuteGain_ = gain();
        mute_ = true;
        alSourcef(sourceId_, AL_GAIN, 0.0f);
    } else {
        mute_ = false;
        setGain(preMuteGain_);
    }
}

void CDSoundSource::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (!enabled) stop();
}
