// The player's producers (pointer, accelerometer, key, text input, commands, life-cycle notices) and the drains of
// the tree input queues.
#include <mutex>
#include <utility>

#include "engine/player.h"
#include "engine/tree_root.h"

namespace kelo {

namespace {

int32_t PointerBits(bool down) { return down ? kPointerDown : kPointerUp; }

}  // namespace

void CKeloPlayer::OnTouch(int32_t pointerId, bool down, float x, float y, float wheel) {
    if (!root) return;
    std::lock_guard<std::mutex> lock(root->touchMutex);
    const uint8_t downFlag = down ? 1 : 0;
    int32_t slot = -1;
    for (int32_t i = 0; i < kPointerSlotCount; ++i) {
        if (root->pointers[i].pointerId == pointerId) {
            slot = i;
            break;
        }
    }
    int32_t bits = 0;
    if (slot >= 0) {
        PointerState& state = root->pointers[slot];
        const bool samePlace = x == state.x && y == state.y;
        if (samePlace && downFlag == state.down) {
            if (wheel == 0.0f || state.wheel == 0.0f) return;
            bits = kPointerWheel;
            state.wheel = wheel;
        } else if (wheel != 0.0f) {
            bits = kPointerWheel;
            state.wheel = wheel;
        } else if (!samePlace && downFlag == state.down) {
            bits = kPointerMove;
        } else {
            bits = PointerBits(down);
        }
    } else {
        for (int32_t i = 0; i < kPointerSlotCount; ++i) {
            if (!root->pointers[i].down) {
                slot = i;
                break;
            }
        }
        if (slot < 0) return;  // four pointers down already
        PointerState& state = root->pointers[slot];
        state.pointerId = pointerId;
        state.wheel = wheel;
        bits = wheel != 0.0f ? kPointerWheel : PointerBits(down);
    }
    TouchEvent event;
    event.slot = slot;
    event.pointerId = pointerId;
    event.bits = bits;
    root->touchQueue.push_back(event);
    PointerState& state = root->pointers[slot];
    state.x = x;
    state.y = y;
    state.down = downFlag;
}

void CKeloPlayer::ResetMouseState() {
    if (!root) return;
    std::lock_guard<std::mutex> lock(root->touchMutex);
    for (int32_t i = 0; i < kPointerSlotCount; ++i) root->pointers[i] = PointerState();
    root->touchQueue.clear();
}

void CKeloPlayer::OnAccelerate(float x, float y, float z) {
    if (!root) return;
    const AccelEvent& last = root->lastAccel;
    if (x == last.x && y == last.y && z == last.z) return;
    AccelEvent event;
    event.x = x;
    event.y = y;
    event.z = z;
    root->lastAccel = event;
    root->accelQueue.push_back(event);
}

void CKeloPlayer::OnKey(int32_t keyCode, bool down) {
    if (!root) return;
    kelo::KeyEvent event;
    event.keyCode = keyCode;
    event.down = down ? 1 : 0;
    std::lock_guard<std::mutex> lock(root->keyMutex);
    root->keyQueue.push_back(event);
}

void CKeloPlayer::AddTextInputResult(int32_t id, const char* text) {
    if (!root) return;
    TextInputEvent event;
    event.id = id;
    event.text = text ? text : "";
    std::lock_guard<std::mutex> lock(root->textMutex);
    root->textQueue.push_back(std::move(event));
}

void CKeloPlayer::AddCommand(const char* name, const char* a, const char* b, const char* c) {
    if (!root) return;
    // General heap only: this may run on any thread, and the engine allocator is not synchronised.
    PlayerCommand command{name ? name : "", a ? a : "", b ? b : "", c ? c : ""};
    std::lock_guard<std::mutex> lock(root->commandMutex);
    root->commandQueue.push_back(std::move(command));
}

void CKeloPlayer::OnEnterBackground() {
    if (!root) return;
    AddCommand("onEnterBackground");
    root->DispatchCommands();
}

void CKeloPlayer::OnEnterForeground() {
    if (!root) return;
    AddCommand("onEnterForeground");
    std::lock_guard<std::mutex> lock(root->touchMutex);
    for (int32_t i = 0; i < kPointerSlotCount; ++i) {
        PointerState& state = root->pointers[i];
        if (!state.down) continue;
        TouchEvent event;
        event.slot = i;
        event.pointerId = state.pointerId;
        event.bits = kPointerUp;
        root->touchQueue.push_back(event);
        state.pointerId = 0;
        state.down = 0;
    }
}

void CKeloPlayer::DrainTouches() {
    EngineVector<TouchEvent> events;
    {
        std::lock_guard<std::mutex> lock(root->touchMutex);
        if (root->touchQueue.empty()) return;
        events.swap(root->touchQueue);
    }
    for (TouchEvent& event : events) root->MouseEvent(event);
}

void CKeloPlayer::DrainKeys() {
    EngineVector<kelo::KeyEvent> events;
    {
        std::lock_guard<std::mutex> lock(root->keyMutex);
        if (root->keyQueue.empty()) return;
        events.swap(root->keyQueue);
    }
    for (kelo::KeyEvent& event : events) {
        if (event.keyCode >= 0 && event.keyCode < kKeyMapSize) {
            std::lock_guard<std::mutex> lock(root->keyMutex);
            root->keyMap[event.keyCode] = event.down ? 1 : 0;
        }
        root->KeyEvent(event);
    }
}

void CKeloPlayer::DrainAccelerometer() {
    if (root->accelQueue.empty()) return;
    EngineVector<AccelEvent> events;
    events.swap(root->accelQueue);
    for (AccelEvent& event : events) root->Accelerate(event);
}

}  // namespace kelo
