#pragma once
// Storage for what a timeline's load reads: the loaded bytes its records stay in, one arena per timeline for its
// holders and for the records and extra bytes that could not stay, and the extra-byte container that may point into
// either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <vector>

namespace kelo {

// The word stored in the 8 bytes before every block RecordArena::Take hands out (the holders of a loaded timeline).
// It can be told apart from the headers of the engine allocator (small blocks carry 0xCFCF in bits 16-31 and zero
// above, heap blocks their size), so a holder's delete recognises one of the arena and leaves it there.
constexpr uint64_t kArenaBlockMark = 0xA7E4A7E4A7E4A7E4ull;

// True when `memory` came from RecordArena::Take (EngineAlloc's blocks carry other words).
inline bool IsArenaBlock(const void* memory) {
    uint64_t header;
    std::memcpy(&header, static_cast<const uint8_t*>(memory) - 8, sizeof header);
    return header == kArenaBlockMark;
}

// A malloc'd block of loaded bytes shared by reference: a file's bytes, read by a movie that leaves its records
// where they lie. Known to RecordArena::Holds while it lives. Main thread only, like the arenas that keep it.
class LoadedBytes {
public:
    // Takes `block` (freed with std::free) holding `size` bytes from `data`, with one reference; null, the block not
    // taken, when the heap fails.
    static LoadedBytes* Adopt(void* block, uint8_t* data, size_t size);

    void Hold() { ++references_; }
    // Frees the block with the last reference.
    void Drop();

    uint8_t* Begin() const { return begin_; }
    uint8_t* End() const { return end_; }
    // Bytes from here on are given to no movie yet: a load may move records into them. Earlier ones may already be
    // records of a movie, whatever a file buffer reads there.
    uint8_t* Unclaimed() const { return unclaimed_; }
    void Claim(uint8_t* end) { unclaimed_ = end; }

private:
    LoadedBytes() = default;
    ~LoadedBytes();
    LoadedBytes(const LoadedBytes&) = delete;
    LoadedBytes& operator=(const LoadedBytes&) = delete;

    void* block_ = nullptr;
    uint8_t* begin_ = nullptr;
    uint8_t* end_ = nullptr;
    uint8_t* unclaimed_ = nullptr;
    uint32_t references_ = 1;
};

// Blocks of memory freed all at once. Nothing handed out is ever freed on its own; what is handed out stays where it
// is until Release (blocks never move). Main thread only, like the engine allocator.
class RecordArena {
public:
    RecordArena() = default;
    ~RecordArena() { Release(); }
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // True when `memory` lies in a block of a live arena or in live loaded bytes.
    static bool Holds(const void* memory);

    // `size` bytes, 8-aligned, preceded by kArenaBlockMark; null when the heap fails.
    void* Take(size_t size) {
        uint8_t* p = TakeBytes(size + kMarkSize);
        if (!p) return nullptr;
        std::memcpy(p, &kArenaBlockMark, kMarkSize);
        return p + kMarkSize;
    }
    // Room for `count` blocks of `size` bytes side by side, each made usable (as from Take) by Place; null when
    // the heap fails.
    uint8_t* TakeRun(size_t count, size_t size) {
        return count > SIZE_MAX / 2 / Stride(size) ? nullptr : TakeBytes(count * Stride(size));
    }
    static void* Place(uint8_t* run, size_t index, size_t size) {
        uint8_t* p = run + index * Stride(size);
        std::memcpy(p, &kArenaBlockMark, kMarkSize);
        return p + kMarkSize;
    }
    // `size` bytes, 8-aligned, without a mark; null when the heap fails.
    uint8_t* TakeBytes(size_t size) {
        const size_t n = (size + 7) & ~size_t(7);
        if (n < size || static_cast<size_t>(end_ - next_) < n) return Grow(size);
        uint8_t* p = next_;
        next_ += n;
        return p;
    }
    // Keeps a reference to the loaded bytes until Release (once, however often it is called for them).
    void Keep(LoadedBytes* bytes) {
        if (kept_.empty() || kept_.back() != bytes) KeepMore(bytes);
    }
    // Frees every block and drops the loaded bytes kept.
    void Release();

private:
    static constexpr size_t kMarkSize = sizeof(kArenaBlockMark);
    static constexpr size_t Stride(size_t size) { return kMarkSize + ((size + 7) & ~size_t(7)); }
    struct Block {
        Block* previous;
    };
    void KeepMore(LoadedBytes* bytes);
    // TakeBytes from a new block.
    uint8_t* Grow(size_t size);

    Block* last_ = nullptr;
    std::vector<LoadedBytes*> kept_;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    size_t nextBlockSize_ = 0;
};

// An element's extra bytes, used like std::vector<uint8_t>. Loaded bytes are borrowed from where their timeline keeps
// them (its arena or its loaded bytes);
// they may be changed in place there, and the first change of size (or a copy) gives the container its own heap
// storage. A borrowed view never moves to another container: moving one copies the bytes.
class ExtraBytes {
public:
    using value_type = uint8_t;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = uint8_t&;
    using const_reference = const uint8_t&;
    using pointer = uint8_t*;
    using const_pointer = const uint8_t*;
    using iterator = uint8_t*;
    using const_iterator = const uint8_t*;

    ExtraBytes() = default;
    ExtraBytes(std::initializer_list<uint8_t> bytes) { assign(bytes); }
    ExtraBytes(const std::vector<uint8_t>& bytes) { assign(bytes.begin(), bytes.end()); }  // NOLINT: like a vector
    ExtraBytes(const ExtraBytes& other) { assign(other.begin(), other.end()); }
    ExtraBytes(ExtraBytes&& other);
    ~ExtraBytes() {
        if (capacity_) std::free(data_);
    }
    ExtraBytes& operator=(const ExtraBytes& other);
    ExtraBytes& operator=(ExtraBytes&& other);
    ExtraBytes& operator=(std::initializer_list<uint8_t> bytes) {
        assign(bytes);
        return *this;
    }
    operator std::vector<uint8_t>() const { return std::vector<uint8_t>(begin(), end()); }  // NOLINT

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_ ? capacity_ : size_; }
    size_t max_size() const { return UINT32_MAX; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    const_iterator cbegin() const { return data_; }
    const_iterator cend() const { return data_ + size_; }
    uint8_t& operator[](size_t i) { return data_[i]; }
    const uint8_t& operator[](size_t i) const { return data_[i]; }
    uint8_t& front() { return data_[0]; }
    const uint8_t& front() const { return data_[0]; }
    uint8_t& back() { return data_[size_ - 1]; }
    const uint8_t& back() const { return data_[size_ - 1]; }

    void clear();
    void shrink_to_fit();
    void reserve(size_t n);
    void resize(size_t n, uint8_t value = 0);
    void push_back(uint8_t value);
    void pop_back() { resize(size_ - 1); }
    void assign(size_t n, uint8_t value);
    void assign(std::initializer_list<uint8_t> bytes) { AssignBytes(bytes.begin(), bytes.size()); }
    template <class It, class = std::enable_if_t<!std::is_integral<It>::value>>
    void assign(It first, It last) {
        AssignRange(first, last, typename std::iterator_traits<It>::iterator_category());
    }
    template <class It, class = std::enable_if_t<!std::is_integral<It>::value>>
    iterator insert(const_iterator position, It first, It last) {
        const size_t at = static_cast<size_t>(position - begin());
        const std::vector<uint8_t> bytes(first, last);  // the range may lie in this container
        const size_t tail = size_ - at;
        resize(size_ + bytes.size());
        if (!bytes.empty()) {
            std::memmove(data_ + at + bytes.size(), data_ + at, tail);
            std::memcpy(data_ + at, bytes.data(), bytes.size());
        }
        return data_ + at;
    }

    // Points at `n` bytes someone else owns and keeps alive for as long as this container may read them.
    void Borrow(uint8_t* bytes, uint32_t n) {
        if (capacity_) std::free(data_);
        data_ = n ? bytes : nullptr;
        size_ = n;
        capacity_ = 0;
    }
    bool IsBorrowed() const { return data_ != nullptr && capacity_ == 0; }

    friend bool operator==(const ExtraBytes& a, const ExtraBytes& b) { return Equal(a.data_, a.size_, b.data_, b.size_); }
    friend bool operator!=(const ExtraBytes& a, const ExtraBytes& b) { return !(a == b); }
    friend bool operator==(const ExtraBytes& a, const std::vector<uint8_t>& b) {
        return Equal(a.data_, a.size_, b.data(), b.size());
    }
    friend bool operator==(const std::vector<uint8_t>& a, const ExtraBytes& b) { return b == a; }
    friend bool operator!=(const ExtraBytes& a, const std::vector<uint8_t>& b) { return !(a == b); }
    friend bool operator!=(const std::vector<uint8_t>& a, const ExtraBytes& b) { return !(b == a); }

private:
    static bool Equal(const uint8_t* a, size_t an, const uint8_t* b, size_t bn);
    // Throws std::length_error past max_size().
    static void CheckSize(size_t n);
    // Own storage of at least `n` bytes holding the current bytes (capacity_ becomes non-zero).
    void Own(size_t n);
    void AssignBytes(const uint8_t* bytes, size_t n);
    template <class It>
    void AssignRange(It first, It last, std::random_access_iterator_tag) {
        const size_t n = static_cast<size_t>(last - first);
        CheckSize(n);
        clear();
        reserve(n);
        for (size_t i = 0; i < n; ++i) data_[i] = static_cast<uint8_t>(first[i]);
        size_ = static_cast<uint32_t>(n);
    }
    template <class It>
    void AssignRange(It first, It last, std::input_iterator_tag) {
        clear();
        for (; first != last; ++first) push_back(static_cast<uint8_t>(*first));
    }

    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;  // 0 with data_ set: borrowed
};

}  // namespace kelo
