#pragma once
// A growable in-memory file for tests that write: writes extend it up to an optional limit (to provoke short
// writes); reads and seeks behave as the engine's file buffer does.
#include <cstdint>
#include <vector>

#include "engine/base_file.h"

namespace kelo {

class MemoryFile : public zelk::IBaseFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<uint8_t> contents) : bytes(std::move(contents)) {}

    int32_t GetSize() override { return static_cast<int32_t>(bytes.size()); }
    uint32_t Read(void* dst, uint32_t count) override;
    uint32_t Write(const void* src, uint32_t count) override;
    uint32_t Seek(int32_t offset, int32_t whence) override;
    char* ReadLine(char* buffer, int32_t max) override;

    std::vector<uint8_t> bytes;
    uint32_t position = 0;
    uint64_t writeLimit = UINT64_MAX;  // the file never grows beyond this many bytes
};

}  // namespace kelo
