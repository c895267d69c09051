#include "script/libs/replace_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelo {

namespace {

std::atomic<unsigned> g_tempCounter{0};
// Files of this process being written now: another thread's write of the same path must not remove them.
std::mutex g_writingLock;
std::set<std::string> g_writing;

// The process id in a name <base>.tmp<pid>-<n>, or 0 when the name is not of that form.
pid_t TempOwner(const std::string& name, const std::string& base) {
    const std::string prefix = base + ".tmp";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    size_t i = prefix.size();
    long long pid = 0;
    const size_t pidStart = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - pidStart < 10) pid = pid * 10 + (name[i++] - '0');
    if (i == pidStart || i >= name.size() || name[i] != '-') return 0;
    const size_t counterStart = ++i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
    if (i == counterStart || i != name.size() || pid <= 0 || pid > 0x7FFFFFFF) return 0;
    return pid_t(pid);
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the new files that writes of `path` by ended processes left behind. One with this process's id that no
// write of ours holds is left over from an earlier process of the same id.
void RemoveStaleTemps(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const pid_t self = ::getpid();
    std::set<std::string> stale;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        const pid_t owner = TempOwner(name, base);
        if (!owner) continue;
        const std::string full = (slash == std::string::npos ? "" : dir + (dir == "/" ? "" : "/")) + name;
        if (owner == self) {
            std::lock_guard<std::mutex> guard(g_writingLock);
            if (g_writing.count(full)) continue;
        } else if (!ProcessGone(owner)) {
            continue;
        }
        stale.insert(full);
    }
    ::closedir(d);
    for (const std::string& name : stale) std::remove(name.c_str());
}

// Creates a new file next to `path`, readable like a file fopen would create (or with the mode of the file it will
// replace). Returns the descriptor or -1 with errno set.
int CreateSibling(const std::string& path, std::string& tempPath) {
    mode_t mode = 0666;
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(g_tempCounter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            std::lock_guard<std::mutex> guard(g_writingLock);
            g_writing.insert(tempPath);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

void Forget(const std::string& tempPath) {
    std::lock_guard<std::mutex> guard(g_writingLock);
    g_writing.erase(tempPath);
}

// 0 when every byte reached the disk, else the errno of the first step that failed.
int WriteAndClose(int fd, const void* bytes, size_t count) {
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    int error = 0;
    if (count != 0 && std::fwrite(bytes, 1, count, file) != count) error = errno ? errno : EIO;
    if (std::fflush(file) != 0 && !error) error = errno;
    if (::fsync(::fileno(file)) != 0 && !error) error = errno;
    if (std::fclose(file) != 0 && !error) error = errno;
    return error;
}

bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

}  // namespace

bool MakeFolders(const std::string& path) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

std::string WriteFailureText(int error) {
    switch (error) {
        case ENOENT:
            return "folder not found";
        case ENOTDIR:
            return "not a folder";
        case EACCES:
        case EPERM:
        case EROFS:
            return "permission denied";
        case EISDIR:
            return "is a directory";
        case ENOSPC:
        case EDQUOT:
            return "no space left on device";
        case ENAMETOOLONG:
            return "path too long";
        default: {
            std::string text = std::strerror(error);
            if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
            return text;
        }
    }
}

bool WriteFileReplacing(const char* path, const void* bytes, size_t count, const char* backupPath, std::string* why) {
    if (!path || !*path) return Fail(why, "no path");
    if (count && !bytes) return Fail(why, "no data");
    const std::string target = path;
    RemoveStaleTemps(target);
    std::string temp;
    const int fd = CreateSibling(target, temp);
    if (fd < 0) return Fail(why, WriteFailureText(errno));
    const int error = WriteAndClose(fd, bytes, count);
    if (error != 0) {
        std::remove(temp.c_str());
        Forget(temp);
        return Fail(why, WriteFailureText(error));
    }
    bool backedUp = false;
    if (backupPath && *backupPath && ::access(path, F_OK) == 0) {
        std::remove(backupPath);
        backedUp = std::rename(path, backupPath) == 0;
    }
    if (std::rename(temp.c_str(), path) != 0) {
        const int renameError = errno;
        std::remove(temp.c_str());
        Forget(temp);
        if (backedUp) std::rename(backupPath, path);
        return Fail(why, WriteFailureText(renameError));
    }
    Forget(temp);
    return true;
}

}  // namespace kelo
