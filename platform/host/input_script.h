#pragma once
// Scripted input for deterministic runs: one event a line, applied at the display tick it names.
//   TICK down|move|up ID X Y      pointer ID (>= 1) at window pixel X, Y (y down)
//   TICK wheel ID X Y D           wheel delta D at X, Y
//   TICK key CODE down|up         key code 0-255
//   TICK text ID TEXT             result of text field ID; TEXT is the rest of the line
//   TICK command NAME [A [B [C]]] a native command reply
//   TICK background | TICK foreground
// Blank lines and lines starting with '#' are skipped.
#include <cstdint>
#include <string>
#include <vector>

struct ScriptedInput {
    enum Kind { kDown, kMove, kUp, kWheel, kKey, kText, kCommand, kBackground, kForeground };
    int64_t tick = 0;
    Kind kind = kDown;
    int32_t id = 0;  // pointer id, key code or text-field id
    float x = 0.0f, y = 0.0f, delta = 0.0f;
    bool down = false;              // keys
    std::string text;               // text input; command name
    std::vector<std::string> args;  // command arguments (at most 3)
    int line = 0;                   // 1-based line of the file
};

// Events in tick order (file order within a tick). False at the first malformed line, with "line N: reason".
bool ParseInputScript(const std::string& text, std::vector<ScriptedInput>* events, std::string* error);
// Reads and parses the file; the error then starts with the path.
bool LoadInputScript(const std::string& path, std::vector<ScriptedInput>* events, std::string* error);
