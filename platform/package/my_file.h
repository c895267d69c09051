#pragma once
// The host's file: the whole file in memory, from the mounted packages when one holds it, else from disk.
#include "engine/engine_alloc.h"
#include "engine/base_file.h"

#include <cstddef>
#include <string>

class MyFile : public zelk::CFileBuffer, public kelo::KeloObject {
public:
    // Composed paths (resource path included) are limited to this many bytes with the terminator.
    static constexpr size_t kMaxPath = 512;

    MyFile() = default;
    ~MyFile() override = default;

    uint32_t Read(void* dst, uint32_t count) override;

    // Resolves `path` against the current context's resource path and reads the file whole.
    bool Open(const char* path);
    bool Open(const char* path, const std::string& resourcePath);

    // Why the last Open on this thread failed ("file not found", "permission denied", "is a directory", ...), so
    // that a reader that got no file can say what is wrong; empty after an Open that succeeded.
    static const std::string& LastFailure();
    // The text for the errno of a failed open or read: "file not found" only for a name that does not exist.
    static std::string FailureText(int error);

    // The disk path and the package entry name `path` stands for; false when either would need kMaxPath bytes or more.
    static bool ResolvePath(const char* path, const std::string& resourcePath, std::string* filePath,
                            std::string* packageName);

private:
    bool ReadDiskFile(const char* filePath);
};
