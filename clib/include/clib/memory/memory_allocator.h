/*
 * Routes the allocations of the library's vector, list, map and string through the shared
 * memory_manager. The allocator holds no state, so any two compare equal and a block from one may
 * be freed by another.
 */
#pragma once
// Standard allocator over the process-wide pooled memory manager, and the
// library containers and string built on it.
#include <cstddef>
#include <list>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "clib/memory/memory_manager.h"

namespace clib {

template <class T>
class memory_allocator {
public:
    using value_type = T;

    memory_allocator() noexcept = default;
    template <class U>
    memory_allocator(const memory_allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        // Keeps n * sizeof(T) from wrapping: with an 8-byte T, an n above SIZE_MAX / 8 would
        // otherwise multiply into a small size and give back a short block.
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* p = memory_manager::get_mutable_instance().allocate(n * sizeof(T));
        // The manager reports exhaustion with null, but standard containers expect an exception.
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    // The size is not needed because the block's header holds its class word.
    void deallocate(T* p, std::size_t) noexcept { memory_manager::get_mutable_instance().free(p); }

    template <class U>
    bool operator==(const memory_allocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const memory_allocator<U>&) const noexcept { return false; }
};

template <class T>
using vector = std::vector<T, memory_allocator<T>>;
template <class T>
using list = std::list<T, memory_allocator<T>>;
template <class K, class V, class C = std::less<K>>
using map = std::map<K, V, C, memory_allocator<std::pair<const K, V>>>;
using string = std::basic_string<char, std::char_traits<char>, memory_allocator<char>>;

}  // namespace clib
