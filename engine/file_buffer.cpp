#include "engine/base_file.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/record_storage.h"

namespace zelk {

CFileBuffer::~CFileBuffer() {
    if (lent_) lent_->Drop();
    std::free(owned_);
}

kelo::LoadedBytes* CFileBuffer::Lend() {
    if (!lent_) {
        if (!owned_ || size_ <= 0) return nullptr;
        lent_ = kelo::LoadedBytes::Adopt(owned_, data_, static_cast<size_t>(size_));
        if (!lent_) return nullptr;
        owned_ = nullptr;
    }
    lent_->Hold();
    return lent_;
}

bool CFileBuffer::StopLending() {
    void* copy = std::malloc(static_cast<size_t>(size_) + 1);
    if (!copy) return false;
    if (size_ > 0) std::memcpy(copy, data_, static_cast<size_t>(size_));
    lent_->Drop();
    lent_ = nullptr;
    owned_ = copy;
    data_ = static_cast<uint8_t*>(copy);
    return true;
}

bool CFileBuffer::SetBuffer(const void* bytes, int32_t size, void* owner) {
    if (size < 0) size = 0;
    // Lent bytes stay alive until the end: `bytes` may lie in them.
    kelo::LoadedBytes* lent = lent_;
    lent_ = nullptr;
    const bool set = Adopt(bytes, size, owner);
    if (lent) lent->Drop();
    return set;
}

bool CFileBuffer::Adopt(const void* bytes, int32_t size, void* owner) {
    if (owner) {
        if (owner != owned_) std::free(owned_);
        owned_ = owner;
        data_ = static_cast<uint8_t*>(const_cast<void*>(bytes));
    } else {
        // One spare byte so that an empty buffer still owns a block. Copy before freeing: `bytes` may lie in
        // the block this buffer owns now.
        void* copy = std::malloc(static_cast<size_t>(size) + 1);
        if (copy && bytes && size > 0) std::memcpy(copy, bytes, static_cast<size_t>(size));
        std::free(owned_);
        owned_ = copy;
        data_ = static_cast<uint8_t*>(owned_);
        if (!owned_) {
            size_ = 0;
            position_ = 0;
            return false;
        }
    }
    size_ = size;
    position_ = 0;
    return true;
}

int32_t CFileBuffer::GetSize() { return size_; }

uint32_t CFileBuffer::Read(void* dst, uint32_t count) {
    const uint32_t size = static_cast<uint32_t>(size_);
    if (position_ >= size) return 0;
    uint32_t n = size - position_;
    if (count < n) n = count;
    if (n == 0) return 0;
    std::memcpy(dst, data_ + position_, n);
    position_ += n;
    return n;
}

uint32_t CFileBuffer::Write(const void* src, uint32_t count) {
    const uint32_t size = static_cast<uint32_t>(size_);
    if (position_ >= size) return 0;
    uint32_t n = size - position_;
    if (count < n) n = count;
    if (n == 0) return 0;
    if (lent_ && !StopLending()) return 0;
    std::memcpy(data_ + position_, src, n);
    position_ += n;
    return n;
}

uint32_t SeekInMemory(uint32_t position, uint32_t size, int32_t offset, int32_t whence) {
    switch (whence) {
        case kSeekSet:
            return static_cast<uint32_t>(offset);
        case kSeekFromEnd:
            return size - static_cast<uint32_t>(offset);
        case kSeekCur:
            return position + static_cast<uint32_t>(offset);
        default:
            return position;
    }
}

char* ReadLineBytewise(IBaseFile& file, char* buffer, int32_t max) {
    if (max <= 0) return nullptr;
    int32_t n = 0;
    while (n < max - 1) {
        char c;
        if (file.Read(&c, 1) != 1) {
            if (n == 0) return nullptr;
            break;
        }
        buffer[n++] = c;
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return buffer;
}

uint32_t CFileBuffer::Seek(int32_t offset, int32_t whence) {
    position_ = SeekInMemory(position_, static_cast<uint32_t>(size_), offset, whence);
    return position_;
}

char* CFileBuffer::ReadLine(char* buffer, int32_t max) { return ReadLineBytewise(*this, buffer, max); }

namespace {

std::vector<const std::type_info*>& PlainReadTypes() {
    static std::vector<const std::type_info*> types{&typeid(CFileBuffer)};
    return types;
}

}  // namespace

void DeclarePlainReadType(const std::type_info& type) { PlainReadTypes().push_back(&type); }

CFileBuffer* PlainBuffer(IBaseFile* file) {
    const std::type_info& type = typeid(*file);
    for (const std::type_info* plain : PlainReadTypes())
        if (*plain == type) return static_cast<CFileBuffer*>(file);
    return nullptr;
}

}  // namespace zelk
