#pragma once
// Window-system events and scripted input into the application: pointers (mouse = 1, finger slot n = n + 2),
// wheel, keys, text-input results, command replies and the life cycle.
#include "platform/host/input_script.h"

#include <cstdint>
#include <map>

union SDL_Event;
class HalvornAppDelegate;
class HostTextFields;

// While a text field is being edited, keys and text go to it (return ends editing); a press on a field gives it the
// focus. A scripted `text` line for an open field types its text into it in place of what it held and presses
// return; for any other id it delivers the text as that field's result.
class HostInputMapper {
public:
    // fields: the text fields keyboard input goes to; null = those of the running context.
    explicit HostInputMapper(HalvornAppDelegate* delegate, HostTextFields* fields = nullptr)
        : delegate_(delegate), fields_(fields) {}

    // Once per tick before the events: fields opened since take the focus, and the window's text input follows
    // whether a field is being edited.
    void BeginTick();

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
    HostTextFields* Fields() const;
    // The view's move up for the keyboard in window pixels: what a pointer at window y points at lies that much
    // lower in the game.
    float ViewShift() const;
    // Keys and presses the text fields take; false when they leave the event to the game.
    bool TextFieldEvent(const SDL_Event& event);
    int FingerSlot(int64_t touchId, int64_t fingerId, bool take);
    void ReleaseFinger(int slot);

    HalvornAppDelegate* delegate_;
    HostTextFields* fields_;
    bool textInputStarted_ = false;
    bool pressOnField_ = false;          // the mouse press went to a field: its motion and release stay there
    std::map<int32_t, bool> keysTaken_;  // keys whose press went to a field: their release stays there too
    uint32_t mouseButtons_ = 0;          // buttons held
    struct Finger {
        bool used = false;
        int64_t touchId = 0, fingerId = 0;
    };
    Finger fingers_[kFingerSlots];
    bool minimized_ = false;
    std::map<int32_t, bool> scriptedDown_;  // scripted pointers that are down
};
