// The Game Center saved game: any bytes saved come back the same through the file, and the reply check of the
// text (UTF-8) takes any file.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/services/saved_game_file.h"
#include "platform/services/utf8_check.h"

namespace {

const std::string& Documents() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/kelo-saved-game-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made) std::atexit([] {
            unlink(SavedGamePath(Documents()).c_str());
            rmdir((Documents() + "/GameCenter").c_str());
            rmdir(Documents().c_str());
        });
        return std::string(made ? made : "");
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (Documents().empty()) return 0;
    if (!WriteSavedGame(Documents(), bytes)) __builtin_trap();
    const std::optional<std::string> back = ReadSavedGame(Documents());
    if (!back || *back != bytes) __builtin_trap();
    IsValidUtf8(*back);
    SavedGameFromBytes(bytes.data(), bytes.size());
    return 0;
}
