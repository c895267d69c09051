#include "platform/services/saved_game_file.h"

#include "script/libs/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char kFolder[] = "/GameCenter";
const char kName[] = "/SaveData";

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

}  // namespace

std::string SavedGamePath(const std::string& documentsDir) { return documentsDir + kFolder + kName; }

bool WriteSavedGame(const std::string& documentsDir, const std::string& text, std::string* why) {
    if (documentsDir.empty()) return Fail(why, "no documents folder");
    if (text.size() > kMaxSavedGameBytes) return Fail(why, "the game is larger than 16 MiB");
    const std::string folder = documentsDir + kFolder;
    if (!kelo::MakeFolders(folder))
        return Fail(why, "cannot make the folder " + folder + ": " + kelo::WriteFailureText(errno));
    return kelo::WriteFileReplacing(SavedGamePath(documentsDir).c_str(), text.data(), text.size(), nullptr, why);
}

std::optional<std::string> SavedGameFromBytes(const char* data, size_t size) {
    if (size > kMaxSavedGameBytes || (size > 0 && !data)) return std::nullopt;
    return std::string(data ? data : "", size);
}

std::optional<std::string> ReadSavedGame(const std::string& documentsDir) {
    if (documentsDir.empty()) return std::nullopt;
    const int fd = open(SavedGamePath(documentsDir).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        // One byte past the limit is enough to refuse the file without reading it all.
        if (bytes.size() + size_t(n) > kMaxSavedGameBytes + 1) {
            bytes.append(buffer, kMaxSavedGameBytes + 1 - bytes.size());
            break;
        }
        bytes.append(buffer, size_t(n));
    }
    close(fd);
    if (!ok) return std::nullopt;
    return SavedGameFromBytes(bytes.data(), bytes.size());
}
