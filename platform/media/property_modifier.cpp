/*
 * Connects each modifier subclass to its target. modify() computes the value through the
 * interpolator, and the subclass writes it to a sound source's gain, pan or pitch, the engine's
 * master gain or a long source's volume. A null target turns both the writes and the stops into
 * no-ops.
 */
#include "platform/media/property_modifier.h"

#include "platform/media/long_audio_source.h"
#include "platform/media/sound_engine.h"
#include "platform/media/sound_source.h"

// Any t at or past 1 sets exactly the end value, so the last step lands on it even if the caller
// overshoots. The optional stop comes only then, on each such call.
void CDPropertyModifier::modify(float t) {
    if (t < 1.0f) {
        setTargetProperty(interpolator_.interpolate(t));
        return;
    }
    setTargetProperty(interpolator_.end);
    if (stopTargetWhenComplete) stopTarget();
}

void CDSoundSourceFader::setTargetProperty(float value) {
    if (target_) target_->setGain(value);
}
void CDSoundSourceFader::stopTarget() {
    if (target_) target_->stop();
}

void CDSoundSourcePanner::setTargetProperty(float value) {
    if (target_) target_->setPan(value);
}
void CDSoundSourcePanner::stopTarget() {
    if (target_) target_->stop();
}

void CDSoundSourcePitchBender::setTargetProperty(float value) {
    if (target_) target_->setPitch(value);
}
void CDSoundSourcePitchBender::stopTarget() {
    if (target_) target_->stop();
}

void CDSoundEngineFader::setTargetProperty(float value) {
    if (target_) target_->setMasterGain(value);
}
void CDSoundEngineFader::stopTarget() {
    if (target_) target_->stopAllSounds();
}

void CDLongAudioSourceFader::setTargetProperty(float value) {
    if (target_) target_->setVolume(value);
}
void CDLongAudioSourceFader::stopTarget() {
    if (target_) target_->pause();
}
