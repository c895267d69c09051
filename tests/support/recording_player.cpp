#include "tests/support/recording_player.h"

#include <cstdio>
#include <cstring>

#include "engine/movie_data.h"

namespace kelo {

void RecordingPlayer::SendCommand(const std::vector<const char*>& args) {
    std::vector<std::optional<std::string>> entry;
    for (const char* arg : args) entry.push_back(arg ? std::optional<std::string>(arg) : std::nullopt);
    commands.push_back(entry);
    if (!args.empty() && args[0] && std::strcmp(args[0], "reply") == 0 && args.size() >= 2) {
        auto at = [&](size_t i) { return i < args.size() ? args[i] : nullptr; };
        AddCommand(at(1), at(2), at(3), at(4));
    }
}

void RecordingPlayer::OnCanvasFitted(const Point& scale, const Rect& fitted, const Rect& canvas) {
    fits.push_back(Fit{scale, fitted, canvas});
}

std::string WriteHeaderOnlyMovie(const std::string& path, float frameRate) {
    MovieHeader header;
    std::memset(&header, 0, sizeof header);
    header.length = sizeof header;
    header.frameRate = frameRate;
    header.timeScale = 1.0f;
    header.canvasWidth = 480.0f;
    header.canvasHeight = 320.0f;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&header, sizeof header, 1, file);
        std::fclose(file);
    }
    return path;
}

}  // namespace kelo
