#pragma once
// A clip's items in ascending depth: one array with free room before the first item as well as after the last.
// Items mostly come and go at the ends (a keyframe's items enter in depth order and leave in the same order), so
// an insert or an erase moves whichever side of its place is shorter, and a frame of n items enters and leaves
// in O(n) moves rather than O(n^2). A clip's run-time children, in the order they were made, are kept in one too:
// scripts that make objects every frame and drop them the next take them from the front.
#include <algorithm>
#include <cstddef>

#include "engine/engine_std_alloc.h"

namespace kelo {

template <class T>
class DepthList {
public:
    using value_type = T*;
    using size_type = size_t;
    using iterator = T**;
    using const_iterator = T* const*;

    size_t size() const { return slots_.size() - head_; }
    size_t capacity() const { return slots_.capacity(); }  // slots held, free room at either end included
    bool empty() const { return slots_.size() == head_; }
    T* const& operator[](size_t i) const { return slots_[head_ + i]; }
    T*& operator[](size_t i) { return slots_[head_ + i]; }
    iterator begin() { return slots_.data() + head_; }
    iterator end() { return slots_.data() + slots_.size(); }
    const_iterator begin() const { return slots_.data() + head_; }
    const_iterator end() const { return slots_.data() + slots_.size(); }
    T*& back() { return slots_.back(); }

    void clear() {
        slots_.clear();
        head_ = 0;
    }

    // Most items enter after the last one, into room the array has.
    void push_back(T* item) {
        if (slots_.size() < slots_.capacity()) {
            slots_.push_back(item);
        } else {
            insert(end(), item);
        }
    }

    iterator insert(const_iterator at, T* item) {
        const size_t i = size_t(at - begin());
        if (i < size() / 2) {
            if (head_ == 0) {
                const size_t room = std::max(size(), kLeastRoom);
                slots_.insert(slots_.begin(), room, nullptr);
                head_ = room;
            }
            T** first = slots_.data() + head_;
            std::move(first, first + i, first - 1);
            --head_;
            slots_[head_ + i] = item;
        } else {
            // Room the front no longer uses is taken back before the array grows, so a list that gains at the back
            // what it loses at the front stays the size of its items.
            if (slots_.size() == slots_.capacity() && head_ >= size()) {
                slots_.erase(slots_.begin(), slots_.begin() + std::ptrdiff_t(head_));
                head_ = 0;
            }
            slots_.insert(slots_.begin() + std::ptrdiff_t(head_ + i), item);
        }
        return begin() + i;
    }

    iterator erase(const_iterator at) {
        const size_t i = size_t(at - begin());
        if (i < size() / 2) {
            T** first = slots_.data() + head_;
            std::move_backward(first, first + i, first + i + 1);
            slots_[head_] = nullptr;
            ++head_;
        } else {
            slots_.erase(slots_.begin() + std::ptrdiff_t(head_ + i));
        }
        if (empty()) clear();
        return begin() + i;
    }

    iterator erase(const_iterator first, const_iterator last) {
        const size_t i = size_t(first - begin());
        for (size_t n = size_t(last - first); n > 0; --n) erase(begin() + i);
        return begin() + i;
    }

    friend bool operator==(const DepthList& a, const EngineVector<T*>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const EngineVector<T*>& a, const DepthList& b) { return b == a; }
    friend bool operator!=(const DepthList& a, const EngineVector<T*>& b) { return !(a == b); }
    friend bool operator!=(const EngineVector<T*>& a, const DepthList& b) { return !(b == a); }

private:
    static constexpr size_t kLeastRoom = 8;

    EngineVector<T*> slots_;
    size_t head_ = 0;  // free slots before the first item
};

}  // namespace kelo
