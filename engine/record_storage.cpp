#include "engine/record_storage.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>

namespace kelo {

namespace {

constexpr size_t kAlign = 8;
// A timeline of a few elements fits the first block; a large one doubles its way up to the cap.
constexpr size_t kFirstBlockSize = 1024;
constexpr size_t kMaxBlockSize = size_t(16) << 20;

size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

// Blocks of live arenas and live loaded bytes by address: first byte to one past the last.
std::map<const uint8_t*, const uint8_t*>& ArenaBlocks() {
    static auto* blocks = new std::map<const uint8_t*, const uint8_t*>;  // outlives every static destructor
    return *blocks;
}

}  // namespace

LoadedBytes* LoadedBytes::Adopt(void* block, uint8_t* data, size_t size) {
    auto* bytes = new (std::nothrow) LoadedBytes;
    if (!bytes) return nullptr;
    bytes->block_ = block;
    bytes->begin_ = bytes->unclaimed_ = data;
    bytes->end_ = data + size;
    if (size) ArenaBlocks()[data] = data + size;
    return bytes;
}

LoadedBytes::~LoadedBytes() {
    if (end_ != begin_) ArenaBlocks().erase(begin_);
    std::free(block_);
}

void LoadedBytes::Drop() {
    if (--references_ == 0) delete this;
}

void RecordArena::KeepMore(LoadedBytes* bytes) {
    if (!bytes || std::find(kept_.begin(), kept_.end(), bytes) != kept_.end()) return;
    kept_.push_back(bytes);
    bytes->Hold();
}

bool RecordArena::Holds(const void* memory) {
    const auto& blocks = ArenaBlocks();
    const auto* p = static_cast<const uint8_t*>(memory);
    auto after = blocks.upper_bound(p);
    if (after == blocks.begin()) return false;
    --after;
    return std::less<const uint8_t*>()(p, after->second);
}

uint8_t* RecordArena::Grow(size_t size) {
    static_assert(sizeof(Block) % kAlign == 0, "blocks keep the alignment");
    if (size > SIZE_MAX / 4) return nullptr;
    const size_t n = RoundUp(size);
    if (nextBlockSize_ == 0) nextBlockSize_ = kFirstBlockSize;
    const size_t blockSize = std::max(nextBlockSize_, sizeof(Block) + n);
    auto* block = static_cast<Block*>(std::malloc(blockSize));
    if (!block) return nullptr;
    block->previous = last_;
    last_ = block;
    uint8_t* p = reinterpret_cast<uint8_t*>(block + 1);
    next_ = p + n;
    end_ = reinterpret_cast<uint8_t*>(block) + blockSize;
    ArenaBlocks()[p] = end_;
    nextBlockSize_ = std::min(nextBlockSize_ * 2, kMaxBlockSize);
    return p;
}

void RecordArena::Release() {
    while (last_) {
        Block* previous = last_->previous;
        ArenaBlocks().erase(reinterpret_cast<uint8_t*>(last_ + 1));
        std::free(last_);
        last_ = previous;
    }
    next_ = end_ = nullptr;
    nextBlockSize_ = 0;
    for (LoadedBytes* bytes : kept_) bytes->Drop();
    std::vector<LoadedBytes*>().swap(kept_);
}

ExtraBytes::ExtraBytes(ExtraBytes&& other) {
    if (other.IsBorrowed()) {
        AssignBytes(other.data_, other.size_);
        return;
    }
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
}

ExtraBytes& ExtraBytes::operator=(const ExtraBytes& other) {
    if (this != &other) AssignBytes(other.data_, other.size_);
    return *this;
}

ExtraBytes& ExtraBytes::operator=(ExtraBytes&& other) {
    if (this == &other) return *this;
    if (other.IsBorrowed()) {
        AssignBytes(other.data_, other.size_);
        return *this;
    }
    if (capacity_) std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
    return *this;
}

bool ExtraBytes::Equal(const uint8_t* a, size_t an, const uint8_t* b, size_t bn) {
    return an == bn && (an == 0 || std::memcmp(a, b, an) == 0);
}

void ExtraBytes::CheckSize(size_t n) {
    if (n > UINT32_MAX) throw std::length_error("extra bytes beyond 4 GB");
}

void ExtraBytes::Own(size_t n) {
    n = std::max(n, size_t(size_));
    if (capacity_ >= n) return;  // own storage, large enough (a borrowed view has capacity 0)
    n = std::min(n, size_t(UINT32_MAX));
    uint8_t* block;
    if (capacity_) {
        block = static_cast<uint8_t*>(std::realloc(data_, n));
    } else {
        block = static_cast<uint8_t*>(std::malloc(n));
        if (block && size_) std::memcpy(block, data_, size_);
    }
    if (!block) throw std::bad_alloc();
    data_ = block;
    capacity_ = static_cast<uint32_t>(n);
}

void ExtraBytes::AssignBytes(const uint8_t* bytes, size_t n) {
    CheckSize(n);
    if (capacity_ >= n && n != 0) {
        std::memmove(data_, bytes, n);  // the bytes may lie in this storage
        size_ = static_cast<uint32_t>(n);
        return;
    }
    uint8_t* block = nullptr;
    if (n) {
        block = static_cast<uint8_t*>(std::malloc(n));
        if (!block) throw std::bad_alloc();
        std::memcpy(block, bytes, n);
    }
    if (capacity_) std::free(data_);
    data_ = block;
    size_ = capacity_ = static_cast<uint32_t>(n);
}

void ExtraBytes::clear() {
    if (IsBorrowed()) data_ = nullptr;
    size_ = 0;
}

void ExtraBytes::shrink_to_fit() {
    if (!capacity_ || capacity_ == size_) return;
    if (size_ == 0) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
        return;
    }
    if (auto* block = static_cast<uint8_t*>(std::realloc(data_, size_))) {
        data_ = block;
        capacity_ = size_;
    }
}

void ExtraBytes::reserve(size_t n) {
    CheckSize(n);
    if (n > 0 || IsBorrowed()) Own(n);
}

void ExtraBytes::resize(size_t n, uint8_t value) {
    CheckSize(n);
    if (n == size_) return;
    if (n == 0) {
        clear();
        return;
    }
    if (n > capacity_) Own(std::max({n, 2 * size_t(capacity_), size_t(16)}));
    if (n > size_) std::memset(data_ + size_, value, n - size_);
    size_ = static_cast<uint32_t>(n);
}

void ExtraBytes::push_back(uint8_t value) {
    CheckSize(size_t(size_) + 1);
    if (size_ == capacity_ || IsBorrowed()) Own(std::max({size_t(size_) + 1, 2 * size_t(capacity_), size_t(16)}));
    data_[size_++] = value;
}

void ExtraBytes::assign(size_t n, uint8_t value) {
    clear();
    resize(n, value);
}

}  // namespace kelo
