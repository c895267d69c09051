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

// A plain array: the clean-up at exit may run after static objects are gone.
char g_dir[] = "/tmp/kelo-saved-game-fuzz-XXXXXX";

void RemoveDocuments() {
    const std::string dir = g_dir;
    unlink(SavedGamePath(dir).c_str());
    rmdir((dir + "/GameCenter").c_str());
    rmdir(dir.c_str());
}

const char* Documents() {
    static const bool made = [] {
        if (!mkdtemp(g_dir)) return false;
        std::atexit(RemoveDocuments);
        return true;
    }();
    return made ? g_dir : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> read = SavedGameFromBytes(bytes.data(), bytes.size());
    if (!read || *read != bytes) __builtin_trap();
    IsValidUtf8(*read);
    // The trip through the disk (a synced write and a rename) for one input in eight: it is slow.
    if (size % 8 != 0 || !Documents()) return 0;
    if (!WriteSavedGame(Documents(), bytes)) __builtin_trap();
    const std::optional<std::string> back = ReadSavedGame(Documents());
    if (!back || *back != bytes) __builtin_trap();
    return 0;
}
