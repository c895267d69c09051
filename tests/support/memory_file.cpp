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
    switch (whence) {
    case zelk::kSeekSet: position = static_cast<uint32_t>(offset); break;
    case zelk::kSeekFromEnd: position = static_cast<uint32_t>(bytes.size()) - static_cast<uint32_t>(offset); break;
    case zelk::kSeekCur: position += static_cast<uint32_t>(offset); break;
    default: break;
    }
    return position;
}

char* MemoryFile::ReadLine(char* buffer, int32_t max) {
    if (max <= 0) return nullptr;
    int32_t n = 0;
    while (n < max - 1) {
        char c;
        if (Read(&c, 1) != 1) {
            if (n == 0) return nullptr;
            break;
        }
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return buffer;
}

}  // namespace kelo
