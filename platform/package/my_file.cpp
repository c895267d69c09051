/*
 * Resolves a caller's path against the resource path and loads the whole file into the inherited
 * buffer. ResolvePath yields two names: a disk path and a package entry name. Open first asks the
 * mounted packages for the entry name through ReadPackagedFile, and only if that fails reads the
 * disk path with ReadDiskFile. Both routes hand a malloc'd block to SetBuffer, and Read simply
 * defers to the buffer.
 */
#include "platform/package/my_file.h"

#include "engine/context.h"
#include "platform/package/tiny_file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A path is absolute when it has a leading '/', a leading double backslash, or a drive letter
// followed by ':' and a separator, so "C:foo" counts as relative. The && chain stops at the
// terminator before reading past a short string.
bool IsAbsolute(const char* p) {
    if (p[0] == '/') return true;
    if (p[0] == '\\' && p[1] == '\\') return true;  // network path
    const bool letter = (p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z');
    return letter && p[1] == ':' && IsSeparator(p[2]);
}

// R prefixes the path only at a component boundary, so "/res" does not claim "/resources/a".
bool StartsWithResourcePath(const char* path, const std::string& r) {
    // At most r.size() bytes of path are compared, so a path shorter than r never matches. For r
    // "/res" and path "/resources/a" the prefix matches, but r ends in 's' and the next byte is
    // 'o', so the result is false.
    if (r.compare(0, r.size(), path, std::min(r.size(), std::char_traits<char>::length(path))) != 0) return false;
    if (r.empty() || IsSeparator(r.back())) return true;
    const char next = path[r.size()];
    return next == '\0' || IsSeparator(next);
}

// MyFile's Read is the buffer's own: the movie reader may read a MyFile's bytes in place.
[[maybe_unused]] const bool g_plain_reads = (zelk::DeclarePlainReads<MyFile>(), true);

}  // namespace

uint32_t MyFile::Read(void* dst, uint32_t count) { return CFileBuffer::Read(dst, count); }

bool MyFile::Open(const char* path) {
    kelo::IContext* context = kelo::GetContext();
    return Open(path, context ? context->GetResourcePath() : std::string());
}

bool MyFile::ResolvePath(const char* path, const std::string& r, std::string* filePath, std::string* packageName) {
    if (!path) return false;
    // A single leading "./" is dropped, so "./a.png" resolves exactly as "a.png".
    if (path[0] == '.' && path[1] == '/') path += 2;
    if (StartsWithResourcePath(path, r)) {
        *filePath = path;
        // The package name is the rest after r with its separators skipped: r "/res" and path
        // "/res//img/a.png" give "img/a.png".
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
    // The limit counts the terminator, so the longest disk path accepted is 511 bytes.
    if (filePath->size() >= kMaxPath) return false;
    for (char& c : *filePath)
        if (c == '\\') c = '/';
    for (char& c : *packageName)
        if (c == '\\') c = '/';
    return true;
}

bool MyFile::Open(const char* path, const std::string& resourcePath) {
    std::string filePath, packageName;
    if (!ResolvePath(path, resourcePath, &filePath, &packageName)) return false;
    uint32_t size = 0;
    // An entry in a mounted package wins over a disk file of the same path.
    if (void* bytes = ReadPackagedFile(packageName.c_str(), &size)) {
        SetBuffer(bytes, int32_t(size), bytes);
        return true;
    }
    // The disk is reached only when no mounted package holds packageName or its entry could not be
    // read.
    return ReadDiskFile(filePath.c_str());
}

bool MyFile::ReadDiskFile(const char* filePath) {
    FILE* file = std::fopen(filePath, "rb");
    if (!file) return false;
    struct stat info;
    bool ok = false;
    // The contents are sized by an int32: larger files are refused, and so is anything but a regular file.
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ftello(file);
        if (end >= 0 && end <= std::numeric_limits<int32_t>::max() && fseeko(file, 0, SEEK_SET) == 0) {
            const size_t size = size_t(end);
            // The spare byte lets a zero-length file still get a non-null block, just as
            // ReadPackagedFile allocates for an empty entry.
            void* block = std::malloc(size + 1);
            if (block && std::fread(block, 1, size, file) == size) {
                SetBuffer(block, int32_t(size), block);
                ok = true;
            } else {
                std::free(block);
            }
        }
    }
    // The file is closed on every path, whether or not the read succeeded.
    std::fclose(file);
    return ok;
}
