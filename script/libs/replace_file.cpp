#include "script/libs/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelo {

namespace {

std::atomic<unsigned> g_tempCounter{0};

// Creates a new file next to `path`, readable like a file fopen would create (or with the mode of the file it will
// replace). Returns the descriptor or -1.
int CreateSibling(const std::string& path, std::string& tempPath) {
    mode_t mode = 0666;
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool WriteAndClose(int fd, const void* bytes, size_t count) {
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return false;
    }
    bool ok = count == 0 || std::fwrite(bytes, 1, count, file) == count;
    ok = std::fflush(file) == 0 && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

}  // namespace

bool WriteFileReplacing(const char* path, const void* bytes, size_t count, const char* backupPath) {
    if (!path || !*path || (count && !bytes)) return false;
    const std::string target = path;
    std::string temp;
    const int fd = CreateSibling(target, temp);
    if (fd < 0) return false;
    if (!WriteAndClose(fd, bytes, count)) {
        std::remove(temp.c_str());
        return false;
    }
    bool backedUp = false;
    if (backupPath && *backupPath && ::access(path, F_OK) == 0) {
        std::remove(backupPath);
        backedUp = std::rename(path, backupPath) == 0;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        if (backedUp) std::rename(backupPath, path);
        return false;
    }
    return true;
}

}  // namespace kelo
