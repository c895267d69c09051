#pragma once
// Mounted resource packages and the package-wide file read that every path lookup tries first.
#include "platform/package/package_format.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// One mounted package: its deciphered directory in name order. Every read opens the package file anew.
class TinyFileSystem {
public:
    TinyFileSystem() = default;
    virtual ~TinyFileSystem() = default;
    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    // Reads and deciphers the directory of the package starting at byte `offset` of the file. A directory whose
    // counts, offsets or lengths do not fit the file is rejected (false, no entries).
    // `why` (when given) says what is wrong on failure: "file not found", "permission denied", or what of the
    // package is damaged.
    bool Open(const char* path, uint64_t offset, std::string* why = nullptr);

    // Case-insensitive (ASCII) lookup of an entry name.
    bool FindEntry(const char* name, uint32_t* dataOffset, uint32_t* size, uint32_t* storedSize) const;
    // Reads one entry's contents (exactly `size` bytes) into `dst`; false on a short read or a bad stream.
    bool ReadEntry(uint32_t dataOffset, uint32_t storedSize, uint32_t size, void* dst) const;
    bool ReadRaw(uint32_t dataOffset, uint32_t size, void* dst) const;

    const std::vector<PackageEntry>& Entries() const { return entries_; }
    uint64_t MountOffset() const { return mountOffset_; }
    const std::string& Path() const { return path_; }

private:
    // Null when the directory is sound, else what is wrong with it.
    const char* ReadDirectory(FILE* file, uint64_t fileSize, uint64_t offset);
    FILE* OpenAt(uint32_t dataOffset) const;

    std::vector<PackageEntry> entries_;
    uint64_t mountOffset_ = 0;
    std::string path_;
};

// zlib results as the engine reports them.
constexpr int kInflateOk = 0;
constexpr int kInflateReadError = -1;  // a short read, or more output than expected
constexpr int kInflateDataError = -3;  // corrupt data, a dictionary request, an unfinished stream or a size mismatch
constexpr int kInflateMemError = -4;

// Inflates one zlib stream of `storedSize` bytes from the file's current position into exactly `size` bytes.
int InflateFileRange(FILE* file, uint32_t storedSize, void* dst, uint32_t size);

// The newest mounted package holding `path` (leading '/' skipped) answers: a malloc'd block (release with free)
// holding the whole entry, "ENCR" contents deciphered after the marker. Null when no package has it or it
// cannot be read. `size` receives the entry size.
void* ReadPackagedFile(const char* path, uint32_t* size);

// Mounts the package at `offset` of `path` in front of the others. A null path reloads the pack and font lists
// (through the reloader, once the texture and font managers set one) and mounts nothing. A negative offset fails.
// On failure `why` (when given) says what is wrong, as TinyFileSystem::Open does.
bool MountPackage(const char* path, int64_t offset, std::string* why = nullptr);
bool HasMountedPackages();
void UnmountAllPackages();
void SetPackageListReloader(std::function<void()> reload);
