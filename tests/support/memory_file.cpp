#include "tests/support/memory_file.h"

#include <cstring>

namespace kelo {

uint32_t MemoryFile::Read(void* dst, uint32_t count) {
    if (position >= bytes.size()) return 0;
    uint32_t n = static_cast<uint32_t>(bytes.size()) - position;
    if (count < n) n = count;
    std::memcpy(dst, bytes.data() + position, n);
    position += n;
    return n;
}

uint32_t MemoryFile::Write(const void* src, uint32_t count) {
    if (position > bytes.size() || position >= writeLimit) return 0;
    uint64_t n = count;
    if (position + n > writeLimit) n = writeLimit - position;
    if (position + n > bytes.size()) bytes.resize(position + n);
    std::memcpy(bytes.data() + position, src, n);
    position += static_cast<uint32_t>(n);
    return static_cast<uint32_t>(n);
}

uint32_t MemoryFile::Seek(int32_t offset, int32_t whence) {
    position = zelk::SeekInMemory(position, static_cast<uint32_t>(bytes.size()), offset, whence);
    return position;
}

char* MemoryFile::ReadLine(char* buffer, int32_t max) { return zelk::ReadLineBytewise(*this, buffer, max); }

}  // namespace kelo
