#include "platform/package/my_file.h"

#include "engine/context.h"
#include "platform/package/tiny_file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsolute(const char* p) {
    if (p[0] == '/') return true;
    if (p[0] == '\\' && p[1] == '\\') return true;  // network path
    const bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
    return letter && p[1] == ':' && IsSeparator(p[2]);
}

// R prefixes the path only at a component boundary, so "/res" does not claim "/resources/a".
bool StartsWithResourcePath(const char* path, const std::string& r) {
    if (r.compare(0, r.size(), path, std::min(r.size(), std::char_traits<char>::length(path))) != 0) return false;
    if (r.empty() || IsSeparator(r.back())) return true;
    const char next = path[r.size()];
    return next == '\0' || IsSeparator(next);
}

// MyFile's Read is the buffer's own: the movie reader may read a MyFile's bytes in place.
[[maybe_unused]] const bool g_plain_reads = (zelk::DeclarePlainReads<MyFile>(), true);

thread_local std::string t_lastFailure;

}  // namespace

const std::string& MyFile::LastFailure() { return t_lastFailure; }

std::string MyFile::FailureText(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "file not found";
        case EACCES:
        case EPERM:
            return "permission denied";
        case EISDIR:
            return "is a directory";
        case ENAMETOOLONG:
            return "path too long";
        case EFBIG:
        case EOVERFLOW:
            return "file too large";
        case ENOMEM:
            return "out of memory";
        case 0:
            return "read error";
        default: {
            // strerror's text with a lowercase start, like the texts above.
            std::string text = std::strerror(error);
            if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
            return text;
        }
    }
}

uint32_t MyFile::Read(void* dst, uint32_t count) { return CFileBuffer::Read(dst, count); }

bool MyFile::Open(const char* path) {
    kelo::IContext* context = kelo::GetContext();
    return Open(path, context ? context->GetResourcePath() : std::string());
}

bool MyFile::ResolvePath(const char* path, const std::string& r, std::string* filePath, std::string* packageName) {
    if (!path) return false;
    if (path[0] == '.' && path[1] == '/') path += 2;
    if (StartsWithResourcePath(path, r)) {
        *filePath = path;
        const char* rest = path + r.size();
        while (IsSeparator(*rest)) ++rest;
        *packageName = rest;
    } else if (IsAbsolute(path)) {
        *filePath = path;
        *packageName = path;
    } else {
        while (*path == '\\') ++path;
        *filePath = r + "/" + path;
        *packageName = path;
    }
    if (filePath->size() >= kMaxPath) return false;
    for (char& c : *filePath)
        if (c == '\\') c = '/';
    for (char& c : *packageName)
        if (c == '\\') c = '/';
    return true;
}

bool MyFile::Open(const char* path, const std::string& resourcePath) {
    t_lastFailure.clear();
    std::string filePath, packageName;
    if (!ResolvePath(path, resourcePath, &filePath, &packageName)) {
        t_lastFailure = FailureText(ENAMETOOLONG);
        return false;
    }
    uint32_t size = 0;
    if (void* bytes = ReadPackagedFile(packageName.c_str(), &size)) {
        SetBuffer(bytes, int32_t(size), bytes);
        return true;
    }
    return ReadDiskFile(filePath.c_str());
}

bool MyFile::ReadDiskFile(const char* filePath) {
    FILE* file = std::fopen(filePath, "rb");
    if (!file) {
        t_lastFailure = FailureText(errno);
        return false;
    }
    struct stat info;
    int error = 0;
    // The contents are sized by an int32: larger files are refused, and so is anything but a regular file.
    if (fstat(fileno(file), &info) != 0) {
        error = errno;
    } else if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        t_lastFailure = "not a regular file";
    } else if (fseeko(file, 0, SEEK_END) != 0) {
        error = errno;
    } else {
        const off_t end = ftello(file);
        if (end < 0 || fseeko(file, 0, SEEK_SET) != 0) {
            error = errno;
        } else if (end > std::numeric_limits<int32_t>::max()) {
            error = EFBIG;
        } else {
            const size_t size = size_t(end);
            void* block = std::malloc(size + 1);
            if (!block) {
                error = ENOMEM;
            } else if (std::fread(block, 1, size, file) != size) {
                error = std::ferror(file) ? errno : 0;
                std::free(block);
            } else {
                SetBuffer(block, int32_t(size), block);
                std::fclose(file);
                return true;
            }
        }
    }
    if (t_lastFailure.empty()) t_lastFailure = FailureText(error);
    std::fclose(file);
    return false;
}
