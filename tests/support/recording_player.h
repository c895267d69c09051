#pragma once
// A player for tests: records what reaches the host hooks, and can loop a native command back as a reply the way
// the host's command bridge does.
#include <optional>
#include <string>
#include <vector>

#include "engine/geometry.h"
#include "engine/player.h"
#include "script/lua/script_state.h"

namespace kelo {

class RecordingPlayer : public CKeloPlayer {
public:
    RecordingPlayer() : CKeloPlayer(CreateScriptState()) {}
    void Trace(const char* text) override { traces.emplace_back(text ? text : ""); }
    void OnTrace(const char* text) override { onTraces.emplace_back(text ? text : ""); }
    // Null entries are recorded as absent. A command "reply" queues its remaining entries as a command reply.
    void SendCommand(const std::vector<const char*>& args) override;
    void OnCanvasFitted(const Point& scale, const Rect& fitted, const Rect& canvas) override;

    std::vector<std::string> traces;
    std::vector<std::string> onTraces;
    std::vector<std::vector<std::optional<std::string>>> commands;
    struct Fit {
        Point scale;
        Rect fitted, canvas;
    };
    std::vector<Fit> fits;
};

// Writes a movie file of one header (no libraries, symbols or scenes) and returns its path.
std::string WriteHeaderOnlyMovie(const std::string& path, float frameRate);

}  // namespace kelo
