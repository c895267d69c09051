#pragma once
// Window-system events and scripted input into the application: pointers (mouse = 1, finger slot n = n + 2),
// wheel, keys, text-input results, command replies and the life cycle.
#include "platform/host/input_script.h"

#include <cstdint>
#include <map>

union SDL_Event;
class HalvornAppDelegate;

class HostInputMapper {
public:
    explicit HostInputMapper(HalvornAppDelegate* delegate) : delegate_(delegate) {}

    // False when the event asks the application to quit.
    bool HandleEvent(const SDL_Event& event);
    void Apply(const ScriptedInput& input);

    static constexpr int kFingerSlots = 16;  // more simultaneous fingers are ignored
    static constexpr int32_t kMousePointerId = 1;
    static constexpr int32_t kFirstFingerPointerId = 2;
    // The key code of the desktop host: the ASCII value when the key has one, else the scancode below 256; -1 for
    // keys that have neither.
    static int32_t KeyCode(int32_t sym, int32_t scancode);

private:
    int FingerSlot(int64_t touchId, int64_t fingerId, bool take);
    void ReleaseFinger(int slot);

    HalvornAppDelegate* delegate_;
    uint32_t mouseButtons_ = 0;  // buttons held
    struct Finger {
        bool used = false;
        int64_t touchId = 0, fingerId = 0;
    };
    Finger fingers_[kFingerSlots];
    bool minimized_ = false;
    std::map<int32_t, bool> scriptedDown_;  // scripted pointers that are down
};
