#pragma once
// A standard-library allocator over the engine allocator, for the lists of scene items (small blocks, main thread).
#include <cstddef>
#include <new>
#include <vector>

#include "engine/engine_alloc.h"

namespace kelo {

template <class T>
struct EngineStdAllocator {
    using value_type = T;

    EngineStdAllocator() noexcept = default;
    template <class U>
    EngineStdAllocator(const EngineStdAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = EngineAlloc(count * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { EngineFree(p); }

    template <class U>
    bool operator==(const EngineStdAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const EngineStdAllocator<U>&) const noexcept {
        return false;
    }
};

// The list type of the scene tree. Walks that call out (events, scripts) iterate by index and re-read the size
// after every call, since a handler may shrink or grow the list under them.
template <class T>
using EngineVector = std::vector<T, EngineStdAllocator<T>>;

}  // namespace kelo
