#pragma once
// The player's per-pointer state and the queued records that are not tree input events: text-input results,
// native command replies and mouse-lock entries.
#include <cstdint>
#include <string>

#include "engine/engine_std_alloc.h"

namespace kelo {

class TreeItemMovieClip;

// Slots 0-3 of the pointer table; a slot keeps its id after the pointer went up, until it is reused.
struct PointerState {
    int32_t pointerId = 0;
    float x = 0.0f, y = 0.0f;
    float wheel = 0.0f;
    uint8_t down = 0;
};

constexpr int32_t kPointerSlotCount = 4;  // slots in use
constexpr int32_t kPointerTableSize = 256;
constexpr int32_t kKeyMapSize = 256;

// Main-thread strings of the engine allocator.
using EngineString = std::basic_string<char, std::char_traits<char>, EngineStdAllocator<char>>;

struct TextInputEvent {
    int32_t id = 0;
    EngineString text;
};

// Added from any thread: general heap only. An absent argument is an empty string.
struct PlayerCommand {
    std::string name, a, b, c;
};

struct MouseLockEntry {
    TreeItemMovieClip* clip = nullptr;
    int32_t priority = 0;
};

}  // namespace kelo
