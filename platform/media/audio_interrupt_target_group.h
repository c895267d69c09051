#pragma once
// Audio objects muted and enabled together: a target added takes the group's state, and a change of the group's
// state reaches every target. The targets are not owned and must outlive their membership. Main thread only.
#include <functional>
#include <vector>

class CDAudioInterruptTargetGroup {
public:
    CDAudioInterruptTargetGroup() { targets_.reserve(32); }

    // Any object with setMute(bool) and setEnabled(bool): sound sources, long sources, the effect engine.
    template <class Target>
    void addAudioInterruptTarget(Target* target) {
        if (!target) return;
        add(Entry{target, [target](bool mute) { target->setMute(mute); },
                  [target](bool enabled) { target->setEnabled(enabled); }});
    }
    void removeAudioInterruptTarget(const void* target);
    size_t size() const { return targets_.size(); }

    bool mute() const { return mute_; }
    void setMute(bool mute);
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);

private:
    struct Entry {
        const void* target;
        std::function<void(bool)> setMute, setEnabled;
    };
    void add(Entry entry);

    std::vector<Entry> targets_;
    bool mute_ = false, enabled_ = true;
};
