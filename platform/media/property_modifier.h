#pragma once
// Fades of one property of an audio object over time: modify(t) with t from 0 to 1 sets the property to the
// interpolated value, and at t >= 1 to the end value, stopping the target when asked. The subclasses choose the
// property: a sound source's gain, pan or pitch, the effect engine's master gain, a long source's volume. The
// caller owns the target and keeps it alive while the modifier is used.
#include "platform/media/float_interpolator.h"

class CDSoundSource;
class CDSoundEngine;
class CDLongAudioSource;

class CDPropertyModifier {
public:
    CDPropertyModifier(int interpolationType, float startValue, float endValue)
        : interpolator_(startValue, endValue, interpolationType) {}
    virtual ~CDPropertyModifier() = default;

    void modify(float t);

    float startValue() const { return interpolator_.start; }
    void setStartValue(float value) { interpolator_.start = value; }
    float endValue() const { return interpolator_.end; }
    void setEndValue(float value) { interpolator_.end = value; }
    int interpolationType() const { return interpolator_.interpolationType; }
    void setInterpolationType(int type) { interpolator_.interpolationType = type; }
    bool stopTargetWhenComplete = false;

protected:
    virtual void setTargetProperty(float value) = 0;
    virtual void stopTarget() = 0;

private:
    CDFloatInterpolator interpolator_;
};

class CDSoundSourceFader : public CDPropertyModifier {
public:
    CDSoundSourceFader(CDSoundSource* target, int type, float start, float end, bool stopWhenComplete)
        : CDPropertyModifier(type, start, end), target_(target) {
        stopTargetWhenComplete = stopWhenComplete;
    }

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;

private:
    CDSoundSource* target_;
};

class CDSoundSourcePanner : public CDPropertyModifier {
public:
    CDSoundSourcePanner(CDSoundSource* target, int type, float start, float end, bool stopWhenComplete)
        : CDPropertyModifier(type, start, end), target_(target) {
        stopTargetWhenComplete = stopWhenComplete;
    }

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;

private:
    CDSoundSource* target_;
};

class CDSoundSourcePitchBender : public CDPropertyModifier {
public:
    CDSoundSourcePitchBender(CDSoundSource* target, int type, float start, float end, bool stopWhenComplete)
        : CDPropertyModifier(type, start, end), target_(target) {
        stopTargetWhenComplete = stopWhenComplete;
    }

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;

private:
    CDSoundSource* target_;
};

// Master gain; stopping stops every effect.
class CDSoundEngineFader : public CDPropertyModifier {
public:
    CDSoundEngineFader(CDSoundEngine* target, int type, float start, float end, bool stopWhenComplete)
        : CDPropertyModifier(type, start, end), target_(target) {
        stopTargetWhenComplete = stopWhenComplete;
    }

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;

private:
    CDSoundEngine* target_;
};

// Volume of a long sound; stopping pauses it.
class CDLongAudioSourceFader : public CDPropertyModifier {
public:
    CDLongAudioSourceFader(CDLongAudioSource* target, int type, float start, float end, bool stopWhenComplete)
        : CDPropertyModifier(type, start, end), target_(target) {
        stopTargetWhenComplete = stopWhenComplete;
    }

protected:
    void setTargetProperty(float value) override;
    void stopTarget() override;

private:
    CDLongAudioSource* target_;
};
