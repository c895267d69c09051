#include "platform/media/audio_interrupt_target_group.h"

#include <algorithm>

void CDAudioInterruptTargetGroup::add(Entry entry) {
    entry.setMute(mute_);
    entry.setEnabled(enabled_);
    targets_.push_back(std::move(entry));
}

void CDAudioInterruptTargetGroup::removeAudioInterruptTarget(const void* target) {
    targets_.erase(
        std::remove_if(targets_.begin(), targets_.end(), [target](const Entry& e) { return e.target == target; }),
        targets_.end());
}

void CDAudioInterruptTargetGroup::setMute(bool mute) {
    if (mute == mute_) return;
    mute_ = mute;
    for (Entry& e : targets_) e.setMute(mute);
}

void CDAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    for (Entry& e : targets_) e.setEnabled(enabled);
}
