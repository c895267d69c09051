#pragma once
// The input records the player queues and the movie clips dispatch; plain values copied into and out of queues.
#include <cstdint>

namespace kelo {

enum PointerEventBits : int32_t {
    kPointerMove = 1,
    kPointerDown = 2,
    kPointerUp = 4,
    kPointerWheel = 8,
};

struct TouchEvent {
    uint8_t handled = 0;  // written by every handler called, read to stop the dispatch
    int64_t slot = 0;     // pointer slot 0-3
    int32_t pointerId = 0;
    int32_t bits = 0;  // PointerEventBits
};

struct KeyEvent {
    uint8_t handled = 0;
    int32_t keyCode = 0;
    uint8_t down = 0;
};

struct AccelEvent {
    uint8_t handled = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

}  // namespace kelo
